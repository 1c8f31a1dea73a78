// The Configure Game dialog on its own: its controls at creation, its layout
// for each game type, its handlers, and the values it hands back.

#include "TestMain.h"

#include "ColorMenu.h"
#include "Controls.h"
#include "Geometry.h"
#include "VarNamePopup.h"
#include "WindowConfigure.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>

namespace {

using Dialog = std::unique_ptr<WindowConfigure>;

// Builds the dialog through WindowConfigure::create and lays it out only when roles is positive,
// so newDialog() with no arguments gives a dialog that has never had a game type, which
// newDialogHasNoGameType depends on.
Dialog newDialog(int roles = 0, int strategies = 0)
{
    Dialog d = WindowConfigure::create();
    if (roles > 0)
        d->ShowGameType(roles, strategies);
    return d;
}

// Gathers the left edge of each widget's contentRect in the order given, so one whole row of
// controls can be checked against a single expected list.
QList<int> lefts(const QList<QWidget*>& widgets)
{
    QList<int> list;
    for (QWidget* w : widgets)
        list << contentRect(w).left();
    return list;
}

// Same as lefts but for top edges; the order follows the input list, which the callers build with
// role 1 controls before role 2 controls.
QList<int> tops(const QList<QWidget*>& widgets)
{
    QList<int> list;
    for (QWidget* w : widgets)
        list << contentRect(w).top();
    return list;
}

// Keeps only the controls whose own hidden flag is clear, in array order; most tests never show
// the dialog, so this goes by isHidden rather than isVisible.
template <class T>
QList<QWidget*> shown(const Array<T*>& controls)
{
    QList<QWidget*> list;
    for (T* c : controls)
        if (!c->isHidden())
            list << c;
    return list;
}

// Turns a brace list of strings into an Array<QString>, so inputs and expected values can be
// written inline.
Array<QString> texts(std::initializer_list<QString> values) { return Array<QString>(values); }

} // namespace

// Each slot builds its own dialog through newDialog, so no dialog state carries over from one slot
// to the next.
class TestWindowConfigure : public QObject {
    Q_OBJECT
private slots:
    // Checks the dialog before ShowGameType is ever called: no popGameType row is chosen, the role
    // group and every strategy control are hidden, and the second role's controls sit at x 600 or
    // beyond, past the right edge of the 600-wide dialog.
    void newDialogHasNoGameType()
    {
        Dialog d = newDialog();
        QCOMPARE(d->windowTitle(), QStringLiteral("Configure Game"));
        QCOMPARE(d->size(), QSize(600, 364));
        QCOMPARE(d->popGameType->currentIndex(), -1);
        QCOMPARE(d->popGameType->count(), 7);
        QCOMPARE(d->popGameType->itemText(5), QStringLiteral("Asymmetric 2x2"));
        QVERIFY(d->GroupRoleDef->isHidden());
        QVERIFY(shown(d->ColorStrategy1).isEmpty() && shown(d->EditStrategyName1).isEmpty());
        QVERIFY(shown(d->ColorStrategy2).isEmpty() && shown(d->EditStrategyName2).isEmpty());
        QVERIFY(contentRect(d->EditStrategyName2(0)).left() >= 600);
        QVERIFY(contentRect(d->ColorStrategy2(2)).left() >= 600);
        // 226 is 364 - 138 and btnOK's 324 is 364 - 40, the same offsets from the bottom that
        // layout() checks for every height, so the unconfigured dialog uses the two-role height of
        // 364.
        QCOMPARE(contentRect(d->GroupVariableDef), QRect(20, 226, 560, 86));
        QCOMPARE(contentRect(d->btnOK), QRect(350, 324, 80, 20));
        QCOMPARE(contentRect(d->btnCancel), QRect(170, 324, 80, 20));
        QVERIFY(d->btnOK->isDefault());
        for (QLineEdit* def : d->editVarDefinition)
            QVERIFY(!def->isEnabled());
        QList<int> colours;
        for (ColorMenu* c : d->ColorStrategy1)
            colours << c->GetColorIndex();
        for (ColorMenu* c : d->ColorStrategy2)
            colours << c->GetColorIndex();
        // Six first-role buttons default to 0, 1, 2, 3, 5, 6 (4 is absent) and three second-role
        // buttons default to 0, 1, 2; everySlotComesBackTrimmed falls back to these values.
        QCOMPARE(colours, QList<int>({0, 1, 2, 3, 5, 6, 0, 1, 2}));
        // Every letter selector starts with the same 51 entries; lettersAreSharedOut shows entries
        // being withdrawn once letters are taken.
        for (VarNamePopup* v : d->varNameSelector)
            QCOMPARE(v->count(), 51);
        // result stays false until the dialog is accepted; keysAndButtonsEndTheDialog presets it
        // to the opposite value to prove that both outcomes are written.
        QVERIFY(!d->result);
    }

