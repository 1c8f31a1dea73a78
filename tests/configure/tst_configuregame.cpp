// Configure Game from the game window: the dialog filled from the game,
// answered by a script that edits it as a user would, and the game changed
// after OK, untouched after Cancel.

#include "TestMain.h"

#include "ColorMenu.h"
#include "Commands.h"
#include "Errors.h"
#include "GamePlotCanvas.h"
#include "MatrixEditStyled.h"
#include "PayoffGrid.h"
#include "ShownGameWindow.h"
#include "UiServices.h"
#include "VarNamePopup.h"
#include "WindowConfigure.h"
#include "WindowGame.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

// What Configure may change, to compare before and after.
struct Snapshot {
    // These are the fields that Configure may write. For mutation only the on/off flag is kept,
    // not the mutation's other settings.
    int32_t roles, strategies;
    Array<QString> roleName, names1, names2, variable, variableDef;
    Array<int32_t> colours1, colours2;
    bool mutation;
    explicit Snapshot(const WindowGame& w)
        : roles(w.RoleCount)
        , strategies(w.StrategyCount)
        , roleName(w.RoleName)
        , names1(w.StrategyName1)
        , names2(w.StrategyName2)
        , variable(w.Variable)
        , variableDef(w.VariableDef)
        , colours1(w.StrategyColorNum1)
        , colours2(w.StrategyColorNum2)
        , mutation(w.Mutation.Use)
    {}
    // The defaulted == compares every field in declaration order, so a single differing name,
    // colour or count fails the comparison.
    bool operator==(const Snapshot&) const = default;
};

// Answers the dialog: edit runs on the filled dialog, then the user presses
// OK or Cancel.
std::function<int(QDialog&)> answer(std::function<void(WindowConfigure&)> edit, bool ok, int* shown = nullptr)
{
    // The returned lambda is installed as dialogAnswer and runs on the dialog once it has been
    // filled. The result code comes from the dialog's own result flag after the click, so the test
    // sees what the OK or Cancel handling decided, not just which button was pressed.
    return [edit, ok, shown](QDialog& dialog) {
        // A dynamic_cast on a reference throws std::bad_cast if some other kind of dialog arrives.
        auto& d = dynamic_cast<WindowConfigure&>(dialog);
        if (shown)
            ++*shown;
        if (edit)
            edit(d);
        QTest::mouseClick(ok ? d.btnOK : d.btnCancel, Qt::LeftButton);
        return d.result ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
}

// Selecting everything and then typing replaces the text through the field's key handling, as a
// user would, instead of calling setText.
void type(QLineEdit* field, const QString& text)
{
    field->selectAll();
    QTest::keyClicks(field, text);
}

} // namespace

