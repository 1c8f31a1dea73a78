#include "App.h"
#include "Application.h"
#include "DocumentChannel.h"
#include "DocumentHandover.h"
#include "FileTypes.h"
#include "MenuGame.h"
#include "RecentDocuments.h"
#include "UiServices.h"

#include <QFile>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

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

// Said on the terminal: the start ends without a window of its own.
void unanswered(const QStringList& notOpened)
{
    const qint64 process = DocumentChannel::servingProcess();
    const QByteArray which = process > 0 ? " (process " + QByteArray::number(process) + ")" : QByteArray();
    fprintf(stderr, "Kelvane is running%s but does not answer, so this was not opened:\n", which.constData());
    if (notOpened.isEmpty())
        fprintf(stderr, "  a new window\n");
    for (const QString& document : notOpened)
        fprintf(stderr, "  %s\n", QFile::encodeName(document).constData());
    fprintf(stderr, "Start again once it answers; if it never does, end it%s and start again.\n",
            process > 0 ? qPrintable(QStringLiteral(" (kill %1)").arg(process)) : "");
}

// A start that ends at the channel ends at once. Taking Qt's window system
// down first would load the font configuration, and that can wait without
// limit on another program (one stopped while it rebuilds the font cache
// holds the cache's lock). Nothing of such a start needs closing.
[[noreturn]] void endStart(int exitCode)
{
    std::fflush(nullptr);
    std::_Exit(exitCode);
}
} // namespace

int main(int argc, char** argv)
{
    // Qt's event loop with our last net for exceptions; App below is the program itself.
    KelvaneApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kelvane"));
    // The desktop entry's name, so window managers match our windows to it.
    QGuiApplication::setDesktopFileName(QStringLiteral(KELVANE_APP_ID));

    QStringList documents = commandLineDocuments();
    DocumentChannel channel;
    switch (channel.handOverOrServe(documents)) {
    case DocumentChannel::Start::HandedOver:
        endStart(0); // the running Kelvane opens them
    case DocumentChannel::Start::Unanswered:
        // A second Kelvane would open the same documents and overwrite the
        // other's saves: this start ends instead.
        unanswered(documents);
        endStart(1);
    case DocumentChannel::Start::Serving:
        break;
    }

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
        // Opened as handed ones are, in short slices between passes of the
        // event loop, so that a start meanwhile is answered at once; none
        // asks for a new untitled window.
        channel.deliverLater(documents);
        ReceiveHandedDocuments(app, channel);
        exitCode = application.exec();
    }
    MenuGame::release();
    UiServices::install(nullptr);
    return exitCode;
}