    // One row for each game type, named exactly as its popGameType item so layout() can compare
    // currentText with the data tag; positions are listed role 1 first, then role 2.
    void layout_data()
    {
        QTest::addColumn<int>("roles");
        QTest::addColumn<int>("strategies");
        QTest::addColumn<int>("height");
        QTest::addColumn<QRect>("strategyGroup");
        QTest::addColumn<QList<int>>("colourLefts");
        QTest::addColumn<QList<int>>("nameLefts");
        QTest::addColumn<int>("nameWidth");
        QTest::addColumn<QList<int>>("colourTops");
        QTest::addColumn<QList<int>>("nameTops");
        // Two strategies fit on one line at 235 wide and three at 144 wide; a second line makes
        // the strategy group 86 high instead of 52 and the dialog 304 high instead of 270, both 34
        // pixels more.
        QTest::newRow("Symmetric 2x2")
            << 1 << 2 << 270 << QRect(20, 74, 560, 52) << QList<int>{32, 306} << QList<int>{58, 332} << 235
            << QList<int>{97, 97} << QList<int>{97, 97};
        QTest::newRow("Symmetric 3x3")
            << 1 << 3 << 270 << QRect(20, 74, 560, 52) << QList<int>{32, 215, 398} << QList<int>{58, 241, 424}
            << 144 << QList<int>{97, 97, 97} << QList<int>{97, 97, 97};
        // Four strategies wrap two to a line, and the second line sits 32 pixels lower, at 129
        // instead of 97; five and six strategies wrap three to a line.
        QTest::newRow("Symmetric 4x4") << 1 << 4 << 304 << QRect(20, 74, 560, 86)
                                       << QList<int>{32, 306, 32, 306} << QList<int>{58, 332, 58, 332} << 235
                                       << QList<int>{97, 97, 129, 129} << QList<int>{97, 97, 129, 129};
        QTest::newRow("Symmetric 5x5")
            << 1 << 5 << 304 << QRect(20, 74, 560, 86) << QList<int>{32, 215, 398, 32, 215}
            << QList<int>{58, 241, 424, 58, 241} << 144 << QList<int>{97, 97, 97, 129, 129}
            << QList<int>{97, 97, 97, 129, 129};
        QTest::newRow("Symmetric 6x6")
            << 1 << 6 << 304 << QRect(20, 74, 560, 86) << QList<int>{32, 215, 398, 32, 215, 398}
            << QList<int>{58, 241, 424, 58, 241, 424} << 144 << QList<int>{97, 97, 97, 129, 129, 129}
            << QList<int>{97, 97, 97, 129, 129, 129};
        // Role 1 then role 2; colour buttons stand a pixel below their names.
        QTest::newRow("Asymmetric 2x2")
            << 2 << 2 << 364 << QRect(20, 134, 560, 86) << QList<int>{138, 359, 138, 359}
            << QList<int>{164, 385, 164, 385} << 182 << QList<int>{158, 158, 190, 190}
            << QList<int>{157, 157, 189, 189};
        // With two roles the strategy group drops to y 134 below the role group, three names
        // shrink to 108 wide at 164, 311 and 459, and role 2 repeats those columns 32 pixels
        // lower.
        QTest::newRow("Asymmetric 3x3")
            << 2 << 3 << 364 << QRect(20, 134, 560, 86) << QList<int>{138, 285, 433, 138, 285, 433}
            << QList<int>{164, 311, 459, 164, 311, 459} << 108 << QList<int>{158, 158, 158, 190, 190, 190}
            << QList<int>{157, 157, 157, 189, 189, 189};
    }
    // Lays the dialog out through newDialog and compares every shown colour button and name field
    // with the row; both roles' controls are joined into one list, so a control appearing in the
    // wrong role or order fails the positional lists.
    void layout()
    {
        QFETCH(int, roles);
        QFETCH(int, strategies);
        QFETCH(int, height);
        Dialog d = newDialog(roles, strategies);
        // The data tag doubles as the expected popGameType text, so a row named differently from
        // its item fails here.
        QCOMPARE(d->popGameType->currentText(), QString::fromLatin1(QTest::currentDataTag()));
        QCOMPARE(d->size(), QSize(600, height));
        QTEST(contentRect(d->GroupStrategyDef), "strategyGroup");
        // The role group and both role labels are hidden exactly when there is one role.
        QCOMPARE(d->GroupRoleDef->isHidden(), roles == 1);
        QCOMPARE(d->labelRoleName(0)->isHidden(), roles == 1);
        QCOMPARE(d->labelRoleName(1)->isHidden(), roles == 1);

        const QList<QWidget*> colours = shown(d->ColorStrategy1) + shown(d->ColorStrategy2);
        const QList<QWidget*> names = shown(d->EditStrategyName1) + shown(d->EditStrategyName2);
        QCOMPARE(shown(d->ColorStrategy1).size(), strategies);
        // Second-role controls appear only in two-role games, and then in the same number as the
        // first role's.
        QCOMPARE(shown(d->ColorStrategy2).size(), roles == 2 ? strategies : 0);
        QTEST(lefts(colours), "colourLefts");
        QTEST(lefts(names), "nameLefts");
        QTEST(tops(colours), "colourTops");
        QTEST(tops(names), "nameTops");
        for (QWidget* name : names)
            QTEST(name->width(), "nameWidth");
        for (QWidget* colour : colours)
            QCOMPARE(colour->size(), QSize(22, 22));

        // The variables and the buttons keep their distance from the bottom.
        QCOMPARE(contentRect(d->GroupVariableDef), QRect(20, height - 138, 560, 86));
        // Offsets from the variable group's top: the selector is 56 down at x 216 and the
        // definition field 54 down at x 264; at height 270 the group is at 132, so the fifth
        // selector lands at y 188.
        QCOMPARE(contentRect(d->varNameSelector(4)).topLeft(), QPoint(216, height - 138 + 56));
        QCOMPARE(contentRect(d->editVarDefinition(4)).topLeft(), QPoint(264, height - 138 + 54));
        // Buttons stay 40 above the bottom: 324 at height 364 and 230 at height 270.
        QCOMPARE(contentRect(d->btnOK).topLeft(), QPoint(350, height - 40));
        QCOMPARE(contentRect(d->btnCancel).topLeft(), QPoint(170, height - 40));
    }

