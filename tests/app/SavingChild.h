#pragma once
// The second process of the tests that save as the user does, under a
// limit or an identity that the parent process set: the program's start as
// main makes it; the document opened, changed and saved with Ctrl+S, or with
// Save As over target when one is given. It prints each box, then whether
// the window still shows the game as changed.

#include "AppTestSupport.h"
#include "DocumentHandover.h"
#include "FileTypes.h"
#include "VariableField.h"

#include <QFile>
#include <QTextStream>

// argv: the program, the child option, the document, and optionally target.
inline int openChangeAndSave(int argc, char** argv)
{
    if (argc != 3 && argc != 4)
        return 2;
    const QString document = QFile::decodeName(argv[2]);
    const QString target = argc == 4 ? QFile::decodeName(argv[3]) : QString();
    KelvaneApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kelvane"));
    application.setQuitOnLastWindowClosed(false);
    ScriptedUiServices ui;
    QTextStream out(stdout);
    {
        FileTypes::_Initialize();
        App app;
        app.Event_Open();
        OpenHandedDocuments(app, {document});
        auto* w = qobject_cast<WindowGame*>(WindowRegistry::instance().frontVisible());
        if (!w || !QTest::qWaitForWindowActive(w))
            return 3;
        emit w->VarBaseline->ValueChange(50);
        if (target.isEmpty()) {
            QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
        } else {
            ui.saveNames = {target};
            QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        }
        for (const QString& message : std::as_const(ui.messages))
            out << message << '\n';
        out << (w->Dirty && w->isWindowModified() ? "changed" : "not changed") << Qt::endl;
        deleteAllWindows();
    }
    MenuGame::release();
    return 0;
}
