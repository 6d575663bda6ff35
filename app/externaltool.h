// Running an external tool program: started with its arguments as separate
// strings (never through a shell, so passwords and paths reach it unchanged),
// waited for with a cancel test, ended when the caller gives up.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <sys/types.h>

class ExternalTool {
public:
    enum class Wait { Exited, TimedOut, Cancelled };

    ExternalTool() = default;
    ExternalTool(const ExternalTool&) = delete;
    ExternalTool& operator=(const ExternalTool&) = delete;
    // A process still running is ended (and reaped) here.
    ~ExternalTool();

    // Starts `program` with `args` in `workDir` (empty: the current folder),
    // input and output on /dev/null, and its standard error too unless
    // KeepErrorOutput was called. False when it cannot be started (no such
    // file, not executable).
    bool Start(const QString& program, const QStringList& args, const QString& workDir = QString());

    // The tools started from now on write their standard error into memory,
    // where LastErrorLine reads it: a tool that says why it failed in one
    // line gives the reason to its caller.
    void KeepErrorOutput() { keepErrors_ = true; }
    // The last line the tool started last wrote to standard error (at most
    // its last kept bytes), without its end of line; empty when it wrote
    // none or its output was not kept.
    std::string LastErrorLine() const;

    // Waits for the process for up to `timeoutMs` (negative: no limit),
    // testing `cancelled` about every 50 ms; returns as the process ends,
    // not at the next test. Cancelled: the process has been
    // ended (Kill) and reaped.
    Wait WaitFor(int timeoutMs, const std::function<bool()>& cancelled);

    // Ends a running process and reaps it: asked to stop (SIGTERM) so that
    // it can remove what it was writing, then killed when it has not ended
    // within a second.
    void Kill();

    bool Running() const { return pid_ > 0; }
    // After Wait::Exited: true when the process ended by exit() with status 0.
    bool Succeeded() const { return exitedNormally_ && exitCode_ == 0; }
    int ExitCode() const { return exitCode_; }

private:
    pid_t pid_ = -1;
    bool exitedNormally_ = false;
    int exitCode_ = -1;
    bool keepErrors_ = false;
    int errors_ = -1; // the memory file that holds the tool's standard error
};
