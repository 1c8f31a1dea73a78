/*
 * Decides which services answer the program's boxes and dialogs. instance() returns the installed
 * object, or a headless fallback that logs boxes and cancels everything. ScriptedUiServices
 * installs itself while it lives and answers each call from its queues or callbacks, front first.
 * When a call has no scripted answer, it returns the same cancel value as the fallback and appends
 * a label to unscripted. A file-wide counter, raised by ModalScope guards, lets modalOpen() report
 * whether a question or dialog is running.
 */
#include "UiServices.h"

#include <QDebug>

namespace {
// Not owned; while it is nullptr, instance() hands out the headless fallback.
UiServices* installed = nullptr;
// Counts the ModalScope guards alive now, so nested questions raise it above one.
int modalDepth = 0;

// Before the application installs its services (windowless tools and
// tests): boxes go to the debug output and every question is cancelled.
class HeadlessUiServices : public UiServices {
public:
    void messageBox(const QString& text, QWidget*) override { qWarning().noquote() << text; }
    int ask(const Question& question) override { return question.cancelIndex; }
    QString openFileName(const FileRequest&) override { return QString(); }
    QString saveFileName(const FileRequest&) override { return QString(); }
    bool printDialog(QPrinter&, QWidget*) override { return false; }
    int execDialog(QDialog&) override { return 0; }
    QAction* popupMenu(QMenu&, const QPoint&) override { return nullptr; }
    void beep() override {}
};

// The next scripted file name; with none left, the dialog counts as
// cancelled and is recorded as unscripted.
QString takeName(std::deque<QString>& names, QStringList& unscripted, const QString& request)
{
    if (names.empty()) {
        unscripted.append(request);
        return QString();
    }
    const QString name = names.front();
    names.pop_front();
    return name;
}
} // namespace

UiServices& UiServices::instance()
{
    // Built on first use, so instance() always has an object to return, even before any install().
    static HeadlessUiServices headless;
    return installed ? *installed : headless;
}

void UiServices::install(UiServices* services) { installed = services; }
bool UiServices::modalOpen() { return modalDepth > 0; }
UiServices::ModalScope::ModalScope() { ++modalDepth; }
UiServices::ModalScope::~ModalScope() { --modalDepth; }

QString UiServices::withSuffix(const QString& path, const QString& suffix)
{
    // An empty path (a cancelled dialog) stays empty rather than becoming ".kvg".
    if (path.isEmpty() || suffix.isEmpty())
        return path;
    // lastIndexOf gives -1 when there is no slash, so +1 takes the whole path. Only the file name
    // is tested, so "/d.kvg/game" with "kvg" still becomes "/d.kvg/game.kvg", while "/a/game.KVG"
    // is kept as it is.
    const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (fileName.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive))
        return path;
    return path + QLatin1Char('.') + suffix;
}

ScriptedUiServices::ScriptedUiServices() { install(this); }
ScriptedUiServices::~ScriptedUiServices()
{
    // Uninstalls only when still the installed one, so services installed since then stay in
    // place.
    if (&instance() == this)
        install(nullptr);
}

void ScriptedUiServices::messageBox(const QString& text, QWidget*) { messages.append(text); }

int ScriptedUiServices::ask(const Question& question)
{
    ModalScope scope;
    questions.append(question);
    if (answers.empty()) {
        unscripted.append(QStringLiteral("ask: ") + question.message);
        return question.cancelIndex;
    }
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

QString ScriptedUiServices::openFileName(const FileRequest& request)
{
    fileRequests.append(request);
    return takeName(openNames, unscripted, QStringLiteral("open: ") + request.title);
}

QString ScriptedUiServices::saveFileName(const FileRequest& request)
{
    fileRequests.append(request);
    // A scripted name gets the default suffix as a chosen name would; a cancel stays empty.
    return withSuffix(takeName(saveNames, unscripted, QStringLiteral("save: ") + request.title),
                      request.defaultSuffix);
}

bool ScriptedUiServices::printDialog(QPrinter& printer, QWidget*)
{
    // An empty callback counts as a cancelled print dialog.
    if (!printAnswer) {
        unscripted.append(QStringLiteral("print"));
        return false;
    }
    return printAnswer(printer);
}

int ScriptedUiServices::execDialog(QDialog& dialog)
{
    // The callback runs inside the guard, so code it drives sees modalOpen() as true.
    ModalScope scope;
    if (!dialogAnswer) {
        unscripted.append(QStringLiteral("dialog"));
        return 0; // QDialog::Rejected
    }
    return dialogAnswer(dialog);
}

QAction* ScriptedUiServices::popupMenu(QMenu& menu, const QPoint&)
{
    if (!menuAnswer) {
        unscripted.append(QStringLiteral("menu"));
        return nullptr;
    }
    return menuAnswer(menu);
}

void ScriptedUiServices::beep() { ++beeps; }
