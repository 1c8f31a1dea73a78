// The game window, Configure Game and About under a dark desktop palette,
// measured on what they draw: text fields and payoff cells keep black text,
// caret included, on their white (or pale red) ground, and the texts on the
// window's ground take the palette's light text, so every one reads at 4.5:1
// or better.

#include "AppTestSupport.h"
#include "MatrixEditStyled.h"
#include "PayoffGrid.h"
#include "TestMain.h"
#include "VarNamePopup.h"
#include "VariableField.h"
#include "WindowAbout.h"
#include "WindowConfigure.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QStyleHints>
#include <QTextCursor>
#include <cmath>
#include <functional>

namespace {

// What Adwaita-Dark gives every Qt program of a dark desktop.
QPalette darkDesktopPalette()
{
    const QColor text(0xEE, 0xEE, 0xEC), window(0x35, 0x35, 0x35), base(0x2D, 0x2D, 0x2D);
    QPalette p(text, window, window.lighter(150), window.darker(150), window.darker(120), text, Qt::white,
               base, window);
    p.setColor(QPalette::Highlight, QColor(0x15, 0x53, 0x9E));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, text);
    const QColor disabledText(0x91, 0x91, 0x90);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Base, QColor(0x30, 0x30, 0x30));
    return p;
}

double luminance(QRgb c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QString name(QRgb c) { return QColor(c).name(); }

// Text as drawn on its ground: the ground is the colour that covers most of
// the picture, the text its pixel that stands out most from it (a glyph's
// fully covered pixel; the others are blends towards the ground).
struct Ink {
    QRgb ground = 0;
    QRgb text = 0;
    double ratio() const { return contrast(ground, text); }
};

Ink inkOf(const QImage& picture, const std::function<bool(QPoint)>& counts = {})
{
    QMap<QRgb, int> area;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (!counts || counts({x, y}))
                ++area[picture.pixel(x, y) | 0xFF000000];
    Ink ink;
    int most = 0;
    for (auto it = area.cbegin(); it != area.cend(); ++it)
        if (it.value() > most)
            most = it.value(), ink.ground = it.key();
    ink.text = ink.ground;
    for (auto it = area.cbegin(); it != area.cend(); ++it)
        if (contrast(it.key(), ink.ground) > ink.ratio())
            ink.text = it.key();
    return ink;
}

QImage shown(QWidget* w, const QRect& area = QRect(QPoint(), QSize(-1, -1)))
{
    return w->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

// A label as its window shows it, on the ground of what lies behind it.
QImage shownIn(QWidget* window, const QWidget* label)
{
    return shown(window, QRect(label->mapTo(window, QPoint()), label->size()));
}

// Inside a field's frame, where its text and caret are drawn.
QRect insideFrame(const QWidget* field) { return field->rect().adjusted(3, 3, -3, -3); }

// "" when the text reads at 4.5:1 or better on the ground it should have (a
// null ground: any), else what was drawn.
QString misread(const QString& what, const Ink& ink, const QColor& ground = QColor())
{
    if (ink.ratio() >= 4.5 && (!ground.isValid() || ink.ground == ground.rgb()))
        return QString();
    return QStringLiteral("%1: %2 on %3 (%4:1)%5")
        .arg(what, name(ink.text), name(ink.ground))
        .arg(ink.ratio(), 0, 'f', 2)
        .arg(ground.isValid() ? QStringLiteral(", ground should be ") + ground.name() : QString());
}

void type(QLineEdit* field, const QString& text)
{
    field->selectAll();
    QTest::keyClicks(field, text);
}

void chooseLetter(VarNamePopup* letters, const QString& letter)
{
    letters->setCurrentIndex(letters->findText(letter, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// A hawk-dove game between an owner and an intruder, a formula in every cell.
void ownerAndIntruder(WindowConfigure& d)
{
    d.popGameType->setCurrentIndex(d.popGameType->findText(QStringLiteral("Asymmetric 3x3")));
    type(d.EditRoleName(0), QStringLiteral("Owner"));
    type(d.EditRoleName(1), QStringLiteral("Intruder"));
    chooseLetter(d.varNameSelector(0), QStringLiteral("V"));
    type(d.editVarDefinition(0), QStringLiteral("value of the site"));
    chooseLetter(d.varNameSelector(1), QStringLiteral("C"));
    type(d.editVarDefinition(1), QStringLiteral("cost of a fight"));
}

const QStringList kFormulas1{"(V-C)/2", "V", "V/2", "0", "V/2", "V/4", "(V-C)/4", "3*V/4", "V/2"};
// "V*" fails, so its cell is pale red.
const QStringList kFormulas2{"(V-C)/2", "0", "V*", "V", "V/2", "3*V/4", "C-V", "V/4", "min(V,C)"};

} // namespace

class TestDarkPalette : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_lightPalette = QApplication::palette();
        QApplication::setPalette(darkDesktopPalette());
        // The caret stays drawn while its field has the focus.
        m_flashTime = QGuiApplication::styleHints()->cursorFlashTime();
        QGuiApplication::styleHints()->setCursorFlashTime(0);
    }

    void cleanupTestCase()
    {
        QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime);
        QApplication::setPalette(m_lightPalette);
    }

    void init() { m_fixture.startApp(); }
    void cleanup() { m_fixture.stopApp(); }

    // Every formula, the failing one on pale red, and every number field in
    // use, "0.000" and ".000001" drawn through their patterns included.
    void fieldsAreBlackOnTheirGround()
    {
        WindowGame* w = ownerAndIntruderGame();
        QVERIFY(w);
        PayoffGrid& grid = *w->grid();
        QStringList misreads;
        for (int role = 1; role <= 2; ++role) {
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) {
                    MatrixEditStyled* cell = (role == 1 ? grid.MatrixEdit1 : grid.MatrixEdit2).at(i, j);
                    const QColor ground =
                        cell->Value == QLatin1String("V*") ? PayoffGrid::failTint() : Qt::white;
                    misreads << misread(QStringLiteral("role %1 cell \"%2\"").arg(role).arg(cell->Value),
                                        inkOf(shown(cell->viewport())), ground);
                }
            }
        }
        QList<VariableField*> numbers{w->VarBaseline, w->VarRelatedness, w->FreqLimitEdit, w->VarValue[0],
                                      w->VarValue[1]};
        for (int s = 0; s < 6; ++s)
            numbers << w->PropValue[size_t(s)];
        for (VariableField* field : numbers) {
            QVERIFY(field->isVisible() && field->isEnabled());
            misreads << misread(QStringLiteral("field \"%1\"").arg(field->text()),
                                inkOf(shown(field, insideFrame(field))), Qt::white);
        }
        misreads.removeAll(QString());
        QVERIFY2(misreads.isEmpty(), qPrintable(misreads.join(u'\n')));
    }

    // The caret inverts the ground it is drawn on, so it reads on a white
    // field; a selection is the desktop's highlight pair, which reads on its
    // own.
    void caretAndSelectionRead()
    {
        WindowGame* w = ownerAndIntruderGame();
        QVERIFY(w);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        MatrixEditStyled* cell = w->grid()->MatrixEdit1.at(0, 0);
        VariableField* number = w->VarBaseline;
        QStringList misreads;
        auto caretAtEnd = [&](QWidget* field, QWidget* drawn, const QRect& inside, const auto& place) {
            field->setFocus();
            QVERIFY(QTest::qWaitFor([&] { return field->hasFocus(); }));
            const QRect caret = place();
            const QImage focused = shown(drawn, inside);
            w->CheckRelated->setFocus();
            QVERIFY(QTest::qWaitFor([&] { return !field->hasFocus(); }));
            const QImage unfocused = shown(drawn, inside);
            // What the focus adds where the caret stands is the caret.
            const Ink fieldInk = inkOf(focused);
            const Ink added = inkOf(focused, [&](QPoint p) {
                return caret.contains(p + inside.topLeft()) && focused.pixel(p) != unfocused.pixel(p);
            });
            const QString what = QStringLiteral("%1 caret").arg(field->metaObject()->className());
            misreads << (added.ground == fieldInk.ground
                             ? what + QStringLiteral(": none drawn")
                             : misread(what, Ink{fieldInk.ground, added.ground}, Qt::white));
        };
        caretAtEnd(cell, cell->viewport(), cell->viewport()->rect(), [&] {
            cell->moveCursor(QTextCursor::End);
            return cell->cursorRect().adjusted(-1, 0, 1, 0);
        });
        caretAtEnd(number, number, insideFrame(number), [&] {
            number->end(false);
            return number->inputMethodQuery(Qt::ImCursorRectangle).toRect().adjusted(-1, 0, 1, 0);
        });
        // The whole formula selected: its text on the selection's ground.
        cell->setFocus();
        QTRY_VERIFY(cell->hasFocus());
        cell->selectAll();
        const QImage selected = shown(cell->viewport());
        const QRgb ground = inkOf(selected).ground;
        const Ink selection = inkOf(selected, [&](QPoint p) { return selected.pixel(p) != ground; });
        misreads << misread(QStringLiteral("selected formula"), selection);
        misreads.removeAll(QString());
        QVERIFY2(misreads.isEmpty(), qPrintable(misreads.join(u'\n')));
    }

    // Configure Game's text fields are white with black text; its labels
    // are on the window's ground.
    void configureFieldsAreBlackOnWhite()
    {
        WindowGame* w = ownerAndIntruderGame();
        QVERIFY(w);
        QStringList misreads{QStringLiteral("the dialog did not open")};
        m_fixture.ui->dialogAnswer = [&](QDialog& dialog) {
            dialog.show();
            if (!QTest::qWaitForWindowExposed(&dialog))
                return int(QDialog::Rejected);
            misreads.clear();
            const auto& d = static_cast<WindowConfigure&>(dialog);
            for (QLineEdit* field : {d.EditRoleName(0), d.EditRoleName(1), d.editVarDefinition(0)})
                misreads << misread(QStringLiteral("field \"%1\"").arg(field->text()),
                                    inkOf(shown(field, insideFrame(field))), Qt::white);
            for (QLabel* label : dialog.findChildren<QLabel*>()) {
                if (label->isVisible() && label->isEnabled() && !label->text().isEmpty())
                    misreads << misread(QStringLiteral("label \"%1\"").arg(label->text()),
                                        inkOf(shownIn(&dialog, label)));
            }
            return int(QDialog::Rejected);
        };
        w->BtnConfigure->click();
        misreads.removeAll(QString());
        QVERIFY2(misreads.isEmpty(), qPrintable(misreads.join(u'\n')));
    }

    // About's text and the role captions are on the window's ground.
    void windowTextsTakeThePaletteText()
    {
        WindowGame* w = ownerAndIntruderGame();
        QVERIFY(w);
        QVERIFY(m_fixture.app->MenuAbout());
        WindowAbout* about = WindowAbout::existing();
        QVERIFY(about && QTest::qWaitForWindowExposed(about));
        QStringList misreads{
            misread(QStringLiteral("About"), inkOf(shownIn(about, about->StaticText1))),
            misread(QStringLiteral("role caption"), inkOf(shownIn(w, w->grid()->RoleHead[0])))};
        misreads.removeAll(QString());
        QVERIFY2(misreads.isEmpty(), qPrintable(misreads.join(u'\n')));
    }

