#pragma once
// The one write path for every file the program writes: documents, the
// preferences, exported results and plot pictures. The old file stays whole
// until the new one is complete, and a failed write is raised, never passed
// over as success.

#include "Errors.h"
#include "FileIdentity.h"

#include <QByteArray>
#include <QString>

// A file that could not be read or written, or one whose contents are not
// what they should be. The message is for the user.
class FileError : public ReportableError {
public:
    using ReportableError::ReportableError;

    // "The file "<path>" could not be written: <reason>"
    static FileError notWritten(const QString& path, const QString& reason);
    // The same, for a write in place whose old contents could not be put
    // back: the file on disk is now damaged.
    static FileError damaged(const QString& path, const QString& reason);

    // Where the failed write changed the old file itself and left it at
    // the name (put back whole, with new times, or damaged): its identity
    // now, which a window that read it compares with from now on, so that
    // its next Save does not take the program's own steps for another
    // program's. Unknown where the write left the old file untouched.
    const FileIdentity& fileNow() const { return m_fileNow; }
    void setFileNow(const FileIdentity& identity) { m_fileNow = identity; }

private:
    FileIdentity m_fileNow;
};

// A write that is done, though a step after it failed (the old version
// could not be removed, the folder could not be synced): the new file is at
// the name. The message says what is left where.
class FileWrittenNotice : public FileError {
public:
    FileWrittenNotice(const QString& message, const FileIdentity& written)
        : FileError(message), m_written(written)
    {}
    // The identity of the file written.
    const FileIdentity& written() const { return m_written; }

private:
    FileIdentity m_written;
};

// A write past a file-size limit (ulimit -f) raises SIGXFSZ, which by
// default ends the process and every window's unsaved work with it. The
// program's start calls this first, so such a write fails with EFBIG instead
// and is reported like a full disk.
void ignoreFileSizeSignal();

// Replaces path by data; FileError naming the file and the reason on any
// failure, with the old file left as it was. A link at path is followed to
// the file it leads to only where it is the user's own and leads to
// something; any other link is replaced itself, so the file is never written
// where someone else's link points. A save never changes who may open the
// file: its owner, group, mode and ACL stay, and so do its other names; only
// a regular file passes them on. Where a new file cannot take all of that
// (another owner, a group the user is not in, other hard links, a folder that
// takes no new file), the old file is written in place, its old bytes kept
// until the new ones are on the disk and put back if any step fails;
// FileError::damaged where even that fails. The identity of the file
// written; FileWrittenNotice where it was written but left something behind.
FileIdentity writeWholeFile(const QString& path, const QByteArray& data);

// What keeps Save from writing at path, against the file that the
// document's window read or last wrote there.
struct SaveObstacle {
    enum class Kind {
        None,        // the name still leads to that file, unchanged, or to nothing at all
        Changed,     // the same file, written by someone else since
        Taken,       // something else is at the name now
        OtherFolder, // the folder of the name is another one now
    };
    Kind kind = Kind::None;
    // Taken: what the name is now, for the user ("another file", "a named
    // pipe (FIFO)", "a symbolic link to ..."); OtherFolder: the folder.
    QString what;
};

// FileError when the name cannot be looked at.
SaveObstacle saveObstacle(const QString& path, const FileIdentity& was);

// Save: writes data only over the file was, as writeWholeFile does, or as a
// new regular file at path itself where nothing is there, never through a
// link, with no wider access than was had. FileError, with nothing written,
// where saveObstacle finds one.
FileIdentity writeOverFile(const QString& path, const QByteArray& data, const FileIdentity& was);

// After a write of the game at another name than path, its own name, which
// its window knew as was: where path now leads to the very file that the
// write left, as Save finds it (the write was at a hard link or through a
// link of the user's own), the identity that the window keeps from now on;
// else was. written: the identity of the file written, or, where done is
// false, of the file as a failed write left it, which counts only where it
// holds again the bytes that the window knew.
FileIdentity ownFileAfterWrite(const QString& path, const FileIdentity& was, const FileIdentity& written,
                               bool done);

// Runs write, a call of writeWholeFile or writeOverFile, and returns the
// identity of the file written. A write that is done but left something
// behind counts as done: its notice is shown as a file error is.
template <class Write>
FileIdentity noticingLeftovers(Write&& write)
{
    try {
        return write();
    } catch (const FileWrittenNotice& notice) {
        reportInternalError(QString::fromLatin1(kUnhandledLabel), std::current_exception());
        return notice.written();
    }
}
