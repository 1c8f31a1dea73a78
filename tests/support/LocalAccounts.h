#pragma once
// Users and groups of this machine, made for one test and removed with it
// (also when the test fails), so access is checked as the people involved
// really have it: a child process that takes a user's uid, gid and groups.
// Making them needs root and useradd; unavailable() says why not.
//
// Their names carry the pid of the test process that made them. A test
// killed on its time limit leaves its accounts behind, so each new set
// first removes those of test processes that have ended; those of a test
// that still runs beside it stay.

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class LocalAccounts {
public:
    struct Account {
        QString name;
        uid_t uid = 0;
        gid_t gid = 0;
        std::vector<gid_t> groups; // all of them, its own included
    };

    // Marks the users that tests make, so that no other user is ever taken
    // for a leftover.
    static constexpr char kComment[] = "Kelvane test account";

    LocalAccounts() : m_prefix(QStringLiteral("kv%1").arg(::getpid()))
    {
        if (unavailable().isEmpty())
            removeLeftovers();
        ++s_sets;
    }
    ~LocalAccounts()
    {
        --s_sets;
        for (const QString& name : std::as_const(m_users))
            run(QStringLiteral("userdel"), {name});
        // A user's own group goes with the user where useradd made it so.
        for (const QString& name : std::as_const(m_users) + m_groups)
            if (::getgrnam(name.toLocal8Bit().constData()))
                run(QStringLiteral("groupdel"), {name});
    }
    LocalAccounts(const LocalAccounts&) = delete;
    LocalAccounts& operator=(const LocalAccounts&) = delete;

    // Empty when users and groups can be made here.
    static QString unavailable()
    {
        if (::geteuid() != 0)
            return QStringLiteral("only root may make users and groups");
        if (tool(QStringLiteral("useradd")).isEmpty() || tool(QStringLiteral("groupadd")).isEmpty())
            return QStringLiteral("no useradd or groupadd here");
        return QString();
    }

    // A group by its role in the test, "team"; false when it cannot be made.
    bool addGroup(const QString& role)
    {
        const QString name = m_prefix + role;
        if (run(QStringLiteral("groupadd"), {name}) != 0)
            return false;
        m_groups.append(name);
        return true;
    }

    // A user with a group of its own name and the given groups besides.
    bool addUser(const QString& role, const QStringList& groupRoles = {})
    {
        const QString name = m_prefix + role;
        QStringList args{QStringLiteral("-M"), QStringLiteral("-U"),
                         QStringLiteral("-c"), QString::fromLatin1(kComment),
                         QStringLiteral("-s"), QStringLiteral("/usr/sbin/nologin"),
                         QStringLiteral("-d"), QStringLiteral("/nonexistent")};
        if (!groupRoles.isEmpty()) {
            QStringList names;
            for (const QString& g : groupRoles)
                names.append(m_prefix + g);
            args << QStringLiteral("-G") << names.join(u',');
        }
        if (run(QStringLiteral("useradd"), args << name) != 0)
            return false;
        m_users.append(name);
        return true;
    }

    Account user(const QString& role) const
    {
        Account a;
        a.name = m_prefix + role;
        const QByteArray name = a.name.toLocal8Bit();
        if (const passwd* p = ::getpwnam(name.constData())) {
            a.uid = p->pw_uid;
            a.gid = p->pw_gid;
            int count = 64;
            a.groups.resize(count);
            if (::getgrouplist(name.constData(), a.gid, a.groups.data(), &count) < 0) {
                a.groups.resize(count);
                ::getgrouplist(name.constData(), a.gid, a.groups.data(), &count);
            }
            a.groups.resize(count);
        }
        return a;
    }

    // A group of the test, or a user's own group, by its role.
    gid_t group(const QString& role) const
    {
        const struct group* g = ::getgrnam((m_prefix + role).toLocal8Bit().constData());
        return g ? g->gr_gid : gid_t(-1);
    }

    // The users made, by role.
    QStringList userRoles() const
    {
        QStringList roles;
        for (const QString& name : m_users)
            roles.append(name.mid(m_prefix.size()));
        return roles;
    }

    // Takes account's identity in a child process just after fork; false
    // when it cannot. Async-signal-safe, as a forked child needs.
    static bool become(const Account& account)
    {
        return ::setgroups(account.groups.size(), account.groups.data()) == 0 && ::setgid(account.gid) == 0
            && ::setuid(account.uid) == 0;
    }

    // 1 when account may open path with mode (R_OK, W_OK), 0 when not, -1
    // when the check itself failed.
    static int mayOpen(const Account& account, const QByteArray& path, int mode)
    {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(!become(account) ? 2 : ::access(path.constData(), mode) == 0 ? 1 : 0);
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)
            || WEXITSTATUS(status) > 1)
            return -1;
        return WEXITSTATUS(status);
    }

    // Runs f, which returns whether it did what it should, as account in a
    // child process; false where it could not take the identity or f failed.
    template <class F>
    static bool runAs(const Account& account, F&& f)
    {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(become(account) && f() ? 0 : 1);
        int status = 0;
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)
            && WEXITSTATUS(status) == 0;
    }

    // program itself where account may run it; else a copy in folder,
    // which account may reach (a build under /root is closed to others).
    // Empty when neither is to be had.
    static QString runnableBy(const Account& account, const QString& program, const QString& folder)
    {
        if (mayOpen(account, QFile::encodeName(program), X_OK) == 1)
            return program;
        const QString copy = folder + QLatin1Char('/') + QFileInfo(program).fileName();
        if (!QFile::copy(program, copy) || ::chmod(QFile::encodeName(copy).constData(), 0755) != 0)
            return {};
        return mayOpen(account, QFile::encodeName(copy), X_OK) == 1 ? copy : QString();
    }

private:
    // The accounts of test processes that have ended, and of this one where
    // it has no set yet: its pid was another test's before.
    static void removeLeftovers()
    {
        static const QRegularExpression ownName(QStringLiteral("^kv([0-9]+)[a-z]+$"));
        auto left = [](const char* name) {
            const QRegularExpressionMatch m = ownName.match(QString::fromLocal8Bit(name));
            if (!m.hasMatch())
                return false;
            const pid_t pid = pid_t(m.captured(1).toLongLong());
            if (pid == ::getpid())
                return s_sets == 0;
            return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
        };
        QStringList users, groups;
        ::setpwent();
        while (const passwd* p = ::getpwent())
            if (left(p->pw_name) && qstrcmp(p->pw_gecos, kComment) == 0)
                users.append(QString::fromLocal8Bit(p->pw_name));
        ::endpwent();
        for (const QString& name : std::as_const(users))
            run(QStringLiteral("userdel"), {name});
        ::setgrent();
        while (const struct group* g = ::getgrent())
            if (left(g->gr_name))
                groups.append(QString::fromLocal8Bit(g->gr_name));
        ::endgrent();
        for (const QString& name : std::as_const(groups))
            run(QStringLiteral("groupdel"), {name});
    }

    static QString tool(const QString& name)
    {
        QString path = QStandardPaths::findExecutable(name);
        if (path.isEmpty())
            path =
                QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        return path;
    }
    static int run(const QString& name, const QStringList& args)
    {
        QProcess p;
        p.start(tool(name), args);
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
            return -1;
        return p.exitCode();
    }

    static inline int s_sets = 0; // of this process, alive now

    QString m_prefix;
    QStringList m_users;
    QStringList m_groups;
};
