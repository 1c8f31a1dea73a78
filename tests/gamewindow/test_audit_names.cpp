// Names from a document in menus and group titles: "&" is shown, never taken
// for a mnemonic, and two strategies of the same name keep their own commands.

#include "TestMain.h"

#include "Controls.h"
#include "GamePlotCanvas.h"
#include "UiServices.h"
#include "WindowGame.h"

#include <QAction>
#include <QGroupBox>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>

class TestAuditNames : public QObject {
    Q_OBJECT
private slots:
    void ampersandsAndTwins()
    {
        ScriptedUiServices ui;
        QPointer<WindowGame> w = WindowGame::create();
        w->RoleCount = 2;
        w->StrategyCount = 2;
        w->SetGameType(2, 2, true);
        w->RoleName(0) = QStringLiteral("Cats & Dogs");
        w->StrategyName1(0) = QStringLiteral("Tom & Jerry");
        w->StrategyName1(1) = QStringLiteral("Tom & Jerry");
        w->ShowAllValues();
        w->UpdateAll();
        QVERIFY(w->GroupProp[0]->title().contains(QStringLiteral("Cats && Dogs")));

        // The first of the two "Remove" items of the same text is chosen: a
        // lookup by text would give the second one's command.
        QStringList texts;
        ui.menuAnswer = [&](QMenu& menu) -> QAction* {
            QAction* chosen = nullptr;
            for (QAction* a : menu.actions()) {
                texts.append(a->text());
                if (!chosen && a->text().startsWith(QStringLiteral("Remove Tom && Jerry")))
                    chosen = a;
            }
            return chosen;
        };
        emit w->GamePlot->MouseMenuClick(121);
        QCOMPARE(texts.filter(QRegularExpression("^Remove Tom && Jerry")).size(), 2);
        QVERIFY2(!texts.join('|').contains(QRegularExpression("[^&]&[^&]")), qPrintable(texts.join('|')));
        QVERIFY(w->Mutation.Use);
        QCOMPARE(w->Mutation.Role, 0);
        QCOMPARE(w->Mutation.Strategy, 0);

        w->IsClosing = true;
        delete w.data();
    }
};

KELVANE_TEST_MAIN(TestAuditNames)
#include "test_audit_names.moc"
