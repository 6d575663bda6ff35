/* Preloaded into a program under test, makes one folder behave as a full
 * file system: writes into files below NOSPACE_DIR succeed for the first
 * NOSPACE_AFTER bytes in all (0 when unset) and then fail with ENOSPC, as
 * a file system does once it is full. Writes elsewhere (the terminal, other
 * folders) are passed on untouched. A file belongs to the folder when the
 * path of its descriptor (also of an unnamed or deleted file) starts with
 * NOSPACE_DIR. The folder is a file system of its own, as a full one
 * usually is: a file renamed or linked into it from elsewhere is refused
 * with EXDEV, so that it has to be copied. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/sendfile.h>
#include <sys/uio.h>
#include <unistd.h>

static atomic_llong g_left = -1; /* bytes the folder still takes; -1 before the first look */

static int PathInFolder(const char* path)
{
    const char* dir = getenv("NOSPACE_DIR");
    if (!dir || !*dir || !path)
        return 0;
    char absolute[4096];
    if (path[0] != '/') {
        char cwd[2048];
        if (!getcwd(cwd, sizeof cwd))
            return 0;
        snprintf(absolute, sizeof absolute, "%s/%s", cwd, path);
        path = absolute;
    }
    const size_t len = strlen(dir);
    return strncmp(path, dir, len) == 0 && (path[len] == '/' || path[len] == '\0' || dir[len - 1] == '/');
}

static int InFolder(int fd)
{
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return 0;
    path[n] = '\0';
    return PathInFolder(path);
}

/* Whether moving `from` to `to` crosses into the folder. */
static int IntoFolder(const char* from, const char* to)
{
    return PathInFolder(to) && !PathInFolder(from);
}

/* How many of `size` bytes may be written to fd: all of them outside the
 * folder, what room is left inside it; -1 (ENOSPC set) when none. */
static ssize_t Room(int fd, size_t size)
{
    if (size == 0 || !InFolder(fd))
        return (ssize_t)size;
    long long expected = atomic_load(&g_left);
    if (expected < 0) {
        const char* after = getenv("NOSPACE_AFTER");
        long long start = after ? atoll(after) : 0;
        atomic_compare_exchange_strong(&g_left, &expected, start < 0 ? 0 : start);
    }
    for (;;) {
        long long left = atomic_load(&g_left);
        if (left <= 0) {
            errno = ENOSPC;
            return -1;
        }
        const long long take = (long long)size < left ? (long long)size : left;
        if (atomic_compare_exchange_weak(&g_left, &left, left - take))
            return (ssize_t)take;
    }
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

ssize_t write(int fd, const void* buf, size_t size)
{
    const ssize_t room = Room(fd, size);
    return room < 0 ? -1 : NEXT(write)(fd, buf, (size_t)room);
}

ssize_t pwrite(int fd, const void* buf, size_t size, off_t at)
{
    const ssize_t room = Room(fd, size);
    return room < 0 ? -1 : NEXT(pwrite)(fd, buf, (size_t)room, at);
}

ssize_t pwrite64(int fd, const void* buf, size_t size, off_t at)
{
    const ssize_t room = Room(fd, size);
    return room < 0 ? -1 : NEXT(pwrite64)(fd, buf, (size_t)room, at);
}

ssize_t writev(int fd, const struct iovec* iov, int count)
{
    size_t size = 0;
    for (int i = 0; i < count; ++i)
        size += iov[i].iov_len;
    const ssize_t room = Room(fd, size);
    if (room < 0)
        return -1;
    if ((size_t)room == size)
        return NEXT(writev)(fd, iov, count);
    /* Only the first bytes fit: written from the first buffers. */
    ssize_t done = 0;
    for (int i = 0; i < count && done < room; ++i) {
        size_t part = iov[i].iov_len;
        if ((size_t)(room - done) < part)
            part = (size_t)(room - done);
        const ssize_t n = NEXT(write)(fd, iov[i].iov_base, part);
        if (n < 0)
            return done > 0 ? done : -1;
        done += n;
    }
    return done;
}

size_t fwrite(const void* buf, size_t size, size_t count, FILE* stream)
{
    const int fd = fileno(stream);
    const size_t bytes = size * count;
    if (fd >= 0 && size > 0 && InFolder(fd)) {
        const ssize_t room = Room(fd, bytes);
        if (room < 0) {
            errno = ENOSPC;
            return 0;
        }
        const size_t written = NEXT(fwrite)(buf, 1, (size_t)room, stream);
        if ((size_t)room < bytes)
            errno = ENOSPC; /* a short write says why, as a full file system does */
        return written / size;
    }
    return NEXT(fwrite)(buf, size, count, stream);
}

ssize_t copy_file_range(int in, off_t* inAt, int out, off_t* outAt, size_t size, unsigned flags)
{
    if (InFolder(out)) {
        /* Copied through write instead, where the room is counted. */
        errno = EXDEV;
        return -1;
    }
    return NEXT(copy_file_range)(in, inAt, out, outAt, size, flags);
}

ssize_t sendfile(int out, int in, off_t* at, size_t size)
{
    if (InFolder(out)) {
        errno = EINVAL;
        return -1;
    }
    return NEXT(sendfile)(out, in, at, size);
}

int rename(const char* from, const char* to)
{
    if (IntoFolder(from, to)) {
        errno = EXDEV;
        return -1;
    }
    return NEXT(rename)(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    if (fromDir == AT_FDCWD && toDir == AT_FDCWD && IntoFolder(from, to)) {
        errno = EXDEV;
        return -1;
    }
    return NEXT(renameat)(fromDir, from, toDir, to);
}

int link(const char* from, const char* to)
{
    if (IntoFolder(from, to)) {
        errno = EXDEV;
        return -1;
    }
    return NEXT(link)(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    /* An unnamed file is linked in through /proc/self/fd: it is in the
       folder already when it was made there. */
    if (fromDir == AT_FDCWD && toDir == AT_FDCWD && strncmp(from, "/proc/self/fd/", 14) != 0 &&
        IntoFolder(from, to)) {
        errno = EXDEV;
        return -1;
    }
    return NEXT(linkat)(fromDir, from, toDir, to, flags);
}
