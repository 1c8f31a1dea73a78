#pragma once
// The file that a document's name led to when the program last read or
// wrote it, and the folder that the name is in. Save writes only over that
// file as it was then: another file, the same file changed by someone else, a
// new link, another folder or anything but a regular file at the name gets
// nothing without the user's word.

#include <QByteArray>

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>

// A file or folder as the file system tells it apart from every other one.
struct NodeIdentity {
    bool known = false; // false: nothing read or written yet, or not to be asked
    dev_t device = 0;
    ino_t inode = 0;
    // Where the file system keeps it. ext4 gives a removed file's inode
    // number to the next new file at once, so a program that removes the
    // document and makes its own at the name (git checkout) leaves the
    // same device and inode: only the birth tells the two apart. Not kept
    // on an overlay, whose copy of a lower file into the upper layer (made by
    // the first write, the program's own too) is born anew.
    bool bornKnown = false;
    statx_timestamp born{};

    bool isSame(const NodeIdentity& now) const
    {
        const bool sameBirth = !bornKnown || !now.bornKnown
            || (born.tv_sec == now.born.tv_sec && born.tv_nsec == now.born.tv_nsec);
        return known && now.known && now.device == device && now.inode == inode && sameBirth;
    }

    // The identity of an open file or folder (a handle of O_PATH too).
    // Unknown, with errno set, where it cannot be asked.
    static NodeIdentity ofOpen(int handle);
};

struct FileIdentity {
    NodeIdentity file;
    // The folder that the name is in (where the name was a link, the link's).
    NodeIdentity folder;
    bool throughLink = false; // the name was a link to the file
    // The link at the name, where it was one: another user's link that a
    // window read its file through is followed again by its Save and Revert,
    // but no other of theirs.
    NodeIdentity link;

    // What every write changes. A rename changes the change time too, and so
    // does an overlay's copy-up.
    quint64 size = 0;
    statx_timestamp modified{};
    statx_timestamp changed{};
    // Of the bytes that the window read or wrote (digestOf): where times are
    // kept in whole seconds (ext3, ext4 with 128-byte inodes) or set once per
    // tick of the clock, another program's write of the same size right
    // after the window's own leaves size and times as they were. Empty where
    // not known, as of a file left damaged: then nothing is compared.
    QByteArray digest;

    // Who could open the file: a document made again at its name, after
    // someone removed it, gets no more than this.
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    QByteArray acl; // the access ACL as the file system stores it; empty for none

    bool known() const { return file.known; }
    // now is the same file.
    bool isFile(const FileIdentity& now) const { return file.isSame(now.file); }
    // now is the same file and nothing has written it since.
    bool isUnchanged(const FileIdentity& now) const
    {
        return hasSameBytes(now) && sameTime(changed, now.changed);
    }
    // now is the same file with the same size and modification time: what
    // the program's own rename or copy-up leaves of it.
    bool hasSameBytes(const FileIdentity& now) const
    {
        return isFile(now) && now.size == size && sameTime(modified, now.modified);
    }

    static QByteArray digestOf(const QByteArray& bytes);

    // The identity of the open file, its access included; unknown, with
    // errno set, where any of it cannot be asked. folder and throughLink are
    // left for the caller.
    static FileIdentity ofOpen(int handle);
    // Of what is at name in the open folder, not followed; its ACL is not
    // read.
    static FileIdentity at(int folder, const QByteArray& name);

private:
    static bool sameTime(const statx_timestamp& a, const statx_timestamp& b)
    {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    }
};

// The extended attribute that holds a file's access ACL.
inline constexpr char kAccessAcl[] = "system.posix_acl_access";

// A file's access ACL as the file system stores it: empty when it has none
// (or the file system knows none); nullopt, with errno set, when it cannot be
// read. Of an open file, or of what is at path itself, not followed.
std::optional<QByteArray> accessAclOf(int handle);
std::optional<QByteArray> accessAclAt(const QByteArray& path);
