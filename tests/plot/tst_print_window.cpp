// File > Print... of a real game window: the command through the router,
// the enabled item, the printed heading and what printing leaves unchanged.

#include "TestMain.h"

#include "Commands.h"
#include "ShownGameWindow.h"
#include "UiServices.h"
#include "WindowGame.h"
#include "WindowRegistry.h"

#include <QAction>
#include <QFile>
#include <QPageLayout>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Runs pdftotext in layout mode with "-" as the output, so the text arrives on standard output,
// and waits up to 60 seconds for it. pdftotext ends each page with a form feed, which printCommand
// counts to tell how many pages were printed.
QString pdfText(const QString& pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

class TestPrintWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void printCommand_data();
    void printCommand();
    void cancelledThroughMenu();

private:
    // Rebuilt in init for every test. Its printAnswer plays the print dialog, and its messages
    // collect whatever the window reports to the user. An empty list therefore means printing
    // raised no error.
    std::unique_ptr<ScriptedUiServices> m_ui;
    std::unique_ptr<QTemporaryDir> m_dir;
    QPointer<WindowGame> m_window;
    // The menu bar lives in the application; the test brings its own item.
    QAction m_printItem{QStringLiteral("Print...")};

    void answerInto(const QString& pdf, bool accept);
};

void TestPrintWindow::init()
{
    m_ui = std::make_unique<ScriptedUiServices>();
    m_dir = std::make_unique<QTemporaryDir>();
    // The test registers its own action under FilePrint before the window exists, and cleanup
    // unregisters it. Each test therefore starts with exactly one registered item.
    CommandRouter::instance().registerItem(QStringLiteral("FilePrint"), &m_printItem, false);
    // If KELVANE_KEEP_PRINTS is set, the temporary folder and the PDFs in it are kept after the
    // run, so the printed pages can be looked at.
    if (qEnvironmentVariableIsSet("KELVANE_KEEP_PRINTS")) {
        m_dir->setAutoRemove(false);
        qInfo() << "pages kept in" << m_dir->path();
    }
    m_window = WindowGame::create();
    // The window must be shown and active before any command is dispatched. init stops the test
    // here otherwise.
    QVERIFY(showActiveGameWindow(m_window));
}

void TestPrintWindow::cleanup()
{
    // Teardown runs in the reverse order of init: first the window, then the router entry, then
    // the folder and the services.
    discardGameWindow(m_window);
    CommandRouter::instance().unregisterItem(&m_printItem);
    m_dir.reset();
    m_ui.reset();
}

// Scripts the print dialog. The answer points the printer at a Letter-size PDF at pdf and returns
// accept, so true prints into that file and false behaves like the user cancelling. pdf and accept
// are captured by value because the lambda runs long after this call has returned.
void TestPrintWindow::answerInto(const QString& pdf, bool accept)
{
    m_ui->printAnswer = [pdf, accept](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::Letter));
        return accept;
    };
}

// The default game has one role and two strategies, so that row leaves the game unchanged. The
// six-strategy row also turns off area plots and renames a strategy. The two-role row adds a
// mutation.
void TestPrintWindow::printCommand_data()
{
    QTest::addColumn<int>("roles");
    QTest::addColumn<int>("strategies");
    QTest::addColumn<bool>("mutation");
    QTest::newRow("default game") << 1 << 2 << false;
    QTest::newRow("six strategies, curves") << 1 << 6 << false;
    QTest::newRow("two roles with a mutation") << 2 << 3 << true;
}

void TestPrintWindow::printCommand()
{
    QFETCH(int, roles);
    QFETCH(int, strategies);
    QFETCH(bool, mutation);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("poppler-utils are not installed");
    WindowGame& w = *m_window;
    setCleanTitle(&w, QStringLiteral("Hawks"));
    // Only a size other than the default rebuilds the game. UpdateAll then refreshes the window to
    // match.
    if (roles != 1 || strategies != 2) {
        w.SetGameType(roles, strategies, true);
        w.UpdateAll();
    }
    if (strategies == 6) {
        w.PlotAreas = false;
        // Index 5 is the sixth strategy. Its new name is looked for in the printed text further
        // down.
        w.StrategyName1(5) = QStringLiteral("Retaliator");
    }
    if (mutation) {
        w.MutationHandle(QStringLiteral("add/200/2/1"));
        // Confirms that the handle actually switched the mutation on; otherwise the check on its
        // printed info would prove nothing.
        QVERIFY(w.Mutation.Use);
    }
    // The dirty flag is cleared and the frequencies are copied just before printing. The checks at
    // the end can then only be failed by the print itself.
    w.SetDirtyFlag(false);
    const Array2D<double> before = w.Frequency1;

    CommandRouter& router = CommandRouter::instance();
    // Two enabling passes, with the item disabled by hand in between. This shows that the pass
    // itself turns FilePrint on, rather than the enabled state being left over from registration.
    router.enablingPass();
    m_printItem.setEnabled(false);
    router.enablingPass();
    QVERIFY(m_printItem.isEnabled());
    const QString pdf = m_dir->filePath(QStringLiteral("page.pdf"));
    answerInto(pdf, true);
    // dispatch returns true when the command was handled. The two checks after it then require
    // that no message was shown and that the file was written.
    QVERIFY(router.dispatch(QStringLiteral("FilePrint")));
    QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->messages.join(u'\n')));
    QVERIFY(QFile::exists(pdf));

    const QString text = pdfText(pdf);
    QVERIFY(text.contains(QStringLiteral("Hawks")));
    QVERIFY(text.contains(QStringLiteral("Generation")));
    QVERIFY(text.contains(QStringLiteral("Matrix")));
    // One form feed in the pdftotext output means exactly one page.
    QCOMPARE(text.count(u'\f'), 1); // one page
    if (strategies == 6)
        QVERIFY(text.contains(QStringLiteral("Retaliator")));
    if (mutation)
        QVERIFY(text.contains(QStringLiteral("*") + w.Mutation.Info + QStringLiteral(".")));
    // Printing marks nothing changed and leaves tables of the right size.
    QVERIFY(!w.Dirty);
    QVERIFY(!w.isWindowModified());
    QVERIFY(w.Frequency1 == before);
}

void TestPrintWindow::cancelledThroughMenu()
{
    // init makes a fresh temporary folder for every test, so a page.pdf cannot be left over from
    // printCommand.
    const QString pdf = m_dir->filePath(QStringLiteral("page.pdf"));
    answerInto(pdf, false);
    // The command is handled whether or not anything was printed.
    QVERIFY(CommandRouter::instance().dispatch(QStringLiteral("FilePrint")));
    // A declined dialog writes no file and reports nothing to the user.
    QVERIFY(!QFile::exists(pdf));
    QVERIFY(m_ui->messages.isEmpty());
}

KELVANE_TEST_MAIN(TestPrintWindow)
#include "tst_print_window.moc"
