#pragma once
// The file that a document's name led to when the program last read or
// wrote it. Save writes only over that file: another file, a new link or
// anything but a regular file at the name gets nothing without the user's
// word.

#include <sys/stat.h>
#include <sys/types.h>

struct FileIdentity {
    bool known = false; // false: nothing read or written yet
    dev_t device = 0;
    ino_t inode = 0;
    bool throughLink = false; // the name was a symbolic link to the file

    // The identity of the open file info, reached through a link or not.
    static FileIdentity of(const struct stat& info, bool throughLink)
    {
        return FileIdentity{true, info.st_dev, info.st_ino, throughLink};
    }
    bool isFile(const struct stat& info) const
    {
        return known && info.st_dev == device && info.st_ino == inode;
    }
};
