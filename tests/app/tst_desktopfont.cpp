// The windows that place their controls by coordinates, made after the
// application took a desktop's style and large font as a platform theme
// gives them: the game window, its Configure Game dialog and the About
// window show every text whole, measured with each control's own font and
// style, every default strategy name included, and a name too long for its
// place ends in "…"; menus and the notes window keep the desktop's font and
// style.

#include "AppTestSupport.h"
#include "ControlLook.h"
#include "FieldPicture.h"
#include "Numbers.h"
#include "TestMain.h"
#include "VarNamePopup.h"
#include "VariableField.h"
#include "WindowAbout.h"
#include "WindowConfigure.h"
#include "WindowNotes.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <algorithm>
#include <functional>

namespace {

QString describe(const QWidget* w, const QString& text)
{
    return QStringLiteral("%1 \"%2\"").arg(QLatin1String(w->metaObject()->className()), text);
}

// "" when text fits the room, else what it needs against what it has.
QString misfit(const QWidget* w, const QString& text, const QRect& needed, const QRect& room)
{
    if (text.isEmpty() || room.contains(needed))
        return QString();
    return QStringLiteral("%1 needs %2x%3 in %4x%5")
        .arg(describe(w, text))
        .arg(needed.width())
        .arg(needed.height())
        .arg(room.width())
        .arg(room.height());
}

// A name label draws as much of its name as fits, then "…".
QString drawnText(const QLabel* label)
{
    const auto* name = qobject_cast<const NameLabel*>(label);
    return name ? name->shownText() : label->text();
}

QString labelMisfit(const QLabel* label)
{
    const QString shown = drawnText(label);
    if (shown.isEmpty())
        return QString();
    const QFontMetrics fm = label->fontMetrics();
    const int m = label->margin();
    QRect room = label->contentsRect().adjusted(m, m, -m, -m);
    const int indent = label->indent() >= 0 ? label->indent()
        : label->frameWidth() > 0           ? fm.horizontalAdvance(QLatin1Char('x')) / 2
                                            : 0;
    if (!(label->alignment() & Qt::AlignHCenter))
        room.setWidth(room.width() - indent);
    const int flags = Qt::TextExpandTabs | (label->wordWrap() ? Qt::TextWordWrap : 0);
    const QRect bounds(room.left(), room.top(), label->wordWrap() ? room.width() : 0xFFFF, 0xFFFF);
    QRect text = fm.boundingRect(bounds, flags, shown);
    text.moveTopLeft(room.topLeft());
    return misfit(label, shown, text, room);
}

// A check box's or radio button's text is drawn in the style's contents
// rectangle beside the indicator.
QString toggleMisfit(const QAbstractButton* button, QStyle::SubElement contents)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect room = button->style()->subElementRect(contents, &option, button);
    const QRect text = button->style()->itemTextRect(button->fontMetrics(), room,
                                                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                                                     button->isEnabled(), button->text());
    return misfit(button, button->text(), text, room);
}

