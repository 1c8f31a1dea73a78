// Outside input that the program cannot use. A document holding a value that
// would index outside an array is refused as damaged: one report naming the
// file, and the open game stays as it was, by Open and by Revert. A formula
// nested too deep is a failing formula like any other.

#include "AppTestSupport.h"
#include "Controls.h"
#include "FileBytes.h"
#include "GameDocument.h"
#include "GameRecord.h"
#include "Globals.h"
#include "MatrixEditStyled.h"
#include "PayoffGrid.h"
#include "TestMain.h"
#include "VariableField.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

namespace {

// A game unlike a new window's in every field that the document holds.
GameDocument storedGame(int roles)
{
    GameDocument d;
    const int n = roles == 1 ? 3 : 2;
    d.RoleCount = roles;
    d.StrategyCount = n;
    d.Related = true;
    d.Relatedness = 0.5;
    d.Baseline = 20;
    d.GenPerPoint = 5;
    d.RoleName = {QStringLiteral("Owner"), QStringLiteral("Intruder")};
    d.StrategyName1 = {"Hawk", "Dove", "Bully", "", "", ""};
    d.StrategyName2 = {"Stay", "Flee", "", "", "", ""};
    d.StrategyColorNum1 = {12, 0, 7, 1, 2, 3};
    d.StrategyColorNum2 = {9, 10, 4, 5, 6, 8};
    d.Proportions1 = {10, 20, 30, 100, 100, 100};
    d.Proportions2 = {5, 50, 100, 100, 100, 100};
    d.Variable = {"v", "c", "", "", "", ""};
    d.VariableDef = {"value", "cost", "", "", "", ""};
    d.VariableVal = {4, 6, 1, 1, 1, 1};
    d.MatrixText1.resize(n, n);
    d.MatrixText2.resize(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            d.MatrixText1(i, j) = QStringLiteral("v/%1-c*%2").arg(i + 1).arg(j);
            d.MatrixText2(i, j) = QStringLiteral("c-%1").arg(i + j);
        }
    d.GameNotes = QStringLiteral("Stored notes");
    d.Mutation = {true, 40, n - 1, roles - 1, 0.001, QStringLiteral("Introduced at generation 40")};
    return d;
}

// The document as version 0.2 writes it: the mutation as one "/" string.
QByteArray asVersion02(const GameDocument& d)
{
    GameDocument plain = d;
    plain.Mutation.Info.clear();
    QByteArray bytes = encodeGameDocument(plain);
    // The 0.31 block: Use, Gen, Strategy, Role, NewFreq and an empty Info.
    bytes.chop(1 + 2 + 2 + 2 + 8 + 1);
    const QByteArray fields = QStringLiteral("add/0/%1/%2/%3")
                                  .arg(d.Mutation.Gen)
                                  .arg(d.Mutation.Strategy)
                                  .arg(d.Mutation.Role)
                                  .toUtf8();
    bytes += char(d.Mutation.Use ? 1 : 0);
    bytes += char(fields.size());
    bytes += fields;
    const QByteArray version02 = QByteArray::fromHex("3FC999999999999A");
    bytes.replace(0, 8, version02);
    return bytes;
}

// What the window shows beside the record: its title, mark and payoff cells.
QStringList shown(WindowGame& w)
{
    QStringList lines{w.windowTitle(), QString::number(w.isWindowModified())};
    const PayoffGrid& grid = *w.grid();
    for (const auto* cells : {&grid.MatrixEdit1, &grid.MatrixEdit2})
        for (int i = 0; i < cells->rows(); ++i)
            for (int j = 0; j < cells->columns(); ++j)
                if (const MatrixEditStyled* cell = cells->at(i, j))
                    lines << QStringLiteral("cell %1 %2 %3 %4")
                                 .arg(i)
                                 .arg(j)
                                 .arg(cell->Value, cell->tint().name());
    return lines;
}

// The colour that most of the widget shows: the background behind the text.
QRgb background(QWidget* w)
{
    const QImage image = w->grab().toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) & 0xFFFFFF];
    QRgb most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(most))
            most = it.key();
    return most;
}

QString nested(int depth, const QString& inner)
{
    return QString(depth, u'(') + inner + QString(depth, u')');
}

} // namespace

class TestDamagedInput : public QObject, AppFixture<> {
    Q_OBJECT
    QTemporaryDir dir;

