#pragma once
// A file system of one test's own, mounted inside a folder of the test and
// unmounted with it, also when the test fails: an overlay, as a container's
// image layer is, an ext4 volume with 128-byte inodes, which keep no birth
// time, or a FUSE view of a folder that keeps what it knows of each file for
// a minute, as an NFS client keeps attributes. Mounting needs root; where it
// cannot be done, why() says why and the test skips.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

class ScratchMount {
public:
    enum class Kind {
        Overlay,          // path() merges the lower layer, filled by the caller, with an empty upper one
        Ext4WithoutBirth, // path() is an ext4 volume made with 128-byte inodes
        CachingView       // path() shows source() through bindfs, its attributes cached
    };

    // Mounts in folder, which must be empty. For an overlay, fill puts the
    // lower layer's files into the folder that it is given before the mount.
    ScratchMount(Kind kind, const QString& folder, const std::function<void(const QString& lower)>& fill = {})
        : m_folder(folder)
    {
        if (::geteuid() != 0) {
            m_why = QStringLiteral("only root may mount a file system");
            return;
        }
        if (kind == Kind::Overlay) {
            // Both layers in a tmpfs of their own, as an upper layer may not
            // be an overlay itself.
            if (!mountTmpfs(folder + QStringLiteral("/layers")))
                return;
            const QString lower = folder + QStringLiteral("/layers/lower");
            for (const char* layer : {"lower", "upper", "work"})
                QDir().mkpath(folder + QStringLiteral("/layers/") + QLatin1String(layer));
            if (fill)
                fill(lower);
            const QByteArray options = "lowerdir=" + QFile::encodeName(lower)
                + ",upperdir=" + QFile::encodeName(folder + QStringLiteral("/layers/upper"))
                + ",workdir=" + QFile::encodeName(folder + QStringLiteral("/layers/work"));
            mountAt(QStringLiteral("overlay"), "overlay", options);
        } else if (kind == Kind::CachingView) {
            mountView();
        } else {
            makeExt4();
        }
    }
    ~ScratchMount()
    {
        for (auto it = m_mounted.rbegin(); it != m_mounted.rend(); ++it)
            ::umount2(QFile::encodeName(*it).constData(), MNT_DETACH);
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    // Empty where the file system is mounted at path().
    QString why() const { return m_why; }
    QString path() const { return m_folder + QStringLiteral("/mounted"); }
    // The folder that a CachingView shows: a write here is another client's.
    QString source() const { return m_folder + QStringLiteral("/source"); }

private:
    bool mountTmpfs(const QString& at)
    {
        QDir().mkpath(at);
        if (::mount("tmpfs", QFile::encodeName(at).constData(), "tmpfs", 0, "size=16m") != 0) {
            m_why = QStringLiteral("a tmpfs cannot be mounted here: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        m_mounted.push_back(at);
        return true;
    }

    void mountAt(const QString& what, const char* type, const QByteArray& options)
    {
        QDir().mkpath(path());
        if (::mount(type, QFile::encodeName(path()).constData(), type, 0, options.constData()) != 0) {
            m_why = QStringLiteral("no %1 can be mounted here: %2")
                        .arg(what, QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted.push_back(path());
    }

    // An image in a tmpfs, as its folder may be on a file system that takes
    // no loop device; mount's loop option frees the device with the mount.
    void makeExt4()
    {
        if (!mountTmpfs(m_folder + QStringLiteral("/image")))
            return;
        const QString image = m_folder + QStringLiteral("/image/ext4.img");
        const QString mkfs = QStandardPaths::findExecutable(
            QStringLiteral("mkfs.ext4"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        if (mkfs.isEmpty()) {
            m_why = QStringLiteral("no mkfs.ext4 here (Debian package e2fsprogs)");
            return;
        }
        QProcess make;
        make.start(mkfs,
                   {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-I"), QStringLiteral("128"),
                    image, QStringLiteral("8M")});
        if (!make.waitForFinished(60000) || make.exitCode() != 0) {
            m_why =
                QStringLiteral("mkfs.ext4 failed: ") + QString::fromLocal8Bit(make.readAllStandardError());
            return;
        }
        QDir().mkpath(path());
        QProcess mount;
        mount.start(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, path()});
        if (!mount.waitForFinished(60000) || mount.exitCode() != 0) {
            m_why = QStringLiteral("no loop device can be mounted here: ")
                + QString::fromLocal8Bit(mount.readAllStandardError()).trimmed();
            return;
        }
        m_mounted.push_back(path());
    }

    void mountView()
    {
        const QString bindfs = QStandardPaths::findExecutable(QStringLiteral("bindfs"));
        if (bindfs.isEmpty()) {
            m_why = QStringLiteral("no bindfs here (Debian package bindfs)");
            return;
        }
        QDir().mkpath(source());
        QDir().mkpath(path());
        QProcess mount;
        mount.start(
            bindfs,
            {QStringLiteral("-o"), QStringLiteral("attr_timeout=60,entry_timeout=60"), source(), path()});
        if (!mount.waitForFinished(60000) || mount.exitCode() != 0) {
            m_why = QStringLiteral("no FUSE file system can be mounted here: ")
                + QString::fromLocal8Bit(mount.readAllStandardError()).trimmed();
            return;
        }
        m_mounted.push_back(path());
    }

    QString m_folder;
    QString m_why;
    std::vector<QString> m_mounted; // unmounted in reverse order
};
