#include "WindowNotes.h"

#include "Application.h"
#include "Errors.h"
#include "GameCore.h"
#include "Globals.h"
#include "MenuItems.h"
#include "WindowRegistry.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextDocument>

namespace {

// The text area answers the Edit menu as a standard text area does.
class NotesTextArea : public QPlainTextEdit, public CommandTarget {
public:
    explicit NotesTextArea(QWidget* parent) : QPlainTextEdit(parent)
    {
        addMenuHandler(QStringLiteral("EditCut"), [this](int) {
            cut();
            return true;
        });
        addMenuHandler(QStringLiteral("EditCopy"), [this](int) {
            copy();
            return true;
        });
        addMenuHandler(QStringLiteral("EditPaste"), [this](int) {
            paste();
            return true;
        });
        addMenuHandler(QStringLiteral("EditClear"), [this](int) {
            textCursor().removeSelectedText();
            return true;
        });
        addMenuHandler(QStringLiteral("EditSelectAll"), [this](int) {
            selectAll();
            return true;
        });
    }

    void EnableMenuItems() override
    {
        const CommandRouter& router = CommandRouter::instance();
        auto enable = [&](const char* name, bool on) {
            if (QAction* item = router.item(QLatin1String(name)))
                item->setEnabled(on);
        };
        const bool selection = textCursor().hasSelection();
        enable("EditCut", selection);
        enable("EditCopy", selection);
        enable("EditClear", selection);
        const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
        enable("EditPaste", clip && clip->hasText());
        enable("EditSelectAll", !document()->isEmpty());
    }
};

// The text as typed, every line break a "\n" (Shift+Return types a line
// separator). toPlainText() would also turn no-break spaces into plain ones,
// changing notes that the user did not touch.
QString notesText(const QPlainTextEdit& area)
{
    QString text = area.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

} // namespace

WindowNotes::WindowNotes()
    : QMainWindow(nullptr,
                  Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                      | Qt::WindowMinimizeButtonHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    CreateControls();
    MenuItems::addMenus(menuBar());
    // The content area's limits make the window's.
    layout()->setSizeConstraint(QLayout::SetMinAndMaxSize);
    resize(DesignWidth, DesignHeight + menuBar()->sizeHint().height());
    setCleanTitle(this, QString());
    AddMenuHandlers();
    WindowRegistry::instance().add(this);
}

WindowNotes::~WindowNotes() = default;

void WindowNotes::CreateControls()
{
    TextNotes = new NotesTextArea(this);
    TextNotes->setObjectName(QStringLiteral("TextNotes"));
    TextNotes->setMinimumSize(MinSize, MinSize);
    TextNotes->setMaximumSize(MaxSize, MaxSize);
    TextNotes->resize(DesignWidth, DesignHeight);
    TextNotes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TextNotes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TextNotes->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    TextNotes->setTabChangesFocus(true);
    TextNotes->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = TextNotes->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    TextNotes->setPalette(palette);
    setCentralWidget(TextNotes);
    connect(TextNotes, &QPlainTextEdit::textChanged, this,
            [this] { guardUnhandled([&] { TextNotes_TextChange(); }); });
}

void WindowNotes::AddMenuHandlers()
{
    addMenuHandler(QStringLiteral("FileClose"), [this](int) { return FileClose(); });
    addMenuHandler(QStringLiteral("WindowShowNotes"), [this](int) { return WindowShowNotes(); });
}

QString WindowNotes::TitleFor(const QString& gameTitle)
{
    return Globals::MakeStr(QStringLiteral("Notes for %1"), {gameTitle});
}

void WindowNotes::ShowNotes(GameCore* game)
{
    // The game is named first, so every change event has a game to copy into.
    GameWindow = game;
    // Loading is not an edit: a text that the area stores differently (old
    // "\r" line breaks become "\n") must not mark the game changed.
    QScopedValueRollback loading(m_loading, true);
    TextNotes->setPlainText(game ? game->GameNotes : QString());
}

void WindowNotes::TextNotes_TextChange()
{
    if (!GameWindow || m_loading)
        return;
    const QString text = notesText(*TextNotes);
    // Exact: a change of case alone is an edit too.
    if (text == GameWindow->GameNotes)
        return;
    GameWindow->GameNotes = text;
    GameWindow->SetDirtyFlag(true);
}

bool WindowNotes::FileClose()
{
    hide();
    return true;
}

bool WindowNotes::WindowShowNotes()
{
    hide();
    return true;
}

bool WindowNotes::event(QEvent* e)
{
    const bool result = QMainWindow::event(e);
    if (e->type() == QEvent::WindowActivate)
        TextNotes->setFocus(Qt::ActiveWindowFocusReason);
    return result;
}

void WindowNotes::closeEvent(QCloseEvent* e)
{
    hide();
    if (ParentClosing || KelvaneApplication::quitting())
        e->accept();
    else
        e->ignore();
}
