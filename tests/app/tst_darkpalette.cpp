// The game window, Configure Game and About under dark desktop palettes and
// a light one in a deeper grey than the light look, measured on what they
// draw: text fields and payoff cells keep black text,
// caret included, on their white (or pale red) ground; the texts on the
// window's ground take the palette's light text; strategy names keep their
// colours, each on whichever ground reads better for it: the one it has in the
// light look, or the palette's own window.

#include "AppTestSupport.h"
#include "ColorMenu.h"
#include "ControlLook.h"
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

QPalette darkPalette(const QColor& text, const QColor& window, const QColor& base, const QColor& highlight,
                     const QColor& disabledText)
{
    QPalette p(text, window, window.lighter(150), window.darker(150), window.darker(120), text, Qt::white,
               base, window);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, text);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Base, window.darker(110));
    return p;
}

// What Adwaita-Dark gives every Qt program of a dark desktop.
QPalette adwaitaDark()
{
    return darkPalette(QColor(0xEE, 0xEE, 0xEC), QColor(0x35, 0x35, 0x35), QColor(0x2D, 0x2D, 0x2D),
                       QColor(0x15, 0x53, 0x9E), QColor(0x91, 0x91, 0x90));
}

// Plasma's Breeze Dark, as KDE hands it to Qt programs.
QPalette breezeDark()
{
    return darkPalette(QColor(0xFC, 0xFC, 0xFC), QColor(0x20, 0x23, 0x26), QColor(0x14, 0x16, 0x18),
                       QColor(0x3D, 0xAE, 0xE9), QColor(0xA1, 0xA9, 0xB1));
}

// What Qt's own KDE support gives when the desktop names no colours: light,
// but a deeper grey than the light look.
QPalette kdeDefault() { return QPalette(QColor(223, 220, 217), QColor(214, 210, 208)); }