    // Going from two roles to one hides role 2 and moves everything up by 94 pixels (364 to 270);
    // going back must reproduce the first geometry exactly, so whatever ShowGameType moves cannot
    // drift across repeated calls.
    void layoutFromTwoRolesToOne()
    {
        Dialog d = newDialog(2, 3);
        d->ShowGameType(1, 3);
        QCOMPARE(d->height(), 270);
        QVERIFY(d->GroupRoleDef->isHidden());
        QVERIFY(d->labelRoleName(0)->isHidden() && d->labelRoleName(1)->isHidden());
        QVERIFY(shown(d->ColorStrategy2).isEmpty() && shown(d->EditStrategyName2).isEmpty());
        QCOMPARE(contentRect(d->GroupStrategyDef), QRect(20, 74, 560, 52));
        // 226 - 94 = 132, which matches height - 138 for the 270-high dialog.
        QCOMPARE(contentRect(d->GroupVariableDef).topLeft(), QPoint(20, 226 - 94));
        QCOMPARE(contentRect(d->btnOK).topLeft(), QPoint(350, 324 - 94));
        QCOMPARE(contentRect(d->btnCancel).topLeft(), QPoint(170, 324 - 94));
        // Back again: the same geometry as the first time.
        d->ShowGameType(2, 3);
        QCOMPARE(d->height(), 364);
        // 459, 189 and 108 are the Asymmetric 3x3 row's last name column, second-line name top and
        // name width, so the relayout matches a fresh one.
        QCOMPARE(contentRect(d->EditStrategyName2(2)), QRect(459, 189, 108, 22));
        QCOMPARE(contentRect(d->labelRoleName(1)).topLeft(), QPoint(32, 190));
    }

