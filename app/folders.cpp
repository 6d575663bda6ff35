#include "app/folders.h"

#include "app/language.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The maker's web site; pages below it are named by the callers.
const QString kProductSite = QStringLiteral("https://www.brontix.example/");

qsizetype LastSeparator(const QString& path)
{
    return std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
}

// Each process works in a folder of its own below the shared work folder:
// "run-" and six letters, holding a "lock" file that the process keeps
// locked (flock) for as long as it runs. A folder whose lock anyone can take
// belongs to no running process and is removed; locks, unlike process ids,
// also hold between processes of different process-id namespaces.
const char kRunLock[] = "/lock";

bool IsRunFolderName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^run-[A-Za-z0-9]{6}$"));
    return pattern.match(name).hasMatch();
}

// Removes the run folders that no running process holds; other files and
// folders in `parent` are left alone. A folder whose lock file is still
// missing is being made right now and is left too.
void RemoveAbandonedRunFolders(const QString& parent)
{
    const QStringList names = QDir(parent).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (!IsRunFolderName(name))
            continue;
        const QString folder = parent + u'/' + name;
        const int fd = ::open(QFile::encodeName(folder + QLatin1String(kRunLock)).constData(),
                              O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // Held while removing, so that a process that opened the lock just
        // now does not take the folder being removed.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            QDir(folder).removeRecursively();
        ::close(fd);
    }
}

// This process's folder below one work folder: made and locked on first use,
// removed when the process ends normally.
class RunFolder {
public:
    explicit RunFolder(const QString& parent)
    {
        if (!QDir().mkpath(parent))
            return;
        RemoveAbandonedRunFolders(parent);
        for (int attempt = 0; attempt < 8 && path_.isEmpty(); ++attempt)
            TryMake(parent);
    }
    ~RunFolder()
    {
        // A child that a fork made and that ends through exit() leaves the
        // folder of its parent.
        if (path_.isEmpty() || owner_ != ::getpid())
            return;
        QDir(path_).removeRecursively();
        ::close(fd_);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const QString& Path() const { return path_; }

private:
    void TryMake(const QString& parent)
    {
        QByteArray name = QFile::encodeName(parent + QStringLiteral("/run-XXXXXX"));
        if (!::mkdtemp(name.data()))
            return;
        const QByteArray lock = name + kRunLock;
        const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        struct stat opened {};
        struct stat named {};
        // Another process's start-up clean may hold the new lock, or have
        // removed the folder already: then the next name is tried.
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
            ::stat(lock.constData(), &named) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            fd_ = fd;
            owner_ = ::getpid();
            path_ = QFile::decodeName(name);
            return;
        }
        if (fd >= 0)
            ::close(fd);
    }

    QString path_;
    int fd_ = -1;
    pid_t owner_ = 0;
};

QPointer<QWidget>& MainWindowSlot()
{
    static QPointer<QWidget> window;
    return window;
}

} // namespace

QString GetAppFolder()
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return QStringLiteral(".");
    QString folder;
    if (!GetFolderFromPath(folder, QString::fromUtf8(buf, n)))
        return QStringLiteral(".");
    return folder.isEmpty() ? QStringLiteral("/") : folder;
}

QString GetToolFolder()
{
    return GetAppFolder() + QStringLiteral("/temple/bin");
}

QString GetTempParentFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return QString();
    return data + QStringLiteral("/BrontixPdfTools/tmp");
}

QString GetRunFolder(const QString& parent)
{
    if (parent.isEmpty())
        return QString();
    // One folder per parent: the data folder follows the environment.
    static std::mutex lock;
    static std::map<QString, RunFolder> folders;
    const std::lock_guard<std::mutex> guard(lock);
    const QString key = QDir::cleanPath(parent);
    auto it = folders.find(key);
    // A folder removed under the running process (a test's home that went)
    // is made anew.
    if (it != folders.end() && !it->second.Path().isEmpty() && !QFileInfo(it->second.Path()).isDir()) {
        folders.erase(it);
        it = folders.end();
    }
    if (it == folders.end())
        it = folders.try_emplace(key, key).first;
    // A folder that cannot be made leaves the callers the shared one, where
    // their files fail as they would without this process's folder.
    return it->second.Path().isEmpty() ? parent : it->second.Path();
}

QString GetTempFolder()
{
    return GetRunFolder(GetTempParentFolder());
}

QString GetMyDocumentsFolder()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    CreateFolderTree(docs);
    return docs;
}

void CreateFolderTree(const QString& path)
{
    if (!path.isEmpty())
        QDir().mkpath(path);
}

bool GetFileNameFromPath(QString& name, const QString& path)
{
    const qsizetype sep = LastSeparator(path);
    if (sep < 0)
        return false;
    name = path.mid(sep + 1);
    return true;
}

bool GetFolderFromPath(QString& folder, const QString& path)
{
    const qsizetype sep = LastSeparator(path);
    if (sep < 0)
        return false;
    folder = path.left(sep);
    return true;
}

QString GetBaseName(const QString& path)
{
    QString name = path;
    GetFileNameFromPath(name, path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

QString GetPathFolder(const QString& path)
{
    return path.left(LastSeparator(path) + 1);
}

int GetFileVersion(int& major, int& minor, int& third)
{
    major = FOLVANE_VERSION_MAJOR;
    minor = FOLVANE_VERSION_MINOR;
    third = FOLVANE_VERSION_PATCH;
    return 0;
}

QString GetProductPageUrl()
{
    const QString code = GetCurrentLanguage();
    if (code == u"jp" || code == u"de" || code == u"fr")
        return kProductSite + code + QStringLiteral("/pdf-converter-free.html");
    return kProductSite + QStringLiteral("pdf-converter-free.html");
}

QString GetTutorialPageUrl()
{
    const QString code = GetCurrentLanguage();
    if (code == u"jp" || code == u"de" || code == u"fr")
        return kProductSite + code + QStringLiteral("/tutorial.html");
    return kProductSite + QStringLiteral("tutorial.html");
}

QString GetDownloadPageUrl()
{
    return kProductSite + QStringLiteral("download.html");
}

QWidget* GetMainWindow()
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return nullptr;
    return MainWindowSlot().data();
}

void SetMainWindow(QWidget* window)
{
    MainWindowSlot() = window;
}