class TestConfigureGame : public QObject {
    Q_OBJECT
private slots:
    void init() { m_ui = std::make_unique<ScriptedUiServices>(); }
    // Every slot gets fresh scripted services from init. Any message left unchecked fails the
    // test, with the messages as the failure text, so a test that expects a report has to clear
    // it.
    void cleanup()
    {
        QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->messages.join('\n')));
        m_ui.reset();
    }

    void dialogShowsTheGame()
    {
        ShownGameWindow w;
        w->RoleName(0) = QStringLiteral("Owner");
        w->StrategyName1(0) = QStringLiteral("Hawk");
        w->StrategyName2(2) = QStringLiteral("Flee");
        w->Variable(0) = QStringLiteral("V");
        w->Variable(1) = QStringLiteral("C");
        w->VariableDef(1) = QStringLiteral("cost");
        w->VariableDef(4) = QStringLiteral("left over");
        bool checked = false;
        m_ui->dialogAnswer = answer(
            [&](WindowConfigure& d) {
                // The default window is a symmetric 2x2 game, and the dialog for it is 270 high.
                // Strategy fields exist beyond the first two, up to index 4 here.
                QCOMPARE(d.popGameType->currentText(), QStringLiteral("Symmetric 2x2"));
                QCOMPARE(d.height(), 270);
                QCOMPARE(d.EditRoleName(0)->text(), QStringLiteral("Owner"));
                QCOMPARE(d.labelRoleName(1)->text(), QStringLiteral("Role 2"));
                QCOMPARE(d.EditStrategyName1(0)->text(), QStringLiteral("Hawk"));
                QCOMPARE(d.EditStrategyName2(2)->text(), QStringLiteral("Flee"));
                // Strategy 5 of role 1, which the game does not use, shows colour index 5.
                QCOMPARE(d.ColorStrategy1(4)->GetColorIndex(), 5);
                QCOMPARE(d.ColorStrategy2(1)->GetColorIndex(), w->StrategyColorNum2(1));
                QCOMPARE(d.varNameSelector(0)->value(), QStringLiteral("V"));
                QCOMPARE(d.varNameSelector(1)->value(), QStringLiteral("C"));
                // A definition field is enabled only where its slot has a name. Slot 4 has a
                // definition but no name, so its field is disabled, though its text is still
                // shown.
                QVERIFY(d.editVarDefinition(1)->isEnabled());
                QCOMPARE(d.editVarDefinition(1)->text(), QStringLiteral("cost"));
                QVERIFY(!d.editVarDefinition(4)->isEnabled());
                QCOMPARE(d.editVarDefinition(4)->text(), QStringLiteral("left over"));
                QVERIFY(d.isModal());
                QCOMPARE(d.parentWidget(), w.window.data());
                checked = true;
            },
            false);
        w->AskConfigure();
        QVERIFY(checked);
    }

    void okWithoutChangesStillAppliesTheGame()
    {
        ShownGameWindow w;
        // This turns Mutation.Use on, as the next line checks, so the test can see OK switch it
        // off.
        w->MutationHandle(QStringLiteral("add/10/1/0"));
        QVERIFY(w->Mutation.Use);
        w->SetDirtyFlag(false);
        // A QPointer becomes null when its widget is deleted. A null oldCell afterwards therefore
        // shows that the cells were recreated, not reused.
        const QPointer<MatrixEditStyled> oldCell = w->grid()->MatrixEdit1(0, 0);
        Snapshot before(*w.window);
        m_ui->dialogAnswer = answer(nullptr, true);
        // The dialog is reached through the menu handler name rather than AskConfigure; the
        // handler returns true when the name is known.
        QVERIFY(w->runMenuHandler(QStringLiteral("MatrixConfigureGame")));
        QVERIFY(w->Dirty);
        QVERIFY(w->isWindowModified());
        QVERIFY(!w->Mutation.Use);
        QCOMPARE(w->Mutation.Gen, -1);
        QCOMPARE(w->GamePlot->mutationGen(), -1);
        QVERIFY(oldCell.isNull()); // the grid was rebuilt
        // Applying the game switches mutation off and sets its generation to -1 in the game and in
        // the plot. Apart from that flag, OK without edits must leave every compared value as it
        // was.
        before.mutation = false;
        QVERIFY(Snapshot(*w.window) == before);
    }

    void cancelLeavesTheGameAlone()
    {
        ShownGameWindow w;
        w->MutationHandle(QStringLiteral("add/10/1/0"));
        w->SetDirtyFlag(false);
        const Snapshot before(*w.window);
        int shown = 0;
        m_ui->dialogAnswer = answer(
            [](WindowConfigure& d) {
                // These edits would change the type to 2 roles with 3 strategies and rename a
                // role, a strategy and a variable. Cancel must discard all of them.
                d.ShowGameType(2, 3);
                type(d.EditRoleName(0), "Changed");
                type(d.EditStrategyName1(0), "Changed");
                d.varNameSelector(3)->SetValue("z");
            },
            false, &shown);
        // The Configure button opens the dialog exactly once, as shown counts.
        QTest::mouseClick(w->BtnConfigure, Qt::LeftButton);
        QCOMPARE(shown, 1);
        QVERIFY(Snapshot(*w.window) == before);
        QVERIFY(!w->Dirty);
        QVERIFY(w->Mutation.Use);
    }

    // Every kind of value the user can set, through the controls.
    void okWritesTheEditsIntoTheGame()
    {
        ShownGameWindow w;
        w->Variable(0) = QStringLiteral("a");
        w->VariableDef(0) = QStringLiteral("old");
        w->SetDirtyFlag(false);
        const Array<QString>* roleNames = &w->RoleName;
        // Both colour buttons clicked below get this same menu answer, so both end at index 8.
        m_ui->menuAnswer = [](QMenu& menu) { return menu.actions().at(8); }; // "pink"
        m_ui->dialogAnswer = answer(
            [](WindowConfigure& d) {
                // Row 6 of the type list gives 2 roles with 3 strategies each; the payoff matrices
                // and Frequency2 grow to match.
                d.popGameType->setCurrentIndex(6); // "Asymmetric 3x3"
                // Spaces around typed names are trimmed when they are written into the game: "
                // Owner " becomes "Owner".
                type(d.EditRoleName(0), "  Owner ");
                type(d.EditRoleName(1), "Intruder");
                type(d.EditStrategyName1(2), " Bourgeois");
                type(d.EditStrategyName2(0), "Stay  ");
                QTest::mouseClick(d.ColorStrategy1(1), Qt::LeftButton);
                QTest::mouseClick(d.ColorStrategy2(2), Qt::LeftButton);
                // Give up "a", take "c" in slot 2 with a definition.
                d.varNameSelector(0)->setCurrentIndex(0);
                // With the first slot cleared to the blank row, the letter "c" is typed into the
                // focused chooser, which picks that letter's row.
                d.varNameSelector(2)->setFocus();
                QTest::keyClicks(d.varNameSelector(2), "c");
                type(d.editVarDefinition(2), " cost of a fight ");
            },
            true);
        w->AskConfigure();

        QCOMPARE(w->RoleCount, 2);
        QCOMPARE(w->StrategyCount, 3);
        QCOMPARE(w->MatrixText1.rows(), 3);
        QCOMPARE(w->MatrixText2.columns(), 3);
        // RoleName is updated in place: the array keeps the address it had before the dialog ran.
        QCOMPARE(&w->RoleName, roleNames);
        QCOMPARE(w->RoleName(0), QStringLiteral("Owner"));
        QCOMPARE(w->RoleName(1), QStringLiteral("Intruder"));
        QCOMPARE(w->StrategyName1(2), QStringLiteral("Bourgeois"));
        QCOMPARE(w->StrategyName2(0), QStringLiteral("Stay"));
        QCOMPARE(w->StrategyColorNum1(1), 8);
        QCOMPARE(w->StrategyColorNum2(2), 8);
        QCOMPARE(w->StrategyColor1(1).rgb() & 0xFFFFFF, 0xCC66FFu);
        QCOMPARE(w->StrategyColor2(2).rgb() & 0xFFFFFF, 0xCC66FFu);
        // Clearing the name in slot 0 also clears that slot's old definition, "old".
        QCOMPARE(w->Variable(0), QString());
        QCOMPARE(w->VariableDef(0), QString());
        QCOMPARE(w->Variable(2), QStringLiteral("c"));
        QCOMPARE(w->VariableDef(2), QStringLiteral("cost of a fight"));
        QVERIFY(w->Dirty);
        QCOMPARE(w->Frequency2.columns(), 3); // recomputed for the new type
    }

    // Back to one role: both role names stay in the game.
    void symmetricAgainKeepsBothRoleNames()
    {
        ShownGameWindow w;
        m_ui->dialogAnswer = answer(
            [](WindowConfigure& d) {
                d.ShowGameType(2, 2);
                type(d.EditRoleName(0), "Row");
                type(d.EditRoleName(1), "Column");
            },
            true);
        w->AskConfigure();
        QCOMPARE(w->RoleCount, 2);
        // Going back to one role keeps the second role's name, "Column", in the game, although
        // only one role is in use.
        m_ui->dialogAnswer = answer([](WindowConfigure& d) { d.ShowGameType(1, 4); }, true);
        w->AskConfigure();
        QCOMPARE(w->RoleCount, 1);
        QCOMPARE(w->StrategyCount, 4);
        QCOMPARE(w->RoleName(0), QStringLiteral("Row"));
        QCOMPARE(w->RoleName(1), QStringLiteral("Column"));
    }

    // The real modal run: the dialog is application-modal, and OK ends it.
    void realModalRunEndsWithOk()
    {
        // This test uses the real services: the dialog runs its own modal loop, so the checks and
        // the OK click are queued with a zero timer, and the timer fires inside that loop.
        m_ui.reset();
        QtUiServices real;
        UiServices::install(&real);
        ShownGameWindow w;
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window));
        bool modal = false;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<WindowConfigure*>(QApplication::activeModalWidget());
            QVERIFY(d);
            // modal is set only here, from the dialog that is active inside the loop, and it is
            // checked once AskConfigure has returned.
            modal = d->windowModality() == Qt::ApplicationModal && d->isVisible();
            d->EditStrategyName1(0)->setText(QStringLiteral("Hawk"));
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
        });
        w->AskConfigure();
        // The real services are uninstalled before real goes out of scope. Scripted ones are then
        // recreated, because cleanup reads m_ui.
        UiServices::install(nullptr);
        m_ui = std::make_unique<ScriptedUiServices>();
        QVERIFY(modal);
        QCOMPARE(w->StrategyName1(0), QStringLiteral("Hawk"));
        QVERIFY(w->Dirty);
    }

    // A failure on the way is reported under the command's label; the game
    // stays as it was and the dialog does not linger.
    void failureIsReportedAndTheDialogClosed()
    {
        ShownGameWindow w;
        w->SetDirtyFlag(false);
        const Snapshot before(*w.window);
        // The answer throws instead of pressing a button. AskConfigure has to catch the error,
        // report it once under the label WindowGame.ShowConfigureDlog and leave the game
        // untouched.
        m_ui->dialogAnswer = [](QDialog&) -> int { throw OutOfBoundsError(); };
        w->AskConfigure();
        QCOMPARE(m_ui->messages.size(), 1);
        QVERIFY(
            m_ui->messages.first().endsWith(QStringLiteral("WindowGame.ShowConfigureDlog: Out of bounds")));
        // The expected message is cleared so that cleanup's check for unread messages passes.
        m_ui->messages.clear();
        QVERIFY(Snapshot(*w.window) == before);
        QVERIFY(!w->Dirty);
        // No WindowConfigure may be left among the window's children after the failure.
        QVERIFY(w->findChildren<WindowConfigure*>().isEmpty());
    }

    // "Configure Game..." in the Matrix menu: enabled while a game window is
    // in front, and the command reaches the dialog.
    void menuItemOpensTheDialog()
    {
        QAction item(QStringLiteral("Configure Game..."));
        CommandRouter& router = CommandRouter::instance();
        // The item is local, so it is unregistered at the end, before it is destroyed, because the
        // router instance outlives the test.
        router.registerItem(QStringLiteral("MatrixConfigureGame"), &item, true);
        ShownGameWindow w;
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.window));
        // The enabling pass runs only after the game window is active, since the item is to be
        // enabled only while a game window is in front.
        router.enablingPass();
        QVERIFY(item.isEnabled());
        int shown = 0;
        m_ui->dialogAnswer = answer([](WindowConfigure& d) { d.ShowGameType(1, 5); }, true, &shown);
        QVERIFY(router.dispatch(QStringLiteral("MatrixConfigureGame")));
        QCOMPARE(shown, 1);
        QCOMPARE(w->StrategyCount, 5);
        router.unregisterItem(&item);
    }

private:
    // Created anew in init for each slot and reset in cleanup.
    std::unique_ptr<ScriptedUiServices> m_ui;
};

KELVANE_TEST_MAIN(TestConfigureGame)
#include "tst_configuregame.moc"