    // One role with 2 to 6 strategies maps to rows 0 to 4, and two roles with 2 or 3 strategies
    // map to rows 5 and 6; any other pair, including zero roles, leaves the index at -1.
    void showGameTypeChoosesTheRow_data()
    {
        QTest::addColumn<int>("roles");
        QTest::addColumn<int>("strategies");
        QTest::addColumn<int>("row");
        QTest::newRow("1, 2") << 1 << 2 << 0;
        QTest::newRow("1, 3") << 1 << 3 << 1;
        QTest::newRow("1, 6") << 1 << 6 << 4;
        QTest::newRow("2, 2") << 2 << 2 << 5;
        QTest::newRow("2, 3") << 2 << 3 << 6;
        QTest::newRow("2, 4 is no type") << 2 << 4 << -1;
        QTest::newRow("1, 1 is no type") << 1 << 1 << -1;
        QTest::newRow("0, 0 is no type") << 0 << 0 << -1;
    }
    void showGameTypeChoosesTheRow()
    {
        QFETCH(int, roles);
        QFETCH(int, strategies);
        QFETCH(int, row);
        Dialog d = newDialog();
        d->ShowGameType(roles, strategies);
        QCOMPARE(d->popGameType->currentIndex(), row);
        // Both outputs are preset to 9, so that when no row is chosen an unchanged 9 shows
        // GetGameType wrote nothing.
        int32_t gotRoles = 9, gotStrategies = 9;
        d->GetGameType(gotRoles, gotStrategies);
        if (row < 0) {
            QCOMPARE(gotRoles, 9); // nothing chosen, nothing read
            QCOMPARE(gotStrategies, 9);
        } else {
            QCOMPARE(gotRoles, roles);
            QCOMPARE(gotStrategies, strategies);
        }
    }

    // Feeds every Show method and reads every Get method back: surrounding spaces are stripped
    // from role names, strategy names and definitions, and a name of spaces alone comes back
    // empty.
    void everySlotComesBackTrimmed()
    {
        Dialog d = newDialog(1, 3);
        d->ShowRoleNames(texts({"  Row ", "Column"}), 1);
        d->ShowStrategyColors(Array<int32_t>{4, 5, 6, 7, 8, 99}, Array<int32_t>{9, 10, -1, 0, 0, 0});
        d->ShowStrategyNames(texts({"  Hawk ", "Dove", "   ", "d", "e", "f"}),
                             texts({"x", " y", "z ", "", "", ""}));
        d->ShowVariableLetters(texts({"a", "b", "", "", "", ""}), 5);
        d->ShowVariableDefinitions(texts({" cost ", "benefit", "unused", "", "", ""}), 5);

        // names2 and colours2 are prefilled from slot 3 on, and the second role has only three
        // controls, so the surviving "keep" and 7 values prove the getters write only the first
        // three slots.
        Array<QString> roles(2), names1(6), names2 = texts({"", "", "", "keep", "keep", "keep"});
        Array<int32_t> colours1(6), colours2{0, 0, 0, 7, 7, 7};
        Array<QString> letters(6), defs(6);
        int32_t r = 0, s = 0;
        d->GetGameType(r, s);
        d->GetRoleNames(roles, 1);
        d->GetStrategyColors(colours1, colours2);
        d->GetStrategyNames(names1, names2);
        d->GetVariableLetters(letters, 5);
        d->GetVariableDefinitions(defs, 5);

        QCOMPARE(QList<int>({r, s}), QList<int>({1, 3}));
        QCOMPARE(roles, texts({"Row", "Column"}));
        // Colour 99 and -1 are not shown; the slots keep their defaults.
        QCOMPARE(colours1, (Array<int32_t>{4, 5, 6, 7, 8, 6}));
        QCOMPARE(colours2, (Array<int32_t>{9, 10, 2, 7, 7, 7}));
        QCOMPARE(names1, texts({"Hawk", "Dove", "", "d", "e", "f"}));
        QCOMPARE(names2, texts({"x", "y", "z", "keep", "keep", "keep"}));
        QCOMPARE(letters, texts({"a", "b", "", "", "", ""}));
        // A definition without a letter is shown but stays disabled.
        QCOMPARE(defs, texts({"cost", "benefit", "unused", "", "", ""}));
        // Slots 0 and 1 have the letters a and b, so their fields are enabled; slot 2's letter is
        // empty.
        QVERIFY(d->editVarDefinition(0)->isEnabled() && d->editVarDefinition(1)->isEnabled());
        QVERIFY(!d->editVarDefinition(2)->isEnabled());
    }

