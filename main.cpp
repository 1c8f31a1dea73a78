#include "App.h"
#include "Application.h"
#include "DocumentChannel.h"
#include "DocumentHandover.h"
#include "FileTypes.h"
#include "MenuGame.h"
#include "RecentDocuments.h"
#include "UiServices.h"

#include <QStringList>

namespace {
// Documents handed over at launch arrive as paths; there are no options.
// They are made absolute here, since a running Kelvane that receives them
// has a working folder of its own.
QStringList commandLineDocuments()
{
    QStringList documents;
    for (const QString& argument : QCoreApplication::arguments().mid(1)) {
        const QString path = RecentDocuments::normalized(argument);
        if (path.isEmpty())
            continue;
        if (!DocumentChannel::isWellFormedPath(path)) {
            qWarning("Kelvane: %s: the path is too long to name a file", qPrintable(path));
            continue;
        }
        documents.append(path);
    }
    return documents;
}
} // namespace

int main(int argc, char** argv)
{
    // Qt's event loop with our last net for exceptions; App below is the program itself.
    KelvaneApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kelvane"));
    // The desktop entry's name, so window managers match our windows to it.
    QGuiApplication::setDesktopFileName(QStringLiteral(KELVANE_APP_ID));

    const QStringList documents = commandLineDocuments();
    DocumentChannel channel;
    if (channel.handOverOrServe(documents))
        return 0; // the running Kelvane opens them

    // Our quit sequence closes the windows in its own order and stores the
    // recent list; Qt must not quit behind its back.
    application.setQuitOnLastWindowClosed(false);
    QtUiServices ui;
    UiServices::install(&ui);

    int exitCode = 0;
    {
        FileTypes::_Initialize();
        App app;
        app.setRunsQuitSequence(true);
        app.Event_Open();
        OpenHandedDocuments(app, documents);
        ReceiveHandedDocuments(app, channel);
        exitCode = application.exec();
    }
    MenuGame::release();
    UiServices::install(nullptr);
    return exitCode;
}
