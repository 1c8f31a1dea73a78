#include "App.h"

#include "Application.h"
#include "BPrefs.h"
#include "FileTypes.h"
#include "GameDocument.h"
#include "Globals.h"
#include "GlobalsWidgets.h"
#include "MenuGame.h"
#include "MenuItems.h"
#include "Resources.h"
#include "Text.h"
#include "UiServices.h"
#include "WindowAbout.h"
#include "WindowGame.h"
#include "WindowMenuUtilities.h"
#include "WindowRegistry.h"

#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPointer>
#include <QScopeGuard>
#include <algorithm>

namespace {
App* theApp = nullptr;

QString recentKey(int i) { return QStringLiteral("RecentFile ") + QString::number(i); }

// Keeps the last-window check away while a window is being made.
class BusyScope {
public:
    explicit BusyScope(int& depth) : m_depth(depth) { ++m_depth; }
    ~BusyScope() { --m_depth; }

private:
    int& m_depth;
};
int busyDepth = 0;
} // namespace

App* App::instance() { return theApp; }

App::App()
{
    theApp = this;
    RecentDocuments::install(&RecentFiles);
    MenuGame::instance();
    CommandRouter& router = CommandRouter::instance();
    router.setApplicationTarget(this);
    router.installShortcutHook();
    RegisterMenuHandlers();
    // Title bars and window switchers show Kelvane's icon, not Qt's.
    QGuiApplication::setWindowIcon(ApplicationIcon());

    connect(&WindowRegistry::instance(), &WindowRegistry::changed, this, &App::queueLastWindowCheck);
    // A session that ends without our Quit still stores the recent list.
    if (qApp)
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
            if (!m_closeEventRun && m_runsQuitSequence)
                guardUnhandled([&] { Event_Close(); });
        });
}

App::~App()
{
    if (CommandRouter::instance().applicationTarget() == this)
        CommandRouter::instance().setApplicationTarget(nullptr);
    RecentDocuments::install(nullptr);
    if (theApp == this)
        theApp = nullptr;
}

void App::RegisterMenuHandlers()
{
    addMenuHandler(QStringLiteral("MenuAbout"), [this](int) { return MenuAbout(); });
    addMenuHandler(QStringLiteral("FileQuit"), [this](int) { return FileQuit(); });
    addMenuHandler(QStringLiteral("FileOpen"), [this](int) { return FileOpen(); });
    addMenuHandler(QStringLiteral("FileNew"), [this](int) { return FileNew(); });
    addMenuHandler(QStringLiteral("FileRecentItem"), [this](int index) { return FileRecentItem(index); });
}

// ---- Application events --------------------------------------------------------

bool App::Event_UnhandledException(std::exception_ptr error)
{
    Globals::ShowException(error, QString::fromLatin1(kUnhandledLabel));
    return false;
}

void App::EnableMenuItems()
{
    try {
        for (const char* name : {"menuAbout", "FileNew", "FileOpen", "FileQuit"})
            MenuItems::item(QLatin1String(name))->setEnabled(true);
        if (CommandRouter::instance().inShortcutPass()) {
            // No shortcut reaches the rebuilt entries: keep them as the last
            // shown menu built them, so a menu open now stays usable.
            MenuItems::item(QStringLiteral("FileOpenRecent"))->setEnabled(!RecentFiles.isEmpty());
            if (!RecentFiles.isEmpty())
                for (QAction* a : CommandRouter::instance().items(QStringLiteral("FileRecentItem")))
                    a->setEnabled(true);
        } else {
            QMenu* windows = MenuItems::item(QStringLiteral("WindowsMenu"))->menu();
            WindowMenuUtilities::BuildWindowsMenu(checkedPtr(windows));
            BuildRecentMenu();
        }
        MenuItems::item(QStringLiteral("WindowShowNotes"))
            ->setEnabled(WindowRegistry::instance().count() > 0);
    } catch (...) {
        // The pass runs while a menu is about to show: the box comes after.
        const std::exception_ptr error = std::current_exception();
        QMetaObject::invokeMethod(
            this, [error] { Globals::ShowException(error, QStringLiteral("App.EnableMenuItems")); },
            Qt::QueuedConnection);
    }
}

void App::Event_NewDocument()
{
    guarded(QStringLiteral("App.NewDocument"), [&] { NewWindow(); });
}

void App::Event_OpenDocument(const QString& file)
{
    guarded(QStringLiteral("App.OpenDocument"), [&] {
        if (!file.isEmpty())
            OpenWindow(file);
    });
}