    QString path(const QString& name) const { return RecentDocuments::normalized(dir.filePath(name)); }
    int gameWindows() const
    {
        int n = 0;
        for (QWidget* w : WindowRegistry::instance().windows())
            n += qobject_cast<WindowGame*>(w) != nullptr;
        return n;
    }
    void verifyOneReport(const QString& file)
    {
        QCOMPARE(ui->messages.size(), 1);
        const QString& message = ui->messages.constFirst();
        QVERIFY2(message.contains(QDir::toNativeSeparators(file)), qPrintable(message));
        QVERIFY2(message.contains("cannot be read"), qPrintable(message));
        QVERIFY2(!message.contains("internal error"), qPrintable(message));
        ui->messages.clear();
    }

private slots:
    void init() { startApp(); }
    void cleanup() { stopApp(); }

    void damagedValues_data()
    {
        QTest::addColumn<int>("roles");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("value");
        QTest::newRow("colour 13, symmetric") << 1 << "colour1" << 13;
        QTest::newRow("colour 200, symmetric") << 1 << "colour1" << 200;
        QTest::newRow("colour -1, symmetric") << 1 << "colour1" << -1;
        QTest::newRow("colour 13, role 1") << 2 << "colour1" << 13;
        QTest::newRow("colour 200, role 1") << 2 << "colour1" << 200;
        QTest::newRow("colour 13, role 2") << 2 << "colour2" << 13;
        QTest::newRow("colour 200, role 2") << 2 << "colour2" << 200;
        QTest::newRow("colour -1, role 2") << 2 << "colour2" << -1;
        QTest::newRow("mutation strategy beyond the game") << 1 << "strategy" << 3;
        QTest::newRow("mutation strategy beyond a two-role game") << 2 << "strategy" << 2;
        QTest::newRow("mutation strategy -1") << 1 << "strategy" << -1;
        QTest::newRow("mutation of role 2 in a symmetric game") << 1 << "role" << 1;
        QTest::newRow("mutation role 2 in a symmetric game") << 1 << "role" << 2;
        QTest::newRow("mutation role 2 in a two-role game") << 2 << "role" << 2;
        QTest::newRow("mutation role -1 in use") << 2 << "role" << -1;
        QTest::newRow("version 0.2 mutation strategy beyond the game") << 1 << "strategy 0.2" << 3;
        QTest::newRow("version 0.2 mutation role 2") << 2 << "role 0.2" << 2;
    }
    void damagedValues()
    {
        QFETCH(int, roles);
        QFETCH(QString, field);
        QFETCH(int, value);
        GameDocument damaged = storedGame(roles);
        if (field == "colour1")
            damaged.StrategyColorNum1[size_t(damaged.StrategyCount - 1)] = value;
        else if (field == "colour2")
            damaged.StrategyColorNum2[0] = value;
        else if (field.startsWith("strategy"))
            damaged.Mutation.Strategy = value;
        else
            damaged.Mutation.Role = value;
        const QByteArray bytes = field.endsWith("0.2") ? asVersion02(damaged) : encodeGameDocument(damaged);
        const QString file = path("Damaged.kvg");
        writeBytes(file, bytes);

        // Opened as a document from the command line, and by the Open dialog.
        app->Event_OpenDocument(file);
        verifyOneReport(file);
        ui->openNames.push_back(file);
        QVERIFY(app->FileOpen());
        verifyOneReport(file);
        QCOMPARE(gameWindows(), 0);

        // Revert of a changed game to the damaged file.
        writeBytes(file, encodeGameDocument(storedGame(3 - roles)));
        QPointer<WindowGame> w = app->OpenWindow(file);
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        w->grid()->MatrixEdit1.at(0, 0)->SetFormula(QStringLiteral("42"));
        QVERIFY(w->Dirty);
        QVERIFY(ui->messages.isEmpty());
        const QStringList before = record(*w) + shown(*w);
        writeBytes(file, bytes);
        ui->answers.push_back(0); // Revert
        QTest::keyClick(w->windowHandle(), Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(ui->questions.size(), 1);
        verifyOneReport(file);
        QCOMPARE(record(*w) + shown(*w), before);
        QCOMPARE(WindowRegistry::instance().at(0), w.data());
    }

    // Values that the program itself writes still open: a mutation that is
    // not in use keeps the strategy of a larger game and role -1, and the
    // first and last colours of the table.
    void storedMarkersOpen_data()
    {
        QTest::addColumn<int>("roles");
        QTest::addColumn<int>("strategy");
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("gen");
        QTest::newRow("after a change of game type") << 1 << 5 << -1 << -1;
        QTest::newRow("after a reset") << 2 << 0 << 0 << -1;
        QTest::newRow("a new game's") << 1 << 0 << -1 << -1;
    }
    void storedMarkersOpen()
    {
        QFETCH(int, roles);
        QFETCH(int, strategy);
        QFETCH(int, role);
        QFETCH(int, gen);
        GameDocument d = storedGame(roles);
        d.Mutation = {false, gen, strategy, role, 0.0, QString()};
        const QString file = path("Marker.kvg");
        writeBytes(file, encodeGameDocument(d));
        WindowGame* w = app->OpenWindow(file);
        QVERIFY(w);
        QVERIFY(ui->messages.isEmpty());
        QCOMPARE(w->Mutation.Strategy, strategy);
        QCOMPARE(w->Mutation.Role, role);
        QCOMPARE(w->Mutation.Gen, gen);
        QCOMPARE(w->StrategyColorNum1(0), 12);
        QCOMPARE(w->StrategyColorNum1(1), 0);
        QCOMPARE(w->StrategyColor1(0), Globals::ColorArray(12));
    }

    // Pasted into a cell of a shown game: the cell turns pale red, no box,
    // the other cells and the run are recalculated, the game is changed.
    void deepFormulaPasted()
    {
        QPointer<WindowGame> w = app->NewWindow();
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        w->Variable(0) = QStringLiteral("a");
        w->VariableVal(0) = 2;
        w->UpdateAll();
        PayoffGrid& grid = *w->grid();
        grid.MatrixEdit1.at(0, 0)->SetFormula(QStringLiteral("7"));
        grid.MatrixEdit1.at(0, 1)->SetFormula(QStringLiteral("0"));
        grid.MatrixEdit1.at(1, 1)->SetFormula(QStringLiteral("a+1"));
        w->SetDirtyFlag(false);
        const double firstStepBefore = w->Frequency1(1, 0);

        MatrixEditStyled* cell = grid.MatrixEdit1.at(0, 1);
        cell->setFocus();
        const QString deep = nested(300, QStringLiteral("a"));
        QApplication::clipboard()->setText(deep);
        QTest::keyClick(w->windowHandle(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w->windowHandle(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(cell->Value, deep);
        QCOMPARE(w->MatrixText1(0, 1), deep);
        QVERIFY(ui->messages.isEmpty());
        QCOMPARE(cell->tint(), PayoffGrid::failTint());
        QCOMPARE(background(cell), QRgb(0xFFDDDD));
        QVERIFY(w->Dirty);
        QVERIFY(w->isWindowModified());
        // The failing cell holds the evaluator's last success, and the run
        // was computed again with it.
        QCOMPARE(w->MatrixValue1(0, 0), 7.0);
        QCOMPARE(w->MatrixValue1(0, 1), 7.0);
        QCOMPARE(w->MatrixValue1(1, 1), 3.0);
        QVERIFY(w->Frequency1(1, 0) != firstStepBefore);

        // A later change of the variable evaluates the cells after it.
        w->VarValue[0]->setFocus();
        w->VarValue[0]->selectAll();
        QTest::keyClicks(w->VarValue[0], "5");
        QCOMPARE(w->VariableVal(0), 5.0);
        QVERIFY(ui->messages.isEmpty());
        QCOMPARE(w->MatrixValue1(1, 1), 6.0);
        QCOMPARE(grid.MatrixDisplay1.at(1, 1)->text(), Globals::FormatVal(6.0));
    }

    // In a document: the same pale red cell and no box; the document opens
    // unchanged, as one with any other failing formula does.
    void deepFormulaInADocument()
    {
        GameDocument d = storedGame(1);
        d.Mutation = {false, -1, 0, -1, 0.0, QString()};
        d.MatrixText1(0, 1) = nested(300, QStringLiteral("v"));
        d.MatrixText1(0, 2) = QStringLiteral("x"); // an unknown name
        const QString file = path("Deep.kvg");
        writeBytes(file, encodeGameDocument(d));

        WindowGame* w = app->OpenWindow(file);
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(ui->messages.isEmpty());
        QVERIFY(!w->Dirty);
        const PayoffGrid& grid = *w->grid();
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const bool failing = i == 0 && j > 0;
                MatrixEditStyled* cell = grid.MatrixEdit1.at(i, j);
                QCOMPARE(cell->tint(), failing ? PayoffGrid::failTint() : QColor(Qt::white));
                if (!failing)
                    QCOMPARE(w->MatrixValue1(i, j), 4.0 / (i + 1) - 6.0 * j);
            }
        MatrixEditStyled* deepCell = grid.MatrixEdit1.at(0, 1);
        QCOMPARE(background(deepCell), QRgb(0xFFDDDD));
        QCOMPARE(w->MatrixValue1(0, 1), w->MatrixValue1(0, 0));
    }
};

KELVANE_TEST_MAIN(TestDamagedInput)
#include "tst_damaged_input.moc"