    // Names past the line edit's usual 32767 characters come back whole,
    // and typing goes on past that length.
    void longTextsAreKept()
    {
        Dialog d = newDialog(2, 2);
        const QString role(40000, QLatin1Char('r'));
        const QString name(32767, QLatin1Char('n'));
        const QString def(50000, QLatin1Char('1'));
        d->ShowRoleNames(texts({role, "Column"}), 1);
        d->ShowStrategyNames(texts({name, "b", "c", "d", "e", "f"}), texts({name, "y", "z"}));
        d->ShowVariableLetters(texts({"a", "", "", "", "", ""}), 5);
        d->ShowVariableDefinitions(texts({def, "", "", "", "", ""}), 5);
        // Moves the cursor to the end so the keys append; a result of 32769 characters shows that
        // typing is not capped at 32767.
        d->EditStrategyName1(0)->end(false);
        QTest::keyClicks(d->EditStrategyName1(0), QStringLiteral("xy"));
        Array<QString> roles(2), names1(6), names2(3), defs(6);
        d->GetRoleNames(roles, 1);
        d->GetStrategyNames(names1, names2);
        d->GetVariableDefinitions(defs, 5);
        QCOMPARE(roles.at(0), role);
        QCOMPARE(names1.at(0), name + QStringLiteral("xy"));
        QCOMPARE(names2.at(0), name);
        QCOMPARE(defs.at(0), def);
    }

    // A letter held by one selector is withdrawn from every other selector, capitals stay on
    // offer, and slots without a letter show their definition text but keep the field disabled.
    void lettersAreSharedOut()
    {
        Dialog d = newDialog(1, 2);
        d->ShowVariableLetters(texts({"a", "b", "", "", "", ""}), 5);
        d->ShowVariableDefinitions(texts({"da", "db", "d2", "d3", "d4", "d5"}), 5);
        auto offers = [&](int k, const QString& letter) {
            return d->varNameSelector(k)->findText(letter) >= 0;
        };
        QCOMPARE(d->varNameSelector(0)->value(), QStringLiteral("a"));
        QCOMPARE(d->varNameSelector(1)->value(), QStringLiteral("b"));
        QVERIFY(!offers(0, "b") && !offers(1, "a"));
        for (int k = 2; k < 6; ++k) {
            QCOMPARE(d->varNameSelector(k)->value(), QString());
            QVERIFY(!offers(k, "a") && !offers(k, "b"));
            QVERIFY(offers(k, "A"));
            QVERIFY(!d->editVarDefinition(k)->isEnabled());
            QCOMPARE(d->editVarDefinition(k)->text(), QStringLiteral("d%1").arg(k));
        }

        // The user gives up "b": its definition goes, the letter is free again.
        d->varNameSelector(1)->setCurrentIndex(0);
        // Index 0 acts as no letter: the definition is cleared and disabled, and b is offered to
        // every other selector again.
        QVERIFY(!d->editVarDefinition(1)->isEnabled());
        QCOMPARE(d->editVarDefinition(1)->text(), QString());
        for (int k : {0, 2, 3, 4, 5})
            QVERIFY(offers(k, "b"));
        // A letter chosen again brings back an empty, enabled field.
        d->varNameSelector(1)->setCurrentIndex(d->varNameSelector(1)->findText("c"));
        QVERIFY(d->editVarDefinition(1)->isEnabled());
        QCOMPARE(d->editVarDefinition(1)->text(), QString());
        // Once taken, c is withdrawn from selectors both before and after slot 1.
        QVERIFY(!offers(0, "c") && !offers(5, "c"));
    }