QString pushButtonMisfit(const QPushButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    if (button->autoDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    if (button->isDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const QRect text =
        button->style()->itemTextRect(button->fontMetrics(), room, Qt::AlignCenter | Qt::TextShowMnemonic,
                                      button->isEnabled(), button->text());
    return misfit(button, button->text(), text, room);
}

// Every row of a pop-up, as it would show when chosen: the label is drawn
// one pixel inside the edit field, which clips it.
QStringList comboMisfits(const QComboBox* combo)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    option.subControls = QStyle::SC_All;
    const QRect room = combo->style()
                           ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
                           .adjusted(1, 0, -1, 0);
    QStringList misfits;
    for (int i = 0; i < combo->count(); ++i) {
        const QString item = combo->itemText(i);
        if (item.isEmpty())
            continue;
        const QRect text = combo->style()->itemTextRect(combo->fontMetrics(), room,
                                                        Qt::AlignLeft | Qt::AlignVCenter, true, item);
        if (const QString m = misfit(combo, item, text, room); !m.isEmpty())
            misfits << m;
    }
    return misfits;
}

QString groupMisfit(const QGroupBox* group)
{
    if (group->title().isEmpty())
        return QString();
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.textAlignment = group->alignment();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    option.lineWidth = 1;
    const QRect text =
        group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    return misfit(group, group->title(), text, group->rect());
}

// A line edit's text runs inside the frame and the text margins, two pixels
// in at each side; one pixel is kept for the cursor. Text fields scroll, so
// only their line height counts; a numeric field's number must fit whole.
QString lineEditMisfit(const QLineEdit* field, const QString& shown, bool wholeWidth)
{
    QStyleOptionFrame option;
    option.initFrom(field);
    option.lineWidth =
        field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    option.state |= QStyle::State_Sunken;
    const QRect room = field->style()
                           ->subElementRect(QStyle::SE_LineEditContents, &option, field)
                           .marginsRemoved(field->textMargins())
                           .adjusted(2, 0, -2, 0);
    const QFontMetrics fm = field->fontMetrics();
    const int width = wholeWidth ? fm.horizontalAdvance(shown) + 1 : 0;
    const QRect text(room.left(), room.top() + (room.height() - fm.height() + 1) / 2, width, fm.height());
    return misfit(field, shown.isEmpty() ? QStringLiteral("(empty)") : shown, text, room);
}

// The number a numeric field shows while it is not edited.
QString shownNumber(const VariableField* field)
{
    return field->displayPattern.isEmpty()
        ? field->text()
        : formatPattern(textToNumber(field->text()), field->displayPattern);
}

// The texts of the layout's visible controls that do not show whole, and
// the controls that do not draw with the style the layout is made for.
QStringList cutTexts(QWidget* layout)
{
    QStringList cut;
    auto add = [&](const QString& m) {
        if (!m.isEmpty())
            cut << m;
    };
    for (QWidget* w : layout->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        // A style sheet draws over the layout's style.
        if (w->style() != layoutStyle() && w->styleSheet().isEmpty())
            cut << describe(w, w->objectName()) + QStringLiteral(" draws with ") + w->style()->name();
        if (auto* label = qobject_cast<QLabel*>(w))
            add(labelMisfit(label));
        else if (auto* check = qobject_cast<QCheckBox*>(w))
            add(toggleMisfit(check, QStyle::SE_CheckBoxContents));
        else if (auto* radio = qobject_cast<QRadioButton*>(w))
            add(toggleMisfit(radio, QStyle::SE_RadioButtonContents));
        else if (auto* push = qobject_cast<QPushButton*>(w))
            add(pushButtonMisfit(push));
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            cut << comboMisfits(combo);
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            add(groupMisfit(group));
        else if (auto* number = qobject_cast<VariableField*>(w))
            add(lineEditMisfit(number, shownNumber(number), true));
        else if (auto* field = qobject_cast<QLineEdit*>(w))
            add(lineEditMisfit(field, field->text(), false));
    }
    return cut;
}

// What a plain label of the name label's style, colours, font, alignment and
// size draws showing text, on the ground the name label has.
QImage plainNamePicture(const NameLabel& name, const QString& text, QRgb ground)
{
    QLabel plain;
    plain.setStyle(name.style());
    plain.setPalette(name.palette());
    plain.setFont(name.font());
    plain.setAlignment(name.alignment());
    plain.setTextFormat(Qt::PlainText);
    plain.resize(name.size());
    plain.setText(text);
    QImage picture(name.size(), QImage::Format_RGB32);
    picture.fill(ground);
    plain.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

// The names that the layout's visible name labels do not show whole, as
// drawn; one shortened without a visible "…" is told as cut.
QStringList elidedNames(QWidget* layout)
{
    QStringList elided;
    for (NameLabel* name : layout->findChildren<NameLabel*>()) {
        if (!name->isVisible())
            continue;
        const QString shown = name->shownText();
        const QImage drawn = fieldPicture(*name);
        if (drawn != plainNamePicture(*name, shown, drawn.pixel(0, 0)))
            elided << QStringLiteral("\"%1\" not drawn as \"%2\"").arg(name->text(), shown);
        else if (shown != name->text())
            elided << (shown.endsWith(QChar(0x2026)) ? name->text() : QStringLiteral("cut to ") + shown);
    }
    return elided;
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

// What the user does in Configure Game to make a row's game.
using Edit = std::function<void(WindowConfigure&)>;

void twoRolesNamed(WindowConfigure& d)
{
    d.popGameType->setCurrentIndex(d.popGameType->findText(QStringLiteral("Asymmetric 3x3")));
    type(d.EditRoleName(0), QStringLiteral("Owner"));
    type(d.EditRoleName(1), QStringLiteral("Intruder"));
    const QStringList names1{"Hawk", "Dove", "Bourgeois"};
    const QStringList names2{"Fight", "Flee", "Bluff"};
    for (int i = 0; i < 3; ++i) {
        type(d.EditStrategyName1(i), names1.at(i));
        type(d.EditStrategyName2(i), names2.at(i));
    }
    chooseLetter(d.varNameSelector(0), QStringLiteral("V"));
    type(d.editVarDefinition(0), QStringLiteral("value of the site"));
    chooseLetter(d.varNameSelector(1), QStringLiteral("C"));
    type(d.editVarDefinition(1), QStringLiteral("cost of a fight"));
}

Edit gameType(const QString& type)
{
    return [type](WindowConfigure& d) { d.popGameType->setCurrentIndex(d.popGameType->findText(type)); };
}

const QString kLongName = QStringLiteral("A strategy with a very long name indeed");

void twoRolesOneLongName(WindowConfigure& d)
{
    gameType(QStringLiteral("Asymmetric 3x3"))(d);
    type(d.EditStrategyName1(0), kLongName);
}

} // namespace

Q_DECLARE_METATYPE(Edit)

class TestDesktopFont : public QObject {
    Q_OBJECT
private slots:
    // Every style this machine offers, as a desktop sets it for every Qt
    // program, with the desktop fonts that cut the layouts when the windows
    // took their size.
    void initTestCase_data()
    {
        QTest::addColumn<QString>("desktopStyle");
        QTest::addColumn<int>("desktopPoints");
        for (const QString& style : QStyleFactory::keys()) {
            for (int points : {11, 14})
                QTest::addRow("%s, DejaVu Sans %d pt", qPrintable(style), points) << style << points;
        }
    }

    void init()
    {
        QFETCH_GLOBAL(QString, desktopStyle);
        QFETCH_GLOBAL(int, desktopPoints);
        m_testFont = QApplication::font();
        QApplication::setStyle(desktopStyle);
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), desktopPoints));
        m_fixture.startApp();
    }

    void cleanup()
    {
        m_fixture.stopApp();
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setFont(m_testFont);
    }

    void gameWindowShowsWholeTexts_data() { games(); }
    void gameWindowShowsWholeTexts()
    {
        WindowGame* w = gameAsTheUserMakesIt();
        QVERIFY(w);
        QVERIFY2(w->VarRelatedness->isEnabled() && w->FreqLimitEdit->isEnabled(), "related and limit in use");
        const QStringList cut = cutTexts(w->Content);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
        // Only a name too long for its place ends in "…": the proportion
        // slot and the two heads that show it.
        QFETCH(int, elidedLongNames);
        QCOMPARE(elidedNames(w->Content), QStringList(elidedLongNames, kLongName));
        // The fields show their numbers through their patterns.
        QCOMPARE(fieldPicture(*w->VarRelatedness),
                 plainFieldPicture(*w->VarRelatedness, QStringLiteral("0.000")));
        QCOMPARE(fieldPicture(*w->FreqLimitEdit),
                 plainFieldPicture(*w->FreqLimitEdit, QStringLiteral(".000001")));
    }

    // The dialog as Configure Game fills it from the game.
    void configureDialogShowsWholeTexts_data() { games(); }
    void configureDialogShowsWholeTexts()
    {
        WindowGame* w = gameAsTheUserMakesIt();
        QVERIFY(w);
        QStringList cut{QStringLiteral("the dialog did not open")};
        m_fixture.ui->dialogAnswer = [&](QDialog& dialog) {
            dialog.show();
            if (QTest::qWaitForWindowExposed(&dialog))
                cut = cutTexts(&dialog);
            QTest::mouseClick(static_cast<WindowConfigure&>(dialog).btnCancel, Qt::LeftButton);
            return int(QDialog::Rejected);
        };
        w->BtnConfigure->click();
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    }

    void aboutWindowShowsWholeTexts()
    {
        QVERIFY(m_fixture.app->MenuAbout());
        WindowAbout* about = WindowAbout::existing();
        QVERIFY(about);
        QVERIFY(QTest::qWaitForWindowExposed(about));
        const QStringList cut = cutTexts(about);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    }

    // Only the fixed layouts are drawn at their own size and style: menus,
    // the colour menus of Configure Game and the notes keep the desktop's.
    void menusAndNotesKeepTheDesktopLook()
    {
        WindowGame* w = m_fixture.app->NewWindow();
        QVERIFY(w);
        w->WindowShowNotes();
        QVERIFY(w->MyNotesWindow);
        const QFontInfo desktop(QApplication::font());
        for (QWidget* keeps : {static_cast<QWidget*>(w->menuBar()), static_cast<QWidget*>(w->MutationMenu),
                               static_cast<QWidget*>(w->MyNotesWindow->TextNotes)}) {
            const QFontInfo font(keeps->font());
            QCOMPARE(font.family(), desktop.family());
            QCOMPARE(font.pixelSize(), desktop.pixelSize());
            QCOMPARE(keeps->style(), QApplication::style());
        }
        QCOMPARE(w->menuBar()->actions().constFirst()->menu()->style(), QApplication::style());

        QList<QMenu*> colourMenus;
        bool desktopStyle = false;
        m_fixture.ui->dialogAnswer = [&](QDialog& dialog) {
            colourMenus = dialog.findChildren<QMenu*>();
            desktopStyle = std::all_of(colourMenus.cbegin(), colourMenus.cend(),
                                       [](const QMenu* m) { return m->style() == QApplication::style(); });
            return int(QDialog::Rejected);
        };
        w->BtnConfigure->click();
        QVERIFY(!colourMenus.isEmpty());
        QVERIFY(desktopStyle);
    }

    // A pop-up's drop-down list is part of its control and drawn like it.
    void popUpListFollowsItsControl()
    {
        WindowGame* w = m_fixture.app->NewWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QStyle* list = nullptr;
        const QStyle* listWindow = nullptr;
        m_fixture.ui->dialogAnswer = [&](QDialog& dialog) {
            auto& d = static_cast<WindowConfigure&>(dialog);
            dialog.show();
            if (QTest::qWaitForWindowExposed(&dialog)) {
                d.popGameType->showPopup();
                list = d.popGameType->view()->style();
                listWindow = d.popGameType->view()->window()->style();
                d.popGameType->hidePopup();
            }
            return int(QDialog::Rejected);
        };
        w->BtnConfigure->click();
        QCOMPARE(list, layoutStyle());
        QCOMPARE(listWindow, layoutStyle());
    }

