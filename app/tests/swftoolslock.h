// The lock of the program's SWF tools, pdf2swf and the viewer template of
// the tool folder: the tests that replace them by stand-ins and the tests
// that run them hold it (and so do the route's tests outside this program:
// the same file, flock(2) on it), so that none sees another's files.
#pragma once

#include "app/folders.h"

#include <QDir>
#include <QString>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace apptest {

class SwfToolsLock {
public:
    SwfToolsLock()
    {
        QDir().mkpath(GetToolFolder());
        fd_ = ::open((GetToolFolder() + QStringLiteral("/.swf-tests.lock")).toUtf8().constData(),
                     O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0)
            ::flock(fd_, LOCK_EX);
    }
    ~SwfToolsLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    SwfToolsLock(const SwfToolsLock&) = delete;
    SwfToolsLock& operator=(const SwfToolsLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace apptest