    // Letters ShowVariableLetters cannot show: a duplicate of an earlier slot, and letters the
    // selectors lack (lower-case l, capital O); the selector is left at -1, the letter reads back
    // empty, and the definition text is still kept and trimmed.
    void lettersThatCannotBeShownBecomeBlank_data()
    {
        QTest::addColumn<QString>("letter");
        QTest::newRow("held by an earlier slot") << "a";
        QTest::newRow("no lower-case l") << "l";
        QTest::newRow("no capital O") << "O";
    }
    void lettersThatCannotBeShownBecomeBlank()
    {
        QFETCH(QString, letter);
        Dialog d = newDialog(1, 2);
        d->ShowVariableLetters(texts({"a", "", "", letter, "", ""}), 5);
        d->ShowVariableDefinitions(texts({"", "", "", " kept ", "", ""}), 5);
        QCOMPARE(d->varNameSelector(3)->currentIndex(), -1);
        QVERIFY(!d->editVarDefinition(3)->isEnabled());
        Array<QString> letters(6), defs(6);
        d->GetVariableLetters(letters, 5);
        d->GetVariableDefinitions(defs, 5);
        QCOMPARE(letters, texts({"a", "", "", "", "", ""}));
        QCOMPARE(defs(3), QStringLiteral("kept"));
    }

    // ShowRoleNames puts "Role 1" in place of an empty name and shows a given name without a
    // colon, while typing gives the name plus ":" and clearing the field leaves ":" alone, so the
    // placeholder comes only from ShowRoleNames.
    void roleLabelsFollowTheRoleFields()
    {
        Dialog d = newDialog(2, 2);
        d->ShowRoleNames(texts({"", "Owner"}), 1);
        QCOMPARE(d->labelRoleName(0)->text(), QStringLiteral("Role 1"));
        QCOMPARE(d->labelRoleName(1)->text(), QStringLiteral("Owner"));
        QTest::keyClicks(d->EditRoleName(0), "Hawk");
        QCOMPARE(d->labelRoleName(0)->text(), QStringLiteral("Hawk:"));
        d->EditRoleName(0)->clear();
        QCOMPARE(d->labelRoleName(0)->text(), QStringLiteral(":"));
        // Shown as it stands: no markup, no mnemonic.
        QCOMPARE(d->labelRoleName(1)->textFormat(), Qt::PlainText);
    }

    // Walks the focus chain from the dialog back to itself, keeping the widgets that accept Tab;
    // role 2's names must follow the last variable definition, and first-role colour buttons are
    // no tab stops at all.
    void twoRoleFocusOrderEndsWithRoleTwoNames()
    {
        Dialog d = newDialog(2, 3);
        QList<QWidget*> chain;
        for (QWidget* w = d->nextInFocusChain(); w != d.get(); w = w->nextInFocusChain())
            if (w->focusPolicy() & Qt::TabFocus)
                chain << w;
        const qsizetype lastDefinition = chain.indexOf(d->editVarDefinition(5));
        QVERIFY(lastDefinition >= 0);
        for (QLineEdit* name : d->EditStrategyName2)
            QVERIFY(chain.indexOf(name) > lastDefinition);
        for (ColorMenu* colour : d->ColorStrategy1)
            QVERIFY(!chain.contains(colour));
    }

