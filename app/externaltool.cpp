#include "app/externaltool.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// How long a tool asked to stop may take before it is ended outright.
constexpr int kStopGraceMs = 1000;
// How often a wait tests whether the caller has given up.
constexpr int kCancelTestMs = 50;
// The bytes at the end of a tool's standard error that LastErrorLine reads.
constexpr off_t kErrorTailBytes = 4096;

// A descriptor that becomes readable when process `pid` ends, or -1 where
// the kernel has none (before Linux 5.3): the wait then sleeps between
// tests instead.
int ProcessDescriptor(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

} // namespace

ExternalTool::~ExternalTool()
{
    Kill();
    if (errors_ >= 0)
        ::close(errors_);
}

bool ExternalTool::Start(const QString& program, const QStringList& args, const QString& workDir)
{
    Kill();
    exitedNormally_ = false;
    exitCode_ = -1;

    std::vector<std::string> strings;
    strings.push_back(QFile::encodeName(program).toStdString());
    for (const QString& a : args)
        strings.push_back(a.toLocal8Bit().toStdString());
    std::vector<char*> argv;
    for (std::string& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (errors_ >= 0) {
        ::close(errors_);
        errors_ = -1;
    }
    if (keepErrors_)
        errors_ = ::memfd_create("tool-errors", MFD_CLOEXEC);
    if (errors_ >= 0)
        posix_spawn_file_actions_adddup2(&actions, errors_, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string dir = QFile::encodeName(workDir).toStdString();
    if (!dir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());

    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    // glibc's posix_spawn reports a failed exec (missing file, no
    // permission, bad folder) through its result, so a pid means it runs.
    pid_ = pid;
    return true;
}

ExternalTool::Wait ExternalTool::WaitFor(int timeoutMs, const std::function<bool()>& cancelled)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // Woken as the process ends rather than at the next test: a tool that
    // runs for a fraction of a second would otherwise wait half a test
    // period longer on average.
    const int ended = pid_ > 0 ? ProcessDescriptor(pid_) : -1;
    struct CloseOnReturn {
        int fd;
        ~CloseOnReturn()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } closer{ended};
    while (pid_ > 0) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_ || (r < 0 && errno != EINTR)) {
            exitedNormally_ = r == pid_ && WIFEXITED(status);
            exitCode_ = exitedNormally_ ? WEXITSTATUS(status) : -1;
            pid_ = -1;
            return Wait::Exited;
        }
        if (cancelled && cancelled()) {
            Kill();
            return Wait::Cancelled;
        }
        int pause = kCancelTestMs;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::milliseconds(timeoutMs) -
                              std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
            if (left.count() <= 0)
                return Wait::TimedOut;
            pause = static_cast<int>(std::min<long long>(pause, left.count()));
        }
        if (ended >= 0) {
            pollfd p{ended, POLLIN, 0};
            ::poll(&p, 1, pause);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        }
    }
    return Wait::Exited;
}

void ExternalTool::Kill()
{
    if (pid_ <= 0)
        return;
    // Asked to stop first, so that the tool can take back the file it was
    // writing; ended outright when it has not stopped within the grace time.
    using Clock = std::chrono::steady_clock;
    ::kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::milliseconds(kStopGraceMs);
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_ || (r < 0 && errno != EINTR))
            break;
        if (Clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    exitedNormally_ = false;
    exitCode_ = 255;
}

std::string ExternalTool::LastErrorLine() const
{
    struct stat st;
    if (errors_ < 0 || ::fstat(errors_, &st) != 0 || st.st_size <= 0)
        return std::string();
    const off_t from = std::max<off_t>(0, st.st_size - kErrorTailBytes);
    std::string tail(static_cast<std::size_t>(st.st_size - from), '\0');
    const ssize_t got = ::pread(errors_, tail.data(), tail.size(), from);
    tail.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r'))
        tail.pop_back();
    const std::size_t start = tail.rfind('\n');
    return start == std::string::npos ? tail : tail.substr(start + 1);
}
