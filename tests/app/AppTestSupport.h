#pragma once
// Shared by the application frame's tests: a fresh App per test, windows
// closed and deleted after it, and small readers of the menus.

#include "App.h"
#include "Application.h"
#include "BPrefs.h"
#include "MenuGame.h"
#include "MenuItems.h"
#include "UiServices.h"
#include "WindowGame.h"
#include "WindowRegistry.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

// The save-changes question's buttons, as scripted answers.
constexpr int kSave = 0;
constexpr int kCancel = 1;
constexpr int kDontSave = 2;

// A window standing for the notes window: a plain window with the two
// handlers that the notes window has, and no enabling code of its own.
class NotesStandIn : public QWidget, public CommandTarget {
public:
    NotesStandIn() : QWidget(nullptr, Qt::Window)
    {
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(QStringLiteral("Notes"));
        addMenuHandler(QStringLiteral("FileClose"), [this](int) {
            hide();
            return true;
        });
        addMenuHandler(QStringLiteral("WindowShowNotes"), [this](int) {
            hide();
            return true;
        });
        WindowRegistry::instance().add(this);
    }
};

// Puts a file where the preferences folder should be, so that writing the
// preferences fails; false when it could not be put there. The test removes
// it with removePreferencesBlocker.
inline bool blockPreferencesFolder()
{
    const QString folder = QFileInfo(BPrefs::PrefsFile()).absolutePath();
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    return QDir().mkpath(QFileInfo(folder).absolutePath()) && blocker.open(QIODevice::WriteOnly);
}

inline void removePreferencesBlocker() { QFile::remove(QFileInfo(BPrefs::PrefsFile()).absolutePath()); }

inline void deleteAllWindows()
{
    const QList<QWidget*> windows = WindowRegistry::instance().windows();
    for (QWidget* w : windows) {
        if (auto* game = qobject_cast<WindowGame*>(w))
            game->GameFile.clear(); // nothing of a test window is stored
        delete w;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A fresh App and scripted boxes for each test; afterwards every window is
// deleted unsaved and the quit flag cleared, so no test leaks into the next.
template <class Ui = ScriptedUiServices>
struct AppFixture {
    std::unique_ptr<Ui> ui;
    std::unique_ptr<App> app;

    void startApp()
    {
        ui = std::make_unique<Ui>();
        app = std::make_unique<App>();
    }
    void stopApp()
    {
        deleteAllWindows();
        app.reset();
        ui.reset();
        KelvaneApplication::setQuitting(false);
    }
};

// "text" for an item, "-" for a separator, "text >" for a submenu.
inline QStringList menuTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* a : menu->actions())
        texts.append(a->isSeparator() ? QStringLiteral("-")
                         : a->menu()  ? a->text() + QStringLiteral(" >")
                                      : a->text());
    return texts;
}

inline QMenu* sharedWindowsMenu() { return MenuGame::instance().menu(QStringLiteral("WindowsMenu")); }
inline QMenu* openRecentMenu() { return MenuGame::instance().openRecentMenu(); }

inline void fullPass() { CommandRouter::instance().enablingPass(); }

// Runs the application's event loop as main does, starting action from it;
// the result is the loop's exit code. A loop still running long after the
// action ends with -1, so a quit that never ends fails instead of hanging.
inline int runEventLoop(QObject* context, const std::function<void()>& action)
{
    // As in the program: only our quit sequence ends the loop.
    qApp->setQuitOnLastWindowClosed(false);
    const auto restore = qScopeGuard([] { qApp->setQuitOnLastWindowClosed(true); });
    QTimer::singleShot(0, context, action);
    QTimer stuck;
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    stuck.start(30000);
    return QCoreApplication::exec();
}