void App::Event_Open()
{
    // A bad entry is skipped and the others are still read; one box tells.
    std::exception_ptr firstError;
    for (int i = 0; i <= MaxRecentFiles - 1; ++i) {
        try {
            const BValue key(recentKey(i));
            if (!BPrefs::HasKey(key))
                continue;
            const BValue& value = BPrefs::Value(key);
            if (value.isNil())
                continue;
            const QString path = value.toFileRef().path;
            if (!path.isEmpty())
                RecentFiles.append(path);
        } catch (...) {
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    if (firstError)
        Globals::ShowException(firstError, QStringLiteral("App.Open"));
    // CreateColorConstants would come last: the colour tables are constant data.
}

void App::Event_Close()
{
    m_closeEventRun = true;
    for (int i = 0; i <= MaxRecentFiles - 1; ++i) {
        const BValue key(recentKey(i));
        if (i <= RecentFiles.lastIndex())
            BPrefs::Value(key, BValue(BFileRef{RecentFiles.at(i)}));
        else
            BPrefs::Remove(key);
    }
    BPrefs::Save();
}

// ---- Menu handlers -----------------------------------------------------------------

bool App::MenuAbout()
{
    return guardedValue(QStringLiteral("App.MenuAbout"), false, [] {
        WindowRegistry::instance().raise(WindowAbout::instance());
        return true;
    });
}

bool App::FileQuit()
{
    if (m_quitting)
        return true;
    // A question is waiting for its answer: closing its window under it
    // would pull the ground from under the question.
    if (UiServices::modalOpen() || QApplication::activeModalWidget())
        return true;
    setQuitting(true);
    guardUnhandled([&] { emit quitStarted(); });
    const bool allClosed = closeQuitWindows();
    // Asked for while their window's question was open: after the quit began.
    openHeldBack();
    // The program stays for a window left open, or for what was asked for
    // after the quit began; then what waited for the quit opens too.
    if (!allClosed || askedForDuringQuit()) {
        setQuitting(false);
        guardUnhandled([&] { emit quitCancelled(); });
        return true;
    }
    endProgram();
    return true;
}

void App::setQuitting(bool on)
{
    m_quitting = on;
    KelvaneApplication::setQuitting(on);
}

bool App::closeQuitWindows()
{
    // Front to back, as the platform does: the last closed is the newest
    // in the recent list.
    m_quitWindows.clear();
    for (QWidget* w : WindowRegistry::instance().windows())
        m_quitWindows.append(w);
    const auto done = qScopeGuard([this] { m_quitWindows.clear(); });
    const QList<QPointer<QWidget>> windows = m_quitWindows;
    for (const QPointer<QWidget>& w : windows) {
        if (!w)
            continue;
        // A game is asked about before Qt is asked to close it.
        auto* game = qobject_cast<WindowGame*>(w.data());
        if (!(game ? game->requestClose() : w->close()))
            return false;
    }
    return true;
}

bool App::askedForDuringQuit() const
{
    return WindowRegistry::instance().frontVisible() || (m_documentsWaiting && m_documentsWaiting());
}

void App::endProgram()
{
    guardUnhandled([&] { emit quitEnding(); });
    // Every game is saved or given up by now: the program ends whatever
    // happens next, so no failure can leave it running without a window.
    const auto exitAnyway = qScopeGuard([] { QCoreApplication::exit(0); });
    std::exception_ptr failure;
    try {
        Event_Close();
    } catch (...) {
        failure = std::current_exception();
    }
    guardUnhandled([&] { emit quitStored(); });
    if (failure) {
        // Reported once, as an error that no handler catches, before the end.
        Event_UnhandledException(failure);
        return;
    }
    emit quitCompleted();
}

bool App::FileOpen()
{
    return guardedValue(QStringLiteral("App.FileOpen"), false, [&] {
        UiServices::FileRequest request;
        request.title = QStringLiteral("Open");
        request.nameFilter = FileTypes::ApplicationKelvane().dialogFilter();
        request.parent = WindowRegistry::instance().frontVisible();
        const QString path = UiServices::instance().openFileName(request);
        if (path.isEmpty() || !QFileInfo::exists(path))
            return false;
        OpenWindow(path);
        return true;
    });
}

bool App::FileNew()
{
    return guardedValue(QStringLiteral("App.FileNew"), false, [&] {
        NewWindow();
        return true;
    });
}

bool App::FileRecentItem(int index)
{
    return guardedValue(QStringLiteral("App.FileRecentItem"), false, [&] {
        auto* item =
            dynamic_cast<::FileRecentItem*>(MenuItems::item(QStringLiteral("FileRecentItem"), index));
        if (!item)
            throw IllegalCastError();
        const QString file = item->file();
        if (file.isEmpty() || !QFileInfo::exists(file))
            return false;
        OpenWindow(file);
        return true;
    });
}

// ---- Operations --------------------------------------------------------------------------

namespace {
// Windows made here carry the shared menus, whoever built them.
void ensureMenuBar(WindowGame* w)
{
    if (w->menuBar()->actions().isEmpty())
        MenuItems::addMenus(w->menuBar());
}
} // namespace

WindowGame* App::OpenWindow(const QString& file)
{
    BusyScope busy(busyDepth);
    WindowGame* shown = nullptr;
    QPointer<WindowGame> made;
    guarded(QStringLiteral("App.OpenWindow"), [&] {
        const QString path = RecentDocuments::normalized(file);
        // A visible window that shows the document already comes to the front.
        const QList<QWidget*> windows = WindowRegistry::instance().windows();
        for (QWidget* w : windows) {
            auto* game = qobject_cast<WindowGame*>(w);
            if (game && game->isVisible() && !game->GameFile.isEmpty()
                && RecentDocuments::samePath(game->GameFile, path)) {
                // Closing (its question may be open now): the document
                // opens again once the window has closed, as saved or as it
                // is on disk; a window that stays open comes to the front.
                if (isClosing(game))
                    holdBack(game, path);
                else
                    WindowRegistry::instance().raise(game);
                shown = game;
                return;
            }
        }
        made = WindowGame::create();
        // Before the stored state: its size is the content area's, below
        // the menu bar.
        ensureMenuBar(made);
        made->GameFile = path;
        FileReadGame(*made, path);
        setCleanTitle(made, Globals::DocumentName(path));
        made->SetDirtyFlag(false);
        // An unusable stored state must not make the document unopenable:
        // the window keeps its designed place instead.
        try {
            const BValue key(path);
            if (BPrefs::HasKey(key))
                BPrefs::DeserializeWindow(made, BPrefs::Value(key).toBytes());
        } catch (...) {}
        RecentFiles.removeOpened(path);
        WindowRegistry::instance().raise(made);
        shown = made;
    });
    if (made && shown != made) {
        // A document that failed to open leaves no window behind, and so
        // nothing that its close would store.
        made->GameFile.clear();
        delete made.data();
    }
    return shown;
}

WindowGame* App::NewWindow()
{
    BusyScope busy(busyDepth);
    WindowGame* shown = nullptr;
    QPointer<WindowGame> made;
    guarded(QStringLiteral("App.NewWindow"), [&] {
        made = WindowGame::create();
        made->GameFile.clear();
        // Chosen while the new window still carries its designed title.
        setCleanTitle(made, Globals::NewUntitledName());
        made->SetDirtyFlag(false);
        ensureMenuBar(made);
        WindowRegistry::instance().raise(made);
        shown = made;
    });
    if (made && shown != made)
        delete made.data();
    return shown;
}

void App::BuildRecentMenu()
{
    MenuGame& bar = MenuGame::instance();
    QAction* openRecent = MenuItems::item(QStringLiteral("FileOpenRecent"));
    if (RecentFiles.isEmpty()) {
        openRecent->setEnabled(false);
        return;
    }
    openRecent->setEnabled(true);
    bar.clearRecentItems();
    int i = 0;
    while (i <= std::min(MaxRecentFiles - 1, RecentFiles.lastIndex())) {
        const QString f = RecentFiles.at(i);
        if (!QFileInfo::exists(f)) {
            RecentFiles.removeAt(i);
            continue;
        }
        bar.addRecentItem(escapeMnemonics(Globals::DocumentName(f)), f);
        ++i;
    }
}

bool App::isClosing(WindowGame* game) const
{
    return game->isAskingToClose() || (m_quitting && m_quitWindows.contains(game));
}

void App::holdBack(WindowGame* game, const QString& path)
{
    if (!m_heldBack.contains(path))
        m_heldBack.append(path);
    connect(game, &WindowGame::closeDecided, this, &App::windowCloseDecided, Qt::UniqueConnection);
}

void App::windowCloseDecided()
{
    // The quit opens them once it has closed its windows, or stopped.
    if (!m_quitting)
        openHeldBack();
}

void App::openHeldBack()
{
    const QStringList documents = std::exchange(m_heldBack, {});
    if (documents.isEmpty())
        return;
    if (m_openLater) {
        m_openLater(documents);
        return;
    }
    for (const QString& document : documents)
        Event_OpenDocument(document);
}

void App::queueLastWindowCheck()
{
    if (!m_runsQuitSequence || m_lastWindowCheckQueued)
        return;
    m_lastWindowCheckQueued = true;
    QMetaObject::invokeMethod(this, &App::quitIfNoWindowLeft, Qt::QueuedConnection);
}

void App::quitIfNoWindowLeft()
{
    m_lastWindowCheckQueued = false;
    if (!m_runsQuitSequence || m_quitting)
        return;
    // Documents still to open: the last of them checks again.
    if (m_documentsWaiting && m_documentsWaiting())
        return;
    // A question is open, or a window is being made: the next change of
    // the window list checks again.
    if (busyDepth > 0 || UiServices::modalOpen() || QApplication::activeModalWidget())
        return;
    if (WindowRegistry::instance().frontVisible())
        return;
    guardUnhandled([&] { FileQuit(); });
}
