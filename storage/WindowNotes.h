#pragma once
// The notes window of one game: a plain text area whose every change is
// copied into the game's notes and marks the game changed. The user only
// ever hides it; it closes for good when its game window closes it (which
// sets ParentClosing first) or when the application quits.

#include "Commands.h"

#include <QMainWindow>

class GameCore;
class QPlainTextEdit;

class WindowNotes : public QMainWindow, public CommandTarget {
    Q_OBJECT
    Q_PROPERTY(bool ParentClosing MEMBER ParentClosing)
public:
    // Size of the content area at creation, and its limits.
    static constexpr int DesignWidth = 600;
    static constexpr int DesignHeight = 400;
    static constexpr int MinSize = 64;
    static constexpr int MaxSize = 32000;

    // Hidden, untitled, with the shared menu bar, in the window registry.
    WindowNotes();
    // "Notes for <title>", the title of the notes of the game titled so.
    static QString TitleFor(const QString& gameTitle);
    ~WindowNotes() override;

    // The game whose notes this window edits; none until ShowNotes.
    GameCore* GameWindow = nullptr;
    // Set by the game window just before it closes this one.
    bool ParentClosing = false;

    QPlainTextEdit* TextNotes = nullptr;

    // Names the game, then shows its notes in the text area. Does not show
    // the window and does not mark the game changed.
    void ShowNotes(GameCore* game);

    void TextNotes_TextChange();
    bool FileClose();
    bool WindowShowNotes();

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void CreateControls();
    void AddMenuHandlers();

    bool m_loading = false;
};
