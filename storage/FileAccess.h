#pragma once
// Whole-file reading with a size cap and atomic writing. Every file the
// program writes goes through QSaveFile, so the old file stays whole until the
// new one is complete; a failure is raised, never passed over.

#include "Errors.h"

#include <QByteArray>
#include <QString>
#include <string>

// A file that could not be read or written, or one whose contents are not
// what they should be. The message is for the user.
class FileError : public ReportableError {
public:
    using ReportableError::ReportableError;
};

// A file that was read but is truncated, holds values the program cannot take,
// or is not of the expected kind.
class DamagedFileError : public FileError {
public:
    using FileError::FileError;
};

// The whole file; FileError when it cannot be opened or read, or is larger
// than maxBytes.
QByteArray readWholeFile(const QString& path, qint64 maxBytes);

// Replaces path by data atomically; FileError on any failure, with the old
// file left as it was.
void writeWholeFile(const QString& path, const QByteArray& data);
