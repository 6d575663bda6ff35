/*
 * Writes a file under a temporary name in the target's folder and renames it over the target only
 * once the write succeeded. TemporaryNameBeside builds that name from the process id and a
 * process-wide counter. WriteAtomically opens the descriptor itself, creating the file exclusively
 * and drawing new names on clashes. WriteBesideThenRename gives the writer just the name and
 * checks afterwards whether a file appeared. Both unlink a temporary they do not rename.
 */
#include "base/atomicfile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Atomic so that threads drawing names at the same moment each take a distinct number.
std::atomic<unsigned> g_tempCounter{0};

} // namespace

bool WriteAll(int fd, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // write may take fewer bytes than asked, so the loop advances by n until size reaches 0.
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string TemporaryNameBeside(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // The trailing slash is kept so the name joins on directly: "a/b.txt" gives "a/.tmp<pid>_<n>".
    // A path with no slash gives a name in the current folder.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return folder + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(g_tempCounter++);
}

bool WriteAtomically(const std::string& path, const std::function<bool(int fd)>& fill,
                     unsigned mode, int& error)
{
    error = -1;
    if (path.empty() || path.back() == '/')
        return false;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = TemporaryNameBeside(path);
        // O_EXCL refuses an existing name, so an earlier file is never reused or overwritten.
        // EEXIST draws the next name, for up to 100 tries, and any other error stops the loop.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        error = errno;
        return false;
    }
    bool ok = false;
    try {
        ok = fill(fd);
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    // Takes errno as fill left it, before close can change it.
    error = errno;
    if (::close(fd) != 0) {
        error = errno;
        ok = false;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        error = errno;
        ok = false;
    }
    if (ok)
        error = 0;
    else
        ::unlink(temp.c_str());
    return ok;
}

bool WriteBesideThenRename(const std::string& path,
                           const std::function<bool(const std::string& temp)>& write, RenameWhen when)
{
    const std::string temp = TemporaryNameBeside(path);
    const bool ok = write(temp);
    struct stat st;
    // Tells whether the writer created the temporary at all; without it there is nothing to rename
    // or remove.
    if (::lstat(temp.c_str(), &st) != 0)
        return false;   // nothing was written
    // Under RenameWhen::Written a failed writer's file is still renamed, and the result is false
    // through ok.
    if ((!ok && when == RenameWhen::Succeeded) || std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return ok;
}
