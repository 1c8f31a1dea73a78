#include "App.h"
#include "Application.h"
#include "FileTypes.h"
#include "MenuGame.h"
#include "UiServices.h"

#include <QStringList>

int main(int argc, char** argv)
{
    KelvaneApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kelvane"));
    // Our quit sequence closes the windows in its own order and stores the
    // recent list; Qt must not quit behind its back.
    application.setQuitOnLastWindowClosed(false);
    QtUiServices ui;
    UiServices::install(&ui);

    int exitCode = 0;
    {
        FileTypes::_Initialize();
        App app;
        app.setQuitOnLastWindowClosed(true);
        app.Event_Open();
        // Documents handed over at launch arrive as paths; there are no options.
        const QStringList documents = QCoreApplication::arguments().mid(1);
        if (documents.isEmpty())
            app.Event_NewDocument();
        for (const QString& document : documents)
            app.Event_OpenDocument(document);
        exitCode = application.exec();
    }
    MenuGame::release();
    UiServices::install(nullptr);
    return exitCode;
}
