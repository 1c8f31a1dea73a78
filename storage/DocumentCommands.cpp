#include "DocumentCommands.h"

#include "FileTypes.h"
#include "FileWriting.h"
#include "GameCore.h"
#include "GameDocument.h"
#include "Globals.h"
#include "RecentDocuments.h"
#include "UiServices.h"
#include "WindowNotes.h"
#include "WindowRegistry.h"

#include <QDir>

namespace {

QString documentTitle(const DocumentWindow& doc) { return cleanTitle(checkedPtr(doc.window)); }

// The chosen path, absolute and cleaned, or empty when cancelled.
QString askSavePath(const DocumentWindow& doc, SaveKind kind)
{
    const FileType& type = FileTypes::ApplicationKelvane();
    UiServices::FileRequest request;
    request.title = kind == SaveKind::Save ? QStringLiteral("Save")
        : kind == SaveKind::SaveAs         ? QStringLiteral("Save As")
                                           : QStringLiteral("Save a Copy");
    request.nameFilter = type.dialogFilter();
    request.defaultSuffix = type.defaultSuffix();
    request.suggestedName = ProposedSaveName(kind, documentTitle(doc), doc.game.GameFile);
    request.parent = doc.window;
    const QString chosen = UiServices::instance().saveFileName(request);
    return chosen.isEmpty() ? QString() : RecentDocuments::normalized(chosen);
}

// After a write of the game at path that left written (done) or changed the
// file as written then failed: where that is the game's own file, at its
// name or at another (a hard link, the user's own link), the game keeps it,
// so that its next Save does not take the program's own steps for another
// program's.
void followOwnFile(GameCore& game, const QString& path, const FileIdentity& written, bool done)
{
    if (game.GameFile.isEmpty() || !written.known())
        return;
    game.GameFileIdentity = RecentDocuments::samePath(path, game.GameFile)
        ? written
        : ownFileAfterWrite(game.GameFile, game.GameFileIdentity, written, done);
}

// The identity of the file that write (a write of the game at path) wrote.
// A write that is done but left something behind counts as done. A write
// that failed after it changed the game's own file (put back whole, or
// damaged) leaves the game that file's identity.
template <class Write>
FileIdentity written(GameCore& game, const QString& path, Write&& write)
{
    try {
        return noticingLeftovers(write);
    } catch (const FileError& failure) {
        followOwnFile(game, path, failure.fileNow(), false);
        throw;
    }
}

// After a save under path: the window takes the file's name and is unchanged.
void takeFile(const DocumentWindow& doc, const QString& path, const FileIdentity& written)
{
    doc.game.GameFile = path;
    doc.game.GameFileIdentity = written;
    const QString title = Globals::DocumentName(path);
    setCleanTitle(checkedPtr(doc.window), title);
    doc.game.SetDirtyFlag(false);
    if (doc.retitleNotes)
        doc.retitleNotes(WindowNotes::TitleFor(title));
}

bool saveAs(const DocumentWindow& doc)
{
    const QString path = askSavePath(doc, SaveKind::SaveAs);
    if (path.isEmpty())
        return false;
    if (!doc.game.GameFile.isEmpty())
        RecentDocuments::instance().append(doc.game.GameFile);
    takeFile(doc, path, written(doc.game, path, [&] { return FileSaveGame(doc.game, path); }));
    return true;
}

// The first sentence of the box that refuses Save.
QString obstacleText(const QString& file, const SaveObstacle& obstacle)
{
    const QString shown = QDir::toNativeSeparators(file);
    switch (obstacle.kind) {
    case SaveObstacle::Kind::Changed:
        return QStringLiteral(
                   "\"%1\" was changed by another program since this game was opened or last saved.")
            .arg(shown);
    case SaveObstacle::Kind::OtherFolder:
        return QStringLiteral("\"%1\" is no longer the file that this game was opened from or last saved to: "
                              "its folder \"%2\" is now another folder.")
            .arg(shown, QDir::toNativeSeparators(obstacle.what));
    default:
        return QStringLiteral("\"%1\" is no longer the file that this game was opened from or last saved to: "
                              "it is now %2.")
            .arg(shown, obstacle.what);
    }
}

// Whatever else is at the document's name now (another program's file, a
// link, a FIFO, the file as another program changed it, another folder)
// gets nothing: the box says what is there, and Save As can keep the game
// elsewhere.
bool offerSaveAs(const DocumentWindow& doc, const SaveObstacle& obstacle)
{
    UiServices::Question q;
    q.title = QStringLiteral("Save");
    q.message = obstacleText(doc.game.GameFile, obstacle);
    q.explanation = QStringLiteral("Nothing was written. Save As keeps the game in a file that you choose.");
    q.buttons = {QStringLiteral("Save As..."), QStringLiteral("Cancel")};
    q.defaultIndex = 0;
    q.cancelIndex = 1;
    q.icon = UiServices::Icon::Warning;
    q.parent = doc.window;
    return UiServices::instance().ask(q) == 0 && saveAs(doc);
}

// Raises what the write raises; the callers report it under their labels.
bool save(const DocumentWindow& doc)
{
    GameCore& game = doc.game;
    if (game.GameFile.isEmpty()) {
        const QString path = askSavePath(doc, SaveKind::Save);
        if (path.isEmpty())
            return false;
        // The game takes the file only once it holds the document.
        takeFile(doc, path, written(game, path, [&] { return FileSaveGame(game, path); }));
        return true;
    }
    const SaveObstacle obstacle = saveObstacle(game.GameFile, game.GameFileIdentity);
    if (obstacle.kind != SaveObstacle::Kind::None)
        return offerSaveAs(doc, obstacle);
    // A document that cannot be written is saved elsewhere, so its edits
    // are never lost.
    if (!game.GameFileWriteable())
        return saveAs(doc);
    takeFile(doc, game.GameFile, written(game, game.GameFile, [&] { return FileSaveGameAgain(game); }));
    return true;
}

bool saveCopy(const DocumentWindow& doc)
{
    const QString path = askSavePath(doc, SaveKind::SaveCopy);
    if (path.isEmpty())
        return false;
    const FileIdentity copy = written(doc.game, path, [&] { return FileSaveGame(doc.game, path); });
    // A copy over the game's own file is the file that its window last wrote.
    followOwnFile(doc.game, path, copy, true);
    return true;
}

// The menu commands report a failure as anything else that reaches the
// application unhandled would be reported.
bool reportingFailure(const DocumentWindow& doc, bool (*command)(const DocumentWindow&))
{
    return guardedValue(QString::fromLatin1(kUnhandledLabel), false, [&] { return command(doc); });
}

} // namespace