// Adwaita's high contrast, inverted.
QPalette highContrastInverse()
{
    return darkPalette(QColor(0xF3, 0xF3, 0xF1), QColor(0x30, 0x30, 0x30), QColor(0x2D, 0x2D, 0x2D),
                       QColor(0x0F, 0x3B, 0x71), QColor(0x91, 0x91, 0x91));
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

// Nothing counted is no ink at all: its text is its ground.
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

// What lies behind a label: its parent as drawn there, without the label.
QRgb groundBehind(const QWidget* label)
{
    QImage picture(label->size(), QImage::Format_RGB32);
    label->parentWidget()->render(&picture, QPoint(), QRegion(label->geometry()),
                                  QWidget::DrawWindowBackground);
    return inkOf(picture).ground;
}

// What a plain label of the name's style, colours, font, alignment and size
// draws on a ground, showing what the name shows.
QImage plainNamePicture(const NameLabel& name, QRgb ground)
{
    QLabel plain;
    plain.setStyle(name.style());
    plain.setPalette(name.palette());
    plain.setFont(name.font());
    plain.setAlignment(name.alignment());
    plain.setTextFormat(Qt::PlainText);
    plain.resize(name.size());
    plain.setText(name.shownText());
    QImage picture(name.size(), QImage::Format_RGB32);
    picture.fill(ground);
    plain.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

// A hidden label as it would show on its group's ground.
QImage drawnOnGround(QWidget* label, const QColor& ground)
{
    QImage picture(label->size(), QImage::Format_RGB32);
    picture.fill(ground);
    label->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

// Moves the focus to w, or from w to elsewhere; false when it did not move.
bool moveFocus(QWidget* w, QWidget* elsewhere = nullptr)
{
    (elsewhere ? elsewhere : w)->setFocus();
    return QTest::qWaitFor([&] { return w->hasFocus() == !elsewhere; });
}

// Inside a field's frame, where its text and caret are drawn.
QRect insideFrame(const QWidget* field) { return field->rect().adjusted(3, 3, -3, -3); }

// One text as drawn, the ground it should stand on (invalid: any) and the
// least contrast it must reach there.
struct Reading {
    QString what;
    Ink ink;
    QColor ground;
    double least = 4.5;
};
using Readings = QList<Reading>;

// "" when the text reads well enough on the ground it should have, else
// what was drawn.
QString misread(const Reading& r)
{
    if (r.ink.ratio() >= r.least && (!r.ground.isValid() || r.ink.ground == r.ground.rgb()))
        return QString();
    return QStringLiteral("%1: %2 on %3 (%4:1, at least %5:1)%6")
        .arg(r.what, name(r.ink.text), name(r.ink.ground))
        .arg(r.ink.ratio(), 0, 'f', 2)
        .arg(r.least, 0, 'f', 2)
        .arg(r.ground.isValid() ? QStringLiteral(", ground should be ") + r.ground.name() : QString());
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

void chooseGameType(WindowConfigure& d, const QString& type)
{
    d.popGameType->setCurrentIndex(d.popGameType->findText(type));
}

// The colour menu's rows.
constexpr int kBlack = 10;
constexpr int kWhite = 12;

// A hawk-dove game between an owner and an intruder, a formula in every cell;
// the intruder's third strategy is drawn in a colour chosen from the menu.
void ownerAndIntruder(WindowConfigure& d)
{
    chooseGameType(d, QStringLiteral("Asymmetric 3x3"));
    type(d.EditRoleName(0), QStringLiteral("Owner"));
    type(d.EditRoleName(1), QStringLiteral("Intruder"));
    chooseLetter(d.varNameSelector(0), QStringLiteral("V"));
    type(d.editVarDefinition(0), QStringLiteral("value of the site"));
    chooseLetter(d.varNameSelector(1), QStringLiteral("C"));
    type(d.editVarDefinition(1), QStringLiteral("cost of a fight"));
    QTest::mouseClick(d.ColorStrategy2(2), Qt::LeftButton);
}

const QStringList kFormulas1{"(V-C)/2", "V", "V/2", "0", "V/2", "V/4", "(V-C)/4", "3*V/4", "V/2"};
// "V*" fails, so its cell is pale red.
const QStringList kFormulas2{"(V-C)/2", "0", "V*", "V", "V/2", "3*V/4", "C-V", "V/4", "min(V,C)"};

} // namespace

// The games read, each made as the user makes it: the hawk-dove game with the
// intruder's third strategy in black, or in white; and a two-role 3x3 game
// with its default names and colours (role 2's orange, aqua and pale green
// are light colours).
enum class Game { OwnerAndIntruder, WhiteName, TwoRoleDefaults };
Q_DECLARE_METATYPE(Game)

using Read = std::function<Readings(WindowGame&)>;
Q_DECLARE_METATYPE(Read)

class TestDarkPalette : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data()
    {
        QTest::addColumn<QPalette>("desktopPalette");
        QTest::newRow("Adwaita-Dark") << adwaitaDark();
        QTest::newRow("Breeze Dark") << breezeDark();
        QTest::newRow("high contrast inverse") << highContrastInverse();
        QTest::newRow("KDE's default grey") << kdeDefault();
    }

    // The names as the light look draws them, for the dark looks to match.
    void initTestCase()
    {
        m_lightPalette = QApplication::palette();
        for (const Game game : {Game::OwnerAndIntruder, Game::WhiteName, Game::TwoRoleDefaults}) {
            m_fixture.startApp();
            WindowGame* w = makeGame(game);
            QVERIFY(w);
            for (const Name& name : names(*w))
                m_lightLook[game].insert(name.what, inkOf(shownIn(w, name.label)));
            m_fixture.stopApp();
            QCOMPARE(m_lightLook[game].size(), 18);
        }
        // The caret stays drawn while its field has the focus.
        m_flashTime = QGuiApplication::styleHints()->cursorFlashTime();
        QGuiApplication::styleHints()->setCursorFlashTime(0);
    }

    void cleanupTestCase()
    {
        QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime);
        QApplication::setPalette(m_lightPalette);
    }

    void init()
    {
        QFETCH_GLOBAL(QPalette, desktopPalette);
        QApplication::setPalette(desktopPalette);
        m_fixture.startApp();
    }
    void cleanup()
    {
        m_fixture.stopApp();
        QApplication::setPalette(m_lightPalette);
    }

    void textsRead_data()
    {
        QTest::addColumn<Game>("game");
        QTest::addColumn<Read>("read");
        const Game hawkDove = Game::OwnerAndIntruder;
        QTest::newRow("payoff cells") << hawkDove << Read([](WindowGame& w) { return payoffCells(w); });
        QTest::newRow("number fields") << hawkDove << Read([](WindowGame& w) { return numberFields(w); });
        QTest::newRow("carets") << hawkDove << Read([](WindowGame& w) { return carets(w); });
        QTest::newRow("selected formula")
            << hawkDove << Read([](WindowGame& w) { return selectedFormula(w); });
        QTest::newRow("Configure Game")
            << hawkDove << Read([this](WindowGame& w) { return configureDialog(w); });
        QTest::newRow("About and role captions")
            << hawkDove << Read([this](WindowGame& w) { return windowTexts(w); });
        for (const auto& [row, game] :
             {std::pair("strategy names", hawkDove), std::pair("a white name", Game::WhiteName),
              std::pair("default names of two roles", Game::TwoRoleDefaults)})
            QTest::newRow(row) << game << Read([this, game = game](WindowGame& w) {
                return namesOnTheBetterGround(w, m_lightLook.value(game));
            });
        // Each name's ground is chosen as it is drawn, so a window opened
        // under the light look follows the desktop's new look.
        QTest::newRow("names of a window opened before the desktop changed its look")
            << hawkDove << Read([this](WindowGame&) {
                   const QPalette desktop = QApplication::palette();
                   QApplication::setPalette(m_lightPalette);
                   WindowGame* w = makeGame(Game::OwnerAndIntruder);
                   QApplication::setPalette(desktop);
                   return w ? namesOnTheBetterGround(*w, m_lightLook.value(Game::OwnerAndIntruder))
                            : Readings();
               });
        QTest::newRow("emptied proportion labels")
            << hawkDove << Read([this](WindowGame& w) { return emptiedProportionLabels(w); });
    }

    void textsRead()
    {
        QFETCH(Game, game);
        QFETCH(Read, read);
        WindowGame* w = makeGame(game);
        QVERIFY(w);
        const Readings readings = read(*w);
        QVERIFY(!readings.isEmpty());
        QStringList misreads;
        for (const Reading& r : readings)
            misreads << misread(r);
        misreads.removeAll(QString());
        QVERIFY2(misreads.isEmpty(), qPrintable(misreads.join(u'\n')));
    }

private:
    // Every formula, the failing one on pale red.
    static Readings payoffCells(WindowGame& w)
    {
        Readings readings;
        for (const auto* cells : {&w.grid()->MatrixEdit1, &w.grid()->MatrixEdit2}) {
            for (int k = 0; k < 9; ++k) {
                MatrixEditStyled* cell = cells->at(k / 3, k % 3);
                const QColor ground = cell->Value == QLatin1String("V*") ? PayoffGrid::failTint() : Qt::white;
                readings << Reading{QStringLiteral("cell \"%1\"").arg(cell->Value),
                                    inkOf(shown(cell->viewport())), ground};
            }
        }
        return readings;
    }

    // Every number field in use, "0.000" and ".000001" drawn through their
    // patterns included.
    static Readings numberFields(WindowGame& w)
    {
        QList<VariableField*> fields{w.VarBaseline, w.VarRelatedness, w.FreqLimitEdit, w.VarValue[0],
                                     w.VarValue[1]};
        for (int s = 0; s < 6; ++s)
            fields << w.PropValue[size_t(s)];
        Readings readings;
        for (VariableField* field : fields) {
            if (field->isVisible() && field->isEnabled())
                readings << Reading{QStringLiteral("field \"%1\"").arg(field->text()),
                                    inkOf(shown(field, insideFrame(field))), Qt::white};
        }
        return readings;
    }

    // The caret inverts the ground it is drawn on, so it reads on a white
    // field. It is what the focus adds where the caret stands; where the
    // focus adds nothing, no caret is drawn, and that reads as nothing.
    static Readings carets(WindowGame& w)
    {
        w.activateWindow();
        if (!QTest::qWaitForWindowActive(&w))
            return {};
        auto caretAtEnd = [&](QWidget* field, QWidget* drawn, const QRect& inside,
                              const std::function<QRect()>& place) {
            const bool tookFocus = moveFocus(field);
            const QRect caret = place();
            const QImage focused = shown(drawn, inside);
            const bool gaveFocus = moveFocus(field, w.CheckRelated);
            const QImage unfocused = shown(drawn, inside);
            const Ink fieldInk = inkOf(focused);
            const Ink added = inkOf(focused, [&](QPoint p) {
                return caret.contains(p + inside.topLeft()) && focused.pixel(p) != unfocused.pixel(p);
            });
            const bool caretDrawn = tookFocus && gaveFocus && added.ground;
            return Reading{QStringLiteral("%1 caret").arg(field->metaObject()->className()),
                           {fieldInk.ground, caretDrawn ? added.ground : fieldInk.ground},
                           Qt::white};
        };
        MatrixEditStyled* cell = w.grid()->MatrixEdit1.at(0, 0);
        VariableField* number = w.VarBaseline;
        return {caretAtEnd(cell, cell->viewport(), cell->viewport()->rect(),
                           [&] {
                               cell->moveCursor(QTextCursor::End);
                               return cell->cursorRect().adjusted(-1, 0, 1, 0);
                           }),
                caretAtEnd(number, number, insideFrame(number), [&] {
                    number->end(false);
                    return number->inputMethodQuery(Qt::ImCursorRectangle).toRect().adjusted(-1, 0, 1, 0);
                })};
    }

    // The whole formula selected: its text on the desktop's highlight, a
    // pair of their own, which reads as well as the desktop makes it (but
    // for the glyphs' blended edges: a light glyph this small covers no
    // pixel fully). The caret after it is not the selection.
    static Readings selectedFormula(WindowGame& w)
    {
        MatrixEditStyled* cell = w.grid()->MatrixEdit1.at(0, 0);
        w.activateWindow();
        if (!moveFocus(cell))
            return {};
        cell->selectAll();
        const QRect caret = cell->cursorRect().adjusted(-1, 0, 1, 0);
        const QImage selected = shown(cell->viewport());
        const QRgb field = inkOf(selected).ground;
        const QPalette palette = QApplication::palette();
        const QColor highlight = palette.color(QPalette::Highlight);
        return {Reading{
            QStringLiteral("selected formula"),
            inkOf(selected, [&](QPoint p) { return selected.pixel(p) != field && !caret.contains(p); }),
            highlight, 0.95 * contrast(palette.color(QPalette::HighlightedText).rgb(), highlight.rgb())}};
    }

    // Configure Game's text fields are white with black text; its labels
    // are on the window's ground.
    Readings configureDialog(WindowGame& w)
    {
        Readings readings;
        m_fixture.ui->dialogAnswer = [&](QDialog& dialog) {
            dialog.show();
            if (!QTest::qWaitForWindowExposed(&dialog))
                return int(QDialog::Rejected);
            const auto& d = static_cast<WindowConfigure&>(dialog);
            for (QLineEdit* field : {d.EditRoleName(0), d.EditRoleName(1), d.editVarDefinition(0)})
                readings << Reading{QStringLiteral("field \"%1\"").arg(field->text()),
                                    inkOf(shown(field, insideFrame(field))), Qt::white};
            for (QLabel* label : dialog.findChildren<QLabel*>()) {
                if (label->isVisible() && label->isEnabled() && !label->text().isEmpty())
                    readings << Reading{QStringLiteral("label \"%1\"").arg(label->text()),
                                        inkOf(shownIn(&dialog, label)), QColor()};
            }
            return int(QDialog::Rejected);
        };
        w.BtnConfigure->click();
        return readings;
    }

    // About's text and the role captions are on the window's ground.
    Readings windowTexts(WindowGame& w)
    {
        if (!m_fixture.app->MenuAbout())
            return {};
        WindowAbout* about = WindowAbout::existing();
        if (!about || !QTest::qWaitForWindowExposed(about))
            return {};
        return {Reading{QStringLiteral("About"), inkOf(shownIn(about, about->StaticText1)), QColor()},
                Reading{QStringLiteral("role caption"), inkOf(shownIn(&w, w.grid()->RoleHead[0])), QColor()},
                Reading{QStringLiteral("role caption"), inkOf(shownIn(&w, w.grid()->RoleHead[1])), QColor()}};
    }

    // Every strategy name the window shows: the proportion labels and both
    // grids' heads.
    struct Name {
        QString what;
        NameLabel* label;
    };
    static QList<Name> names(WindowGame& w)
    {
        QList<Name> shown;
        auto add = [&](const QString& where, NameLabel* label) {
            if (label->isVisible())
                shown << Name{QStringLiteral("%1 \"%2\"").arg(where, label->text()), label};
        };
        for (int s = 0; s < 6; ++s)
            add(QStringLiteral("proportion slot %1").arg(s), w.PropLabel[size_t(s)]);
        const PayoffGrid& grid = *w.grid();
        for (int i = 0; i < 3; ++i) {
            add(QStringLiteral("role 1 row head"), grid.MatrixStrategyHeadRow1.at(i));
            add(QStringLiteral("role 2 row head"), grid.MatrixStrategyHeadRow2.at(i));
            add(QStringLiteral("role 1 column head"), grid.MatrixStrategyHeadCol1.at(i));
            add(QStringLiteral("role 2 column head"), grid.MatrixStrategyHeadCol2.at(i));
        }
        return shown;
    }

    // Each name on the better of two grounds for its colour, as readable as
    // it is there: the ground it has in the light look, as the light look
    // drew it, or the palette's own window (what lies behind the name), as a
    // plain label in its colour draws it there.
    static Readings namesOnTheBetterGround(WindowGame& w, const QMap<QString, Ink>& lightLook)
    {
        Readings readings;
        for (const Name& name : names(w)) {
            const Ink light = lightLook.value(name.what);
            const Ink window = inkOf(plainNamePicture(*name.label, groundBehind(name.label)));
            const Ink& better = window.ratio() > light.ratio() ? window : light;
            readings << Reading{name.what, inkOf(shownIn(&w, name.label)), QColor(better.ground),
                                better.ratio()};
        }
        return readings;
    }

    // Slots left empty when the game shrinks show nothing of the strategy
    // they had: the palette's disabled text on its ground, should one show.
    Readings emptiedProportionLabels(WindowGame& w)
    {
        configure(w, [](WindowConfigure& d) { chooseGameType(d, QStringLiteral("Asymmetric 2x2")); });
        const QPalette palette = QApplication::palette();
        const QColor ground = palette.color(QPalette::Window);
        const double least =
            contrast(palette.color(QPalette::Disabled, QPalette::WindowText).rgb(), ground.rgb());
        Readings readings;
        for (int s : {2, 5}) {
            NameLabel* label = w.PropLabel[size_t(s)];
            if (!label->isVisible() && !label->isEnabled())
                readings << Reading{QStringLiteral("emptied slot %1 \"%2\"").arg(s).arg(label->text()),
                                    inkOf(drawnOnGround(label, ground)), ground, least};
        }
        return readings;
    }

    void configure(WindowGame& w, const std::function<void(WindowConfigure&)>& edit)
    {
        m_fixture.ui->dialogAnswer = [&](QDialog& dialog) {
            auto& d = static_cast<WindowConfigure&>(dialog);
            edit(d);
            QTest::mouseClick(d.btnOK, Qt::LeftButton);
            return int(QDialog::Accepted);
        };
        w.BtnConfigure->click();
        m_fixture.ui->dialogAnswer = nullptr;
    }

    // Made as the user makes it: New, Configure Game (for the hawk-dove
    // game: black or white chosen from the colour menu), the formulas, then
    // "related" and "limit" ticked, so every number field is in use.
    WindowGame* makeGame(Game game)
    {
        WindowGame* w = m_fixture.app->NewWindow();
        if (!w || !QTest::qWaitForWindowExposed(w))
            return nullptr;
        if (game == Game::TwoRoleDefaults) {
            configure(*w, [](WindowConfigure& d) { chooseGameType(d, QStringLiteral("Asymmetric 3x3")); });
            const bool defaults = w->RoleCount == 2 && w->StrategyCount == 3 && w->StrategyColorNum2(0) == 5
                && w->StrategyColorNum2(1) == 6 && w->StrategyColorNum2(2) == 7;
            return defaults ? w : nullptr;
        }
        const int colour = game == Game::WhiteName ? kWhite : kBlack;
        m_fixture.ui->menuAnswer = [colour](QMenu& menu) { return menu.actions().at(colour); };
        configure(*w, ownerAndIntruder);
        m_fixture.ui->menuAnswer = nullptr;
        if (w->RoleCount != 2 || w->StrategyCount != 3 || w->StrategyColorNum2(2) != colour)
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
    QMap<Game, QMap<QString, Ink>> m_lightLook;
    int m_flashTime = 0;
};

KELVANE_TEST_MAIN(TestDarkPalette)
#include "tst_darkpalette.moc"
