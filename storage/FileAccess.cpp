/*
 * Reads a whole game file under a size cap and turns every failure into a FileError or
 * DamagedFileError whose message names the file. openAt resolves the name in three steps: it finds
 * the name's folder, for Revert compares that folder with the one recorded earlier, and follows
 * links as the caller allows before opening the target read-only. readWholeFile then checks the
 * size, records the file's identity from the open handle before reading, reads the bytes, and adds
 * their digest.
 */
#include "FileAccess.h"

#include "FileDescriptor.h"
#include "FilePlace.h"

#include <QDir>

namespace {

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

FileError notOpened(const QString& path, const QString& reason)
{
    return FileError(QStringLiteral("The file \"%1\" could not be opened: %2").arg(shown(path), reason));
}

FileError notRead(const QString& path, int error)
{
    return FileError(
        QStringLiteral("The file \"%1\" could not be read: %2").arg(shown(path), systemErrorText(error)));
}

DamagedFileError tooLarge(const QString& path)
{
    return DamagedFileError(QStringLiteral("The file \"%1\" is too large.").arg(shown(path)));
}

// The file that path leads to, opened for reading: see readWholeFile.
struct OpenedFile {
    RegularFile file;
    NodeIdentity folder; // of the name
    // Set when the name was reached through links. link then identifies the link that was
    // followed.
    bool throughLink = false;
    NodeIdentity link;
};

// A non-null again means Revert. The folder must match again->folder, and only the user's own
// links and again->link are followed.
OpenedFile openAt(const QString& path, const FileIdentity* again)
{
    try {
        const FilePlace name = FilePlace::ofPath(path);
        const NodeIdentity folder = name.folderIdentity();
        // The reason shown is whatever errno holds after the folder lookup.
        if (!folder.known)
            throw notOpened(path, systemErrorText(errno));
        // Revert reads only in the folder that the window read or wrote in,
        // as Save writes only there: the next Save would adopt another.
        if (again && again->folder.known && !again->folder.isSame(folder))
            throw notOpened(
                path,
                QStringLiteral("its folder \"%1\" is now another folder.").arg(shown(name.shownFolder())));
        // Without again, every link is followed whoever made it.
        const NameEnd end = again ? followOwnLinks(name, again->link) : followEveryLink(name);
        switch (end.kind) {
        case NameEnd::Kind::OthersLink:
            if (end.throughLink) // the user's own links led to it
                throw notOpened(path,
                                QStringLiteral("it leads to \"%1\", a symbolic link that another user made.")
                                    .arg(shown(end.place.shown())));
            throw notOpened(path, QStringLiteral("it is a symbolic link that another user made."));
        // A missing name and a dangling link are both reported as file not found.
        case NameEnd::Kind::Nothing:
        case NameEnd::Kind::LinkToNothing:
            throw notOpened(path, systemErrorText(ENOENT));
        case NameEnd::Kind::Thing:
            break;
        }
        // The file is opened by name inside the folder where resolution ended. An open that fails
        // does not throw here: readWholeFile checks isOpen.
        return {RegularFile(end.place.folder(), end.place.name(), O_RDONLY), folder, end.throughLink,
                end.link};
    } catch (const SystemFailure& failure) {
        // System failures raised while resolving the name become "could not be opened" messages
        // with the system's text.
        throw notOpened(path, systemErrorText(failure.error));
    }
}

} // namespace

QByteArray readWholeFile(const QString& path, qint64 maxBytes, FileIdentity* identity,
                         const FileIdentity* again)
{
    const OpenedFile opened = openAt(path, again);
    const RegularFile& file = opened.file;
    if (!file.isOpen())
        throw notOpened(path, file.failure());
    // The size is checked before any byte is read, so a huge file is refused without being read.
    if (file.info().st_size > maxBytes)
        throw tooLarge(path);
    // Before the bytes: a write while they are read shows as a change.
    if (identity) {
        *identity = FileIdentity::ofOpen(file.handle());
        // The identity comes from the open handle, not from the name, so it describes exactly the
        // file being read.
        if (!identity->known())
            throw notRead(path, errno);
        identity->folder = opened.folder;
        identity->throughLink = opened.throughLink;
        // When no link was followed, link is cleared, so a stale link from an earlier identity
        // cannot remain.
        identity->link = opened.throughLink ? opened.link : NodeIdentity{};
    }
    QByteArray data;
    // A non-zero return is a system error code.
    if (const int error = file.readToEnd(data, maxBytes))
        throw notRead(path, error);
    // The file can grow between the stat and the read, so the cap is checked again on the bytes
    // actually read.
    if (data.size() > maxBytes)
        throw tooLarge(path);
    // The digest covers exactly the bytes returned, so a later comparison detects content changes.
    if (identity)
        identity->digest = FileIdentity::digestOf(data);
    return data;
}