    // After a relayout the focus goes back to the dialog itself, not to the field being typed in,
    // and the typed text survives.
    void aNewLayoutTakesTheFocus()
    {
        Dialog d = newDialog(1, 2);
        d->show();
        QVERIFY(QTest::qWaitForWindowActive(d.get()));
        QCOMPARE(QApplication::focusWidget(), d.get()); // no control at first either
        d->EditStrategyName1(1)->setFocus();
        QTest::keyClicks(d->EditStrategyName1(1), "Dov");
        d->ShowGameType(1, 4);
        QCOMPARE(QApplication::focusWidget(), d.get());
        QCOMPARE(d->EditStrategyName1(1)->text(), QStringLiteral("Dov"));
    }

    // Return and the OK button accept; Escape, the Cancel button and the close box reject.
    void keysAndButtonsEndTheDialog_data()
    {
        QTest::addColumn<bool>("useKey");
        QTest::addColumn<bool>("ok");
        QTest::newRow("Return") << true << true;
        QTest::newRow("Escape") << true << false;
        QTest::newRow("OK button") << false << true;
        QTest::newRow("Cancel button") << false << false;
        QTest::newRow("close box") << false << false;
    }
    void keysAndButtonsEndTheDialog()
    {
        QFETCH(bool, useKey);
        QFETCH(bool, ok);
        Dialog d = newDialog(1, 2);
        d->result = !ok;
        d->show();
        QVERIFY(QTest::qWaitForWindowActive(d.get()));
        if (useKey) {
            // From a name field, as a user would.
            d->EditStrategyName1(0)->setFocus();
            QTest::keyClick(d->EditStrategyName1(0), ok ? Qt::Key_Return : Qt::Key_Escape);
        } else if (QByteArray(QTest::currentDataTag()) == "close box") {
            QVERIFY(d->close());
        } else {
            QTest::mouseClick(ok ? d->btnOK : d->btnCancel, Qt::LeftButton);
        }
        QCOMPARE(d->result, ok);
        QVERIFY(d->isHidden());
    }

    // Pictures of the dialog for every game type, for a look by eye.
    void renderEveryGameType()
    {
        // KELVANE_TEST_OUTPUT is joined to "/pictures" as a string literal; mkpath also makes any
        // missing parent folders.
        const QString folder = QStringLiteral(KELVANE_TEST_OUTPUT "/pictures");
        QDir().mkpath(folder);
        // The same seven types, in the same order, as the popGameType rows.
        const QList<QPair<int, int>> types{{1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {2, 2}, {2, 3}};
        for (const auto& [roles, strategies] : types) {
            Dialog d = newDialog(roles, strategies);
            d->ShowRoleNames(texts({"Owner", ""}), 1);
            d->ShowStrategyNames(texts({"Hawk", "Dove", "Bourgeois", "", "", ""}),
                                 texts({"Stay", "", "Flee", "", "", ""}));
            d->ShowVariableLetters(texts({"V", "C", "", "", "", ""}), 5);
            d->ShowVariableDefinitions(texts({"value of the resource", "cost of a fight", "", "", "", ""}),
                                       5);
            const QImage picture = d->grab().toImage();
            QCOMPARE(picture.size(), d->size());
            // %3 appears twice and takes strategies both times, giving names such as
            // configure-2-3x3.png.
            QVERIFY(picture.save(
                QStringLiteral("%1/configure-%2-%3x%3.png").arg(folder).arg(roles).arg(strategies)));
            // The first colour button's swatch, red, sits inside the picture.
            const QPoint swatch = contentRect(d->ColorStrategy1(0)).center();
            // The mask drops the alpha byte so that only the RGB value is compared.
            QCOMPARE(picture.pixel(swatch) & 0xFFFFFF, 0xFF0000u);
        }
    }
};

KELVANE_TEST_MAIN(TestWindowConfigure)
#include "tst_windowconfigure.moc"
