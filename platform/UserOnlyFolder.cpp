#include "UserOnlyFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr mode_t UserOnly = 0700;

// Kelvane's own folder for this user on this host; empty when the user has
// no cache folder or the host no name to use. A relative cache folder (Qt
// takes XDG_CACHE_HOME as it is) would be a different one in each working
// folder, and so would let two Kelvanes run.
QString ownFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString host = QSysInfo::machineHostName();
    if (!QDir::isAbsolutePath(cache) || host.isEmpty() || host.contains(u'/') || host.startsWith(u'.'))
        return {};
    return cache + QLatin1String("/Kelvane/") + host;
}

// A folder that already exists is left as it is, to be checked.
void makeUserOnly(const QString& folder)
{
    QDir().mkpath(QFileInfo(folder).path());
    const QByteArray path = QFile::encodeName(folder);
    // The umask may have taken bits away; nobody else can have entered yet.
    if (::mkdir(path.constData(), UserOnly) == 0)
        ::chmod(path.constData(), UserOnly);
}

// Why other users could change what folder is: a folder on the way to it
// that is neither this user's nor the system's, or that everyone may write
// in without the sticky bit that /tmp has. There they could rename what is
// inside and put a folder of their own in its place. Empty when they cannot.
QString wayProblem(const QString& folder)
{
    QString at = folder;
    do {
        at = QFileInfo(at).path();
        struct stat status {};
        if (::stat(QFile::encodeName(at).constData(), &status) != 0)
            return at + QLatin1String(": ") + QString::fromLocal8Bit(::strerror(errno));
        if (status.st_uid != 0 && status.st_uid != ::geteuid())
            return QStringLiteral("inside %1, owned by another user").arg(at);
        if ((status.st_mode & S_IWOTH) != 0 && (status.st_mode & S_ISVTX) == 0)
            return QStringLiteral("inside %1, where everyone may write").arg(at);
    } while (at != QLatin1String("/"));
    return {};
}
} // namespace

QString userOnlyFolderProblem(const QString& folder)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0)
        return QString::fromLocal8Bit(::strerror(errno));
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("a symbolic link");
    if (!S_ISDIR(status.st_mode))
        return QStringLiteral("not a folder");
    if (status.st_uid != ::geteuid())
        return QStringLiteral("owned by another user");
    if ((status.st_mode & 07777) != UserOnly)
        return QStringLiteral("open to others (mode %1)").arg(status.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return wayProblem(QFileInfo(folder).canonicalFilePath());
}

QString userOnlyFolder(QString* why)
{
    QStringList problems;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        problems.append(QStringLiteral("XDG_RUNTIME_DIR is not set"));
    else if (!QDir::isAbsolutePath(runtime))
        problems.append(QStringLiteral("XDG_RUNTIME_DIR is not an absolute path"));
    else if (const QString problem = userOnlyFolderProblem(runtime); !problem.isEmpty())
        problems.append(runtime + QLatin1String(": ") + problem);
    else
        return QFileInfo(runtime).canonicalFilePath();

    const QString own = ownFolder();
    if (own.isEmpty()) {
        problems.append(QStringLiteral("no cache folder by an absolute path, or no host name"));
    } else {
        makeUserOnly(own);
        const QString problem = userOnlyFolderProblem(own);
        if (problem.isEmpty())
            return QFileInfo(own).canonicalFilePath();
        problems.append(own + QLatin1String(": ") + problem);
    }
    if (why)
        *why = problems.join(QLatin1String("; "));
    return {};
}
