#pragma once
// A name in an open folder, and where a name leads. The path of a folder is
// walked once, by the kernel, so that its own guards against links that
// others planted apply; every later step looks at the name inside that open
// folder, whatever is done to the path meanwhile. A link at the name is
// followed only where it is the user's own, and then the kernel walks the
// folders that its text names (".." after a linked folder leads where the
// kernel says, not where the letters do).

#include "FileDescriptor.h"
#include "FileIdentity.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <sys/stat.h>

// A step that the system refused, by its errno.
struct SystemFailure {
    int error;
};

class FilePlace {
public:
    FilePlace() = default;
    // The folder of path, opened, and path's last part; SystemFailure where
    // the folder cannot be opened, or EISDIR where path names a folder.
    static FilePlace ofPath(const QString& path);

    int folder() const { return m_folder ? m_folder->get() : -1; }
    const QByteArray& name() const { return m_name; }
    // Another name in the same folder.
    FilePlace withName(const QByteArray& name) const;
    // What the text of a link in this folder names: the folders in it are
    // walked by the kernel from this folder; the last part is the name.
    // SystemFailure where those folders cannot be opened, EISDIR where the
    // text names a folder.
    FilePlace linkedTo(const QByteArray& text) const;

    NodeIdentity folderIdentity() const { return NodeIdentity::ofOpen(folder()); }
    // The folder for the user: as the path gave it, or past a link as the
    // kernel knows it.
    QString shownFolder() const { return m_shownFolder; }
    // The place for the user, in the same way.
    QString shown() const;
    // A path to the name through the open folder, for the calls that take no
    // folder (extended attributes, linkat from /proc).
    QByteArray handlePath() const;
    // Syncs the folder, so that a name given or changed in it lasts through a
    // power cut; false with errno set where that fails. A folder that the
    // user may not read is held only as a handle, which cannot be synced.
    bool syncFolder() const;

private:
    std::shared_ptr<const FileDescriptor> m_folder;
    bool m_readable = false; // opened for reading, not only as a handle
    QString m_shownFolder;
    QByteArray m_name;
};

// Where a name leads, each link of the user's own followed.
struct NameEnd {
    enum class Kind {
        Thing,        // something that is not a link is at place
        Nothing,      // nothing is at place, and no link led there
        OthersLink,   // place is a link of another user's, not followed
        LinkToNothing // place is a link of the user's own that leads to nothing
    };
    FilePlace place;
    Kind kind = Kind::Nothing;
    struct stat found {};     // what is at place, not followed; not for Nothing
    bool throughLink = false; // links at the name led to place
    NodeIdentity link;        // the link at the name itself, where there is one
};

// SystemFailure where a step cannot be taken, ELOOP after 40 links.
// readThrough: another user's link at the name that is followed all the
// same, the one that a window read its file through.
NameEnd followOwnLinks(const FilePlace& name, const NodeIdentity& readThrough = {});
// Every link followed, whoever made it: a name that the user chose to read.
NameEnd followEveryLink(const FilePlace& name);

// Where the link at place leads, for the user: the place that its text
// names, or the text itself where that cannot be found; toNothing where
// nothing is there.
QString whereLinkLeads(const FilePlace& link, bool& toNothing);
