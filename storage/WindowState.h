#pragma once
// The window state record: a dictionary record of ten window properties,
// stored in the preferences under a document's absolute path. Position and
// size are those of the window's content area, in screen pixels.

#include "BDictionary.h"

#include <QByteArray>
#include <QString>
#include <optional>

struct WindowState {
    BColor BackColor{255, 255, 255};
    bool FullScreen = false;
    bool HasBackColor = false;
    int32_t Height = 0;
    int32_t Left = 0;
    bool MenuBarVisible = true;
    QString Title;
    int32_t Top = 0;
    bool Visible = true;
    int32_t Width = 0;
};

// What a record holds: a key that is missing, or stored with a value of
// another kind, stays empty.
struct WindowStateRecord {
    std::optional<BColor> BackColor;
    std::optional<bool> FullScreen;
    std::optional<bool> HasBackColor;
    std::optional<int32_t> Height;
    std::optional<int32_t> Left;
    std::optional<bool> MenuBarVisible;
    std::optional<QString> Title;
    std::optional<int32_t> Top;
    std::optional<bool> Visible;
    std::optional<int32_t> Width;
};

QByteArray encodeWindowState(const WindowState& state);
// No value for bytes that hold no dictionary, a damaged record or one without
// keys.
std::optional<WindowStateRecord> decodeWindowState(const QByteArray& record);