private:
    // Made as the user makes it: New, Configure Game, the formulas, then
    // "related" and "limit" ticked, so every number field is in use.
    WindowGame* ownerAndIntruderGame()
    {
        WindowGame* w = m_fixture.app->NewWindow();
        if (!w || !QTest::qWaitForWindowExposed(w))
            return nullptr;
        m_fixture.ui->dialogAnswer = [](QDialog& dialog) {
            auto& d = static_cast<WindowConfigure&>(dialog);
            ownerAndIntruder(d);
            QTest::mouseClick(d.btnOK, Qt::LeftButton);
            return int(QDialog::Accepted);
        };
        w->BtnConfigure->click();
        m_fixture.ui->dialogAnswer = nullptr;
        if (w->RoleCount != 2 || w->StrategyCount != 3)
            return nullptr;
        for (int k = 0; k < 9; ++k) {
            w->grid()->MatrixEdit1.at(k / 3, k % 3)->SetFormula(kFormulas1.at(k));
            w->grid()->MatrixEdit2.at(k / 3, k % 3)->SetFormula(kFormulas2.at(k));
        }
        w->CheckRelated->click();
        w->CheckLimitFreq->click();
        return w;
    }

    AppFixture<> m_fixture;
    QPalette m_lightPalette;
    int m_flashTime = 0;
};

KELVANE_TEST_MAIN(TestDarkPalette)
#include "tst_darkpalette.moc"
