#pragma once
// The application object: start-up and quit, the application's menu
// commands (New, Open..., Open Recent, About, Quit), the opening of game
// windows and the recent-document list.

#include "Commands.h"
#include "RecentDocuments.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>

class WindowGame;

class App : public QObject, public CommandTarget {
    Q_OBJECT
public:
    // Creates the menu bar, becomes the application's command target and
    // registers the application's menu handlers.
    App();
    ~App() override;

    // The one application object, or nullptr before it exists.
    static App* instance();

    // Newest first; changed in place, never replaced.
    RecentDocuments RecentFiles;
    const int MaxRecentFiles = 8;

    // ---- Application events ------------------------------------------------
    bool Event_UnhandledException(std::exception_ptr error);
    void EnableMenuItems() override; // the application's enabling event
    void Event_NewDocument();
    void Event_OpenDocument(const QString& file);
    void Event_Open();
    void Event_Close();

    // ---- Menu handlers -------------------------------------------------------
    bool MenuAbout();
    bool FileQuit();
    bool FileOpen();
    bool FileNew();
    bool FileRecentItem(int index);

    // ---- Operations ------------------------------------------------------------
    // Returns the window shown, or nullptr when the document failed to open.
    WindowGame* OpenWindow(const QString& file);
    WindowGame* NewWindow();
    void BuildRecentMenu();

    // Whether this App runs the program's quit (the running program does):
    // FileQuit once the last window has closed, and the recent list stored
    // when the session ends another way.
    void setRunsQuitSequence(bool on) { m_runsQuitSequence = on; }
    // Whether Event_Close has run in this run.
    bool closeEventRun() const { return m_closeEventRun; }
    // Documents taken from other starts and not opened yet: while this says
    // so, closing the last window does not quit, nor does the quit end.
    void setDocumentsWaiting(std::function<bool()> waiting) { m_documentsWaiting = std::move(waiting); }
    // Where documents asked for while their window was closing go to open
    // again once that close is decided; without it they open at once.
    void setOpenLater(std::function<void(const QStringList&)> openLater)
    {
        m_openLater = std::move(openLater);
    }
    // Once the event loop runs again, quits if no window is left.
    void queueLastWindowCheck();

signals:
    // The user's quit begins: documents handed over before it and not
    // opened yet wait for its outcome; those handed over from now on open
    // and stop it.
    void quitStarted();
    // The quit is over and the program stays: a window stayed open (Cancel,
    // or a save that failed), or a document handed over meanwhile opened.
    // What waited for it opens.
    void quitCancelled();
    // The quit ends the program: from now on nothing new is taken in, and
    // what waited for the quit stays unopened.
    void quitEnding();
    // What the quit keeps (the preferences) is written, or failed to be:
    // another Kelvane may start from it now.
    void quitStored();
    // The quit sequence has closed every window and stored the preferences.
    void quitCompleted();

private:
    void RegisterMenuHandlers();
    void quitIfNoWindowLeft();

    // The steps of FileQuit.
    void setQuitting(bool on);
    // Front to back; false when one of them stays open.
    bool closeQuitWindows();
    // A window opened, or a document still to open, asked for after the
    // quit began.
    bool askedForDuringQuit() const;
    // Stores what the program keeps and ends it.
    void endProgram();

    // On its way to close: its save question is open or about to be, or the
    // quit is closing it.
    bool isClosing(WindowGame* game) const;
    // A document asked for while its window closes waits for that close.
    void holdBack(WindowGame* game, const QString& path);
    void windowCloseDecided();
    // Opens them again (from disk), or raises a window that stayed open.
    void openHeldBack();

    std::function<bool()> m_documentsWaiting;
    std::function<void(const QStringList&)> m_openLater;
    // The windows the quit closes, and documents asked for while their
    // window was closing.
    QList<QPointer<QWidget>> m_quitWindows;
    QStringList m_heldBack;
    bool m_runsQuitSequence = false;
    bool m_quitting = false;
    bool m_closeEventRun = false;
    bool m_lastWindowCheckQueued = false;
};
