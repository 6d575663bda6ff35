#include "engine/layout/fileutil.h"

#include "engine/layout/strutil.h"
#include "engine/layout/utf8.h"
#include "parser/write_failures.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool HasWildcard(const std::string& s)
{
    return s.find_first_of("*?") != std::string::npos;
}

// Glob match of "*" and "?" on code points; every other character is literal.
bool WildMatch(const std::wstring& pat, const std::wstring& name)
{
    if (pat == L"*.*")   // the classic "every file" pattern
        return true;
    // Backtracking: starP and starN remember the last "*" and the name position it was tried from,
    // and a mismatch lets that star swallow one more character. For "a*c" against "abbc", the star
    // first takes nothing, "b" fails against "c" twice, then the star takes "bb" and "c" matches.
    std::size_t p = 0, n = 0, starP = std::wstring::npos, starN = 0;
    while (n < name.size()) {
        if (p < pat.size() && (pat[p] == L'?' || pat[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pat.size() && pat[p] == L'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::wstring::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "ab*" matches "ab".
    while (p < pat.size() && pat[p] == L'*')
        ++p;
    return p == pat.size();
}

void SplitPattern(const std::string& pattern, std::string& folder, std::string& last)
{
    const std::size_t slash = pattern.rfind('/');
    if (slash == std::string::npos) {
        folder.clear();
        last = pattern;
    } else {
        folder = pattern.substr(0, slash + 1);
        last = pattern.substr(slash + 1);
    }
}

void ReportNotFound()
{
    std::fputs("file not found\n", stderr);
}

bool CopyOne(const std::string& source, const std::string& dest, bool move)
{
    // With move, a rename is tried first; when it fails, the file is copied and the source
    // unlinked afterwards.
    if (move && std::rename(source.c_str(), dest.c_str()) == 0)
        return true;

    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st;
    // Folders are refused here; CopyMatches handles them by recursion.
    if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(in);
        return false;
    }
    const bool ok = WriteThroughTemporary(dest, [in](int out) {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(in, buf, sizeof buf);
            if (n == 0)
                return true;
            // A read interrupted by a signal is retried rather than counted as a failure.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 || !WriteAll(out, buf, static_cast<std::size_t>(n)))
                return false;
        }
    });
    ::close(in);
    // The source is removed only when the copy succeeded, so a failed move keeps it.
    if (ok && move)
        ::unlink(source.c_str());
    return ok;
}

bool CopyMatches(const std::string& pattern, const std::string& destDir, bool move)
{
    bool matched = false;
    const std::vector<PatternMatch> matches = FindPatternMatches(pattern, matched);
    if (!matched) {
        ReportNotFound();
        return false;
    }
    std::string folder, last;
    SplitPattern(pattern, folder, last);
    for (const PatternMatch& m : matches) {
        const std::string src = folder + m.name;
        struct stat st;
        // isDir comes from lstat, so a link is followed here only to learn whether it leads to a
        // folder.
        const bool isDir = m.isDir || (m.isLink && stat(src.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
        if (isDir) {
            if (m.isLink)
                continue;   // a linked folder could lead back into itself
            const std::string sub = destDir + m.name + "/";
            // An existing destination folder is reused and merged into; any other mkdir failure is
            // noted and stops the copy.
            if (::mkdir(sub.c_str(), 0777) != 0 && errno != EEXIST) {
                write_failures::Note(sub, errno);
                return false;
            }
            if (!CopyMatches(src + "/*", sub, move))
                return false;
        } else if (!CopyOne(src, destDir + m.name, move)) {
            return false;
        }
    }
    return true;
}

bool DeleteMatches(const std::string& pattern)
{
    bool matched = false;
    const std::vector<PatternMatch> matches = FindPatternMatches(pattern, matched);
    if (!matched) {
        ReportNotFound();
        return false;
    }
    std::string folder, last;
    SplitPattern(pattern, folder, last);
    for (const PatternMatch& m : matches) {
        const std::string path = folder + m.name;
        // The recursive call's result is ignored; its own final rmdir of "path/" removes the
        // emptied subfolder.
        if (m.isDir)
            DeleteMatches(path + "/*");
        else
            ::unlink(path.c_str());   // files and links alike; a link is never followed
    }
    // rmdir removes only an empty folder, so an entry left behind makes the result false even
    // though the matches were deleted.
    if (::rmdir(pattern.c_str()) == 0)
        return true;
    return !folder.empty() && ::rmdir(folder.c_str()) == 0;
}

} // namespace

bool CopyFile(const std::string& source, const std::string& dest, bool move)
{
    return CopyOne(source, dest, move);
}

bool CopyFile(const std::wstring& source, const std::wstring& dest, bool move)
{
    return CopyOne(utf8::FromWide(source), utf8::FromWide(dest), move);
}

bool LinkOrCopyFile(const std::wstring& source, const std::wstring& dest)
{
    const std::string from = utf8::FromWide(source);
    const std::string to = utf8::FromWide(dest);
    if (::link(from.c_str(), to.c_str()) == 0)
        return true;
    return CopyOne(from, to, false);
}

bool CopyFiles(const std::string& pattern, const std::string& destDir, bool move)
{
    return CopyMatches(pattern, destDir, move);
}

bool CopyFiles(const std::wstring& pattern, const std::wstring& destDir, bool move)
{
    return CopyMatches(utf8::FromWide(pattern), utf8::FromWide(destDir), move);
}

bool DeleteFiles(const std::string& pattern)
{
    return DeleteMatches(pattern);
}

bool DeleteFiles(const std::wstring& pattern, bool backslash)
{
    std::string p = utf8::FromWide(pattern);
    if (backslash)
        std::replace(p.begin(), p.end(), '\\', '/');
    return DeleteMatches(p);
}

bool DeleteFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

bool DeleteFile(const std::wstring& path)
{
    return DeleteFile(utf8::FromWide(path));
}

std::vector<PatternMatch> FindPatternMatches(const std::string& pattern, bool& found)
{
    std::vector<PatternMatch> out;
    found = false;
    std::string folder, last;
    SplitPattern(pattern, folder, last);
    // A pattern ending in "/" names no entry, so found stays false.
    if (last.empty())
        return out;

    auto classify = [](const std::string& path, PatternMatch& m) {
        struct stat st;
        // lstat classifies a link itself rather than its target; an entry that cannot be examined
        // is skipped.
        if (lstat(path.c_str(), &st) != 0)
            return false;
        m.isLink = S_ISLNK(st.st_mode);
        m.isDir = S_ISDIR(st.st_mode);
        return true;
    };

    if (!HasWildcard(last)) {
        PatternMatch m;
        m.name = last;
        // "." and ".." are never returned, even when named literally, so CopyFiles and DeleteFiles
        // never act on a folder through them.
        if (last != "." && last != ".." && classify(pattern, m)) {
            found = true;
            out.push_back(m);
        }
        return out;
    }

    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return out;
    const std::wstring wpat = utf8::ToWide(last);
    // An existing folder counts as found when the pattern would match "." or "..": "*", "?" and
    // "*.*" do, "*.txt" does not and reports not found there.
    found = WildMatch(wpat, L".") || WildMatch(wpat, L"..");
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        if (!WildMatch(wpat, utf8::ToWide(name)))
            continue;
        PatternMatch m;
        m.name = name;
        if (!classify(folder + name, m))
            continue;
        found = true;
        out.push_back(m);
    }
    closedir(dir);
    // readdir order differs between file systems; std::string comparison orders the names by their
    // bytes.
    std::sort(out.begin(), out.end(),
              [](const PatternMatch& a, const PatternMatch& b) { return a.name < b.name; });
    return out;
}

bool PathExists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool PathExists(const std::wstring& path)
{
    return PathExists(utf8::FromWide(path));
}

bool WriteThroughTemporary(const std::string& path, const std::function<bool(int fd)>& fill,
                           unsigned mode)
{
    // A file that cannot be written is noted, so that the job fails the
    // item that lost it (see parser/write_failures.h).
    int error = 0;
    const bool ok = WriteAtomically(path, fill, mode, error);
    if (!ok && error >= 0)
        write_failures::Note(path, error);
    return ok;
}

bool WriteFileReplacing(const std::string& path, const void* data, std::size_t size,
                        unsigned mode)
{
    return WriteThroughTemporary(path, [&](int fd) { return WriteAll(fd, data, size); }, mode);
}

bool WriteFileReplacing(const std::wstring& path, const void* data, std::size_t size)
{
    return WriteFileReplacing(utf8::FromWide(path), data, size);
}

bool ReadWholeFile(const std::string& path, std::string& out)
{
    out.clear();
    // Only a regular file is read: opened without blocking, so that a FIFO
    // without a writer is refused rather than waited for, and looked at
    // through the open descriptor, so that no other file takes its place.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // Room for the whole file at once (it may still grow while read).
    if (st.st_size > 0 && static_cast<std::uintmax_t>(st.st_size) < out.max_size())
        out.reserve(static_cast<std::size_t>(st.st_size));
    // Once fdopen succeeds, fclose closes fd as well, so fd is closed by hand only when fdopen
    // fails.
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
        return false;
    }
    char buf[65536];
    std::size_t n;
    // fread returns 0 both at the end and on an error; ferror tells the two apart.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool ReadWholeFile(const std::wstring& path, std::string& out)
{
    return ReadWholeFile(utf8::FromWide(path), out);
}

bool CreateExclusive(const std::wstring& path, bool& taken)
{
    const int fd = ::open(utf8::FromWide(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          0666);
    // Only EEXIST counts as taken; any other failure is noted as a failed write.
    taken = fd < 0 && errno == EEXIST;
    if (fd < 0) {
        if (!taken)
            write_failures::Note(utf8::FromWide(path), errno);
        return false;
    }
    ::close(fd);
    return true;
}

std::wstring ClaimOutputFile(const std::wstring& stem, const std::wstring& ext)
{
    // The loop retries when another process creates the chosen name between FreeOutputPath's test
    // and the exclusive create.
    for (;;) {
        const std::wstring path = FreeOutputPath(stem, ext);
        bool taken = false;
        if (CreateExclusive(path, taken))
            return path;
        if (!taken)
            return std::wstring();
    }
}

std::wstring ClaimOutputFolder(const std::wstring& stem)
{
    for (;;) {
        const std::wstring path = FreeOutputPath(stem, L"");
        // As with files, EEXIST means the name was taken after the test, and the next free name is
        // tried.
        if (::mkdir(utf8::FromWide(path).c_str(), 0777) == 0)
            return path;
        if (errno != EEXIST) {
            write_failures::Note(utf8::FromWide(path), errno);
            return std::wstring();
        }
    }
}

std::wstring FreeOutputPath(const std::wstring& stem, const std::wstring& ext)
{
    std::wstring path = stem + ext;
    // With "out.pdf" and "out(1).pdf" present, the result is "out(2).pdf"; PathExists uses lstat,
    // so a dangling link also counts as taken.
    for (int n = 1; PathExists(path); ++n)
        path = stem + L"(" + int2wstr(n) + L")" + ext;
    return path;
}

bool CanCreateFilesIn(const std::string& dir)
{
    // mkstemp replaces the six X's in place with a unique suffix, so probe then holds the created
    // name for unlink.
    std::string probe = (dir.empty() ? std::string(".") : dir) + "/.probe-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}
