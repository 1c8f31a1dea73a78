#pragma once
// The file that a document's name led to when the program last read or
// wrote it. Save writes only over that file: another file, a new link or
// anything but a regular file at the name gets nothing without the user's
// word.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>

struct FileIdentity {
    bool known = false; // false: nothing read or written yet
    dev_t device = 0;
    ino_t inode = 0;
    // Where the file system keeps it. ext4 gives a removed file's inode
    // number to the next new file at once, so a program that removes the
    // document and makes its own at the name (git checkout) leaves the
    // same device and inode: only the birth tells the two apart.
    bool bornKnown = false;
    statx_timestamp born{};
    bool throughLink = false; // the name was a symbolic link to the file

    // The identity of the open file handle; unknown, with errno set, where
    // it cannot be asked.
    static FileIdentity ofOpen(int handle, bool throughLink)
    {
        return asked(handle, "", AT_EMPTY_PATH, throughLink);
    }
    // The identity of what is at name itself, not followed.
    static FileIdentity at(const char* name) { return asked(AT_FDCWD, name, AT_SYMLINK_NOFOLLOW, false); }

    bool isFile(const FileIdentity& now) const
    {
        const bool sameBirth = !bornKnown || !now.bornKnown
            || (born.tv_sec == now.born.tv_sec && born.tv_nsec == now.born.tv_nsec);
        return known && now.known && now.device == device && now.inode == inode && sameBirth;
    }

private:
    static FileIdentity asked(int folder, const char* name, int flags, bool throughLink)
    {
        struct statx info {};
        if (::statx(folder, name, flags, STATX_INO | STATX_BTIME, &info) != 0)
            return FileIdentity{};
        FileIdentity identity;
        identity.known = true;
        identity.device = makedev(info.stx_dev_major, info.stx_dev_minor);
        identity.inode = info.stx_ino;
        identity.bornKnown = (info.stx_mask & STATX_BTIME) != 0;
        if (identity.bornKnown)
            identity.born = info.stx_btime;
        identity.throughLink = throughLink;
        return identity;
    }
};
