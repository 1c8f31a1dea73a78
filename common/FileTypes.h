#pragma once
// The three kinds of file the program opens or writes. The Mac type and
// creator codes are kept as data; nothing is stamped on files here. Dialogs
// filter by extension.

#include <QString>

struct FileType {
    QString Name;        // "application/kelvane"
    QString Extensions;  // ".kvg", with its point
    QString MacType;     // "kvkv"
    QString MacCreator;  // "kvnA"
    QString Description; // shown in file dialogs: "Kelvane game"

    // "Kelvane game (*.kvg)"
    QString dialogFilter() const;
    // "kvg": appended to a chosen name that lacks it
    QString defaultSuffix() const;
};

namespace FileTypes {

const FileType& ApplicationKelvane();
const FileType& ApplicationText();
const FileType& ApplicationPng();

// The types are constant data; kept for the start-up order, idempotent.
void _Initialize();

} // namespace FileTypes
