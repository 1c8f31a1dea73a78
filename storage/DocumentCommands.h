#pragma once
// The document commands of a game window: Save, Save As, Save a Copy and
// Revert, and the question that guards closing a changed game. They work on
// the game and on the little they need of its window; every question and
// file dialog goes through UiServices, every write through the one write
// path of FileWriting.h.

#include <QString>
#include <functional>

class GameCore;
class QWidget;

// What the commands need of a game window.
struct DocumentWindow {
    GameCore& game;
    // Carries the clean title and is the parent of the dialogs.
    QWidget* window = nullptr;
    // The notes window. After a save it takes the title "Notes for <title>";
    // after Revert a visible one is closed, deleted and opened anew with the
    // reverted notes, a hidden one is just closed and deleted. Each does
    // nothing when the game has no notes window; either may be left empty.
    std::function<void(const QString& notesTitle)> retitleNotes;
    std::function<void()> replaceNotes;
};

enum class SaveKind { Save, SaveAs, SaveCopy };

// The name the save dialog proposes: the title with ".kvg" for a game without
// a file (and for Save), else the file's name without ".kvg" plus " copy.kvg".
// "/" and control characters are replaced, so the dialog cannot take the name
// for a folder.
QString ProposedSaveName(SaveKind kind, const QString& title, const QString& gameFile);

// True when the game was written; false when the dialog was cancelled or the
// write failed (then reported, and the game keeps its file, title and mark).
// A game whose file cannot be written saves as Save As does. Where its name
// no longer leads to the file that the game read or last wrote, or that file
// was changed since, nothing is written: a box says so and offers Save As.
bool FileSaveByMenu(const DocumentWindow& doc);
// The previous file, when there is one, joins the end of the recent list.
bool FileSaveAsByMenu(const DocumentWindow& doc);
// Writes only: file, title, changed mark and recent list stay as they are.
bool FileSaveCopyByMenu(const DocumentWindow& doc);
// True after "Revert" and after "Cancel"; false without a file or after a
// failure, which is reported.
bool FileRevertByMenu(const DocumentWindow& doc);

// The save-changes question: true keeps the window open (Cancel, a cancelled
// or failed save), false lets it close.
bool AskSaveChanges(const DocumentWindow& doc);