QString ProposedSaveName(SaveKind kind, const QString& title, const QString& gameFile)
{
    QString base;
    if (kind == SaveKind::Save || gameFile.isEmpty())
        base = title;
    else
        base = Globals::DocumentName(gameFile) + QStringLiteral(" copy");
    return Globals::SuggestedFileName(base, FileTypes::ApplicationKelvane().Extensions);
}

bool FileSaveByMenu(const DocumentWindow& doc) { return reportingFailure(doc, save); }
bool FileSaveAsByMenu(const DocumentWindow& doc) { return reportingFailure(doc, saveAs); }
bool FileSaveCopyByMenu(const DocumentWindow& doc) { return reportingFailure(doc, saveCopy); }

bool FileRevertByMenu(const DocumentWindow& doc)
{
    if (doc.game.GameFile.isEmpty())
        return false;
    return guardedValue(QStringLiteral("WindowGame.FileRevertByMenu"), false, [&] {
        UiServices::Question q;
        q.title = QStringLiteral("Revert to Saved Version");
        q.message =
            Globals::MakeStr(QStringLiteral("Do you want to discard changes to %1?"), {documentTitle(doc)});
        q.buttons = {QStringLiteral("Revert"), QStringLiteral("Cancel")};
        q.defaultIndex = 0;
        q.cancelIndex = 1;
        q.icon = UiServices::Icon::Warning;
        q.parent = doc.window;
        if (UiServices::instance().ask(q) != 0)
            return true;
        // The document's own name: no link of another user's that the
        // window did not read through, so the next Save cannot follow it.
        const FileIdentity read = doc.game.GameFileIdentity;
        FileReadGame(doc.game, doc.game.GameFile, &read);
        doc.game.SetDirtyFlag(false);
        if (doc.replaceNotes)
            doc.replaceNotes();
        return true;
    });
}

bool AskSaveChanges(const DocumentWindow& doc)
{
    return guardedValue(QStringLiteral("WindowGame.AskSaveChanges"), true, [&] {
        UiServices::Question q;
        q.title = QStringLiteral("Save Changes");
        q.message = Globals::MakeStr(QStringLiteral("Do you want to save changes to %1 before closing?"),
                                     {documentTitle(doc)});
        q.explanation = QStringLiteral("If you don\u2019t save, your changes will be lost.");
        q.buttons = {QStringLiteral("Save"), QStringLiteral("Cancel"), QStringLiteral("&Don\u2019t Save")};
        q.defaultIndex = 0;
        q.cancelIndex = 1;
        q.icon = UiServices::Icon::Warning;
        q.parent = doc.window;
        switch (UiServices::instance().ask(q)) {
        case 0:
            return !save(doc);
        case 2:
            return false;
        default:
            return true;
        }
    });
}
