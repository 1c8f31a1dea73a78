#pragma once
// Whole-file reading with a size cap. Writing has one path for every file,
// writeWholeFile in the platform layer, where the plot's pictures reach it too.

#include "FileWriting.h"

#include <QByteArray>
#include <QString>
#include <string>

// A file that was read but is truncated, holds values the program cannot take,
// or is not of the expected kind.
class DamagedFileError : public FileError {
public:
    using FileError::FileError;
};

// The whole file; FileError when it cannot be opened or read, is not a
// regular file ("... could not be opened: not a document."), or is larger
// than maxBytes. Never waits: a FIFO, a folder or a device is refused
// without being read. A link at path is followed whoever made it, as the
// user chose to open that name; but where again names the file that a window
// read or last wrote at path (Revert), only the user's own links are
// followed, and the one that the window read through, as Save does, and
// only in the folder that the window knew.
// identity, where given, takes the identity of the file read, as it was
// before its bytes were read.
QByteArray readWholeFile(const QString& path, qint64 maxBytes, FileIdentity* identity = nullptr,
                         const FileIdentity* again = nullptr);