private:
    // The rows: each game made as a user makes it, with the relatedness and
    // the limit switched on; every game type with its default names.
    void games()
    {
        QTest::addColumn<Edit>("configure");
        QTest::addColumn<int>("elidedLongNames");
        QTest::newRow("symmetric 2x2") << Edit() << 0;
        for (int n = 3; n <= 6; ++n) {
            const QString type = QStringLiteral("Symmetric %1x%1").arg(n);
            QTest::addRow("symmetric %dx%d", n, n) << gameType(type) << 0;
        }
        QTest::newRow("two roles 2x2") << gameType(QStringLiteral("Asymmetric 2x2")) << 0;
        QTest::newRow("two roles 3x3") << gameType(QStringLiteral("Asymmetric 3x3")) << 0;
        QTest::newRow("two roles 3x3, named, with variables") << Edit(twoRolesNamed) << 0;
        QTest::newRow("two roles 3x3, a long name") << Edit(twoRolesOneLongName) << 3;
    }

    WindowGame* gameAsTheUserMakesIt()
    {
        QFETCH(Edit, configure);
        WindowGame* w = m_fixture.app->NewWindow();
        if (!w || !QTest::qWaitForWindowExposed(w))
            return nullptr;
        if (configure) {
            m_fixture.ui->dialogAnswer = [&](QDialog& dialog) {
                auto& d = static_cast<WindowConfigure&>(dialog);
                configure(d);
                QTest::mouseClick(d.btnOK, Qt::LeftButton);
                return int(QDialog::Accepted);
            };
            w->BtnConfigure->click();
            m_fixture.ui->dialogAnswer = nullptr;
        }
        w->CheckRelated->click();
        w->CheckLimitFreq->click();
        return w;
    }

    AppFixture<> m_fixture;
    QFont m_testFont;
};

KELVANE_TEST_MAIN(TestDesktopFont)
#include "tst_desktopfont.moc"
