#include "UserOnlyFolder.h"

#include "Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr mode_t UserOnly = 0700;
// Far more than any entry of the password database needs.
constexpr size_t MaxEntryBytes = 1 << 20;

QString errorText(int error) { return systemErrorText(error); }

// What the login manager makes for every session of the user, whichever
// shell the session was entered by.
QString sessionsRuntimeFolder() { return QStringLiteral("/run/user/%1").arg(::geteuid()); }

// The home folder as the password database names it; empty, with the
// reason in problem, where it names none.
QString databaseHome(QString& problem)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    int error = 0;
    while ((error = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE
           && buffer.size() < MaxEntryBytes)
        buffer.resize(buffer.size() * 2);
    if (!found) {
        problem = error != 0
            ? QStringLiteral("the password database cannot be read: ") + errorText(error)
            : QStringLiteral("user %1 has no entry in the password database").arg(::geteuid());
        return {};
    }
    const QString home = QFile::decodeName(entry.pw_dir);
    if (!QDir::isAbsolutePath(home)) {
        problem = QStringLiteral("the password database names no home folder for user %1").arg(::geteuid());
        return {};
    }
    return QDir::cleanPath(home);
}

// Each missing folder from below home down to folder, closed to others; a
// folder that already exists is left as it is, to be checked. Empty, or
// what failed.
QString makeUserOnly(const QString& home, const QString& folder)
{
    struct stat status {};
    if (::stat(QFile::encodeName(home).constData(), &status) != 0)
        return errno == ENOENT
            ? QStringLiteral("your home folder %1 (from the password database) does not exist").arg(home)
            : QStringLiteral("your home folder %1 (from the password database): %2")
                  .arg(home, errorText(errno));
    QString at = home;
    for (const QString& name : folder.mid(home.size()).split(u'/', Qt::SkipEmptyParts)) {
        at += u'/' + name;
        const QByteArray path = QFile::encodeName(at);
        // The umask may have taken bits away; nobody else can have entered yet.
        if (::mkdir(path.constData(), UserOnly) == 0)
            ::chmod(path.constData(), UserOnly);
        else if (errno != EEXIST)
            return QStringLiteral("%1 cannot be made: %2").arg(at, errorText(errno));
    }
    return {};
}

// The path of Kelvane's own folder for this user on this host, and the
// home folder that holds it; empty, with the reason in problem, where there
// is none.
QString ownFolderPath(QString& problem, QString& home)
{
    home = databaseHome(problem);
    if (home.isEmpty())
        return {};
    const QString host = QSysInfo::machineHostName();
    if (host.isEmpty() || host.contains(u'/') || host.startsWith(u'.')) {
        problem = QStringLiteral("this machine has no host name to name a folder by");
        return {};
    }
    return home + QLatin1String("/.cache/Kelvane/") + host;
}

// Kelvane's own folder for this user on this host, made when missing;
// empty, with the reason in problem, where there is none to be had.
QString ownFolder(QString& problem)
{
    QString home;
    const QString own = ownFolderPath(problem, home);
    if (own.isEmpty())
        return {};
    problem = makeUserOnly(home, own);
    if (problem.isEmpty())
        if (const QString notOnly = userOnlyFolderProblem(own); !notOnly.isEmpty())
            problem = own + QLatin1String(": ") + notOnly;
    return problem.isEmpty() ? QFileInfo(own).canonicalFilePath() : QString();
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
            return at + QLatin1String(": ") + errorText(errno);
        if (status.st_uid != 0 && status.st_uid != ::geteuid())
            return QStringLiteral("inside %1, owned by another user").arg(at);
        if ((status.st_mode & S_IWOTH) != 0 && (status.st_mode & S_ISVTX) == 0)
            return QStringLiteral("inside %1, where everyone may write").arg(at);
    } while (at != QLatin1String("/"));
    return {};
}

// Why the session's runtime folder is not used; empty when it is usable.
QString runtimeFolderProblem(const QString& runtime)
{
    if (runtime.isEmpty())
        return QStringLiteral("XDG_RUNTIME_DIR is not set");
    if (!QDir::isAbsolutePath(runtime))
        return QStringLiteral("XDG_RUNTIME_DIR is not an absolute path");
    if (const QString problem = userOnlyFolderProblem(runtime); !problem.isEmpty())
        return runtime + QLatin1String(": ") + problem;
    return {};
}
} // namespace

QString userOnlyFolderProblem(const QString& folder)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0)
        return errorText(errno);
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

QString userOnlyFolder(QString* why, QString* unsure)
{
    const QString sessions = sessionsRuntimeFolder();
    const QString sessionsProblem = userOnlyFolderProblem(sessions);
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString runtimeProblem = runtimeFolderProblem(runtime);
    if (runtimeProblem.isEmpty()) {
        const QString folder = QFileInfo(runtime).canonicalFilePath();
        if (unsure && sessionsProblem.isEmpty() && folder != QFileInfo(sessions).canonicalFilePath())
            *unsure = QStringLiteral("XDG_RUNTIME_DIR names %1, so starts from shells without it, which look "
                                     "in %2, do not reach this Kelvane")
                          .arg(folder, sessions);
        return folder;
    }
    if (sessionsProblem.isEmpty())
        return QFileInfo(sessions).canonicalFilePath();

    QString ownProblem;
    const QString own = ownFolder(ownProblem);
    if (!own.isEmpty())
        return own;
    if (why) {
        QStringList problems{runtimeProblem};
        // Missing where the user has no session; worth naming only when it is there.
        if (QFileInfo(sessions).exists())
            problems.append(sessions + QLatin1String(": ") + sessionsProblem);
        problems.append(ownProblem);
        *why = problems.join(QLatin1String("; "));
    }
    return {};
}

QString folderBeforeSession(const QString& folder)
{
    if (QFileInfo(folder).canonicalFilePath() != QFileInfo(sessionsRuntimeFolder()).canonicalFilePath())
        return {};
    QString problem;
    QString home;
    const QString own = ownFolderPath(problem, home);
    return !own.isEmpty() && userOnlyFolderProblem(own).isEmpty() ? QFileInfo(own).canonicalFilePath()
                                                                  : QString();
}

QStringList foldersOfOtherShells(const QString& folder)
{
    const QString mine = QFileInfo(folder).canonicalFilePath();
    QString problem;
    QString home;
    QStringList others;
    for (const QString& candidate : {sessionsRuntimeFolder(), ownFolderPath(problem, home)}) {
        if (candidate.isEmpty() || !userOnlyFolderProblem(candidate).isEmpty())
            continue;
        if (const QString real = QFileInfo(candidate).canonicalFilePath();
            real != mine && !others.contains(real))
            others.append(real);
    }
    return others;
}
