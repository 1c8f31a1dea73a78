#include "App.h"
#include "Application.h"
#include "DocumentChannel.h"
#include "DocumentHandover.h"
#include "FileTypes.h"
#include "FileWriting.h"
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
QStringList commandLineDocuments(int argc, char** argv)
{
    QStringList documents;
    for (int i = 1; i < argc; ++i) {
        const QString path = RecentDocuments::normalized(QFile::decodeName(argv[i]));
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

// Said on the terminal: the start ends without a window of its own. Only
// letting a stopped Kelvane go on keeps its unsaved changes; a signal that
// ends it waits, while it is stopped, until it goes on.
void unanswered(const DocumentChannel::Unanswering& runningOne, const QStringList& notOpened)
{
    const qint64 process = runningOne.process;
    const QByteArray which = process > 0 ? " (process " + QByteArray::number(process) + ")" : QByteArray();
    fprintf(stderr, "Kelvane is running%s but %s, so this was not opened:\n", which.constData(),
            runningOne.stopped ? "is stopped" : "does not answer");
    if (notOpened.isEmpty())
        fprintf(stderr, "  a new window\n");
    for (const QString& document : notOpened)
        fprintf(stderr, "  %s\n", QFile::encodeName(document).constData());
    if (runningOne.stopped)
        fprintf(stderr,
                "\"kill -CONT %lld\" lets it go on, with its windows and unsaved changes as they were; then "
                "start "
                "again.\n"
                "To end it instead, \"kill -KILL %lld\" ends it at once, and its unsaved changes are lost.\n",
                process, process);
    else if (process > 0)
        fprintf(
            stderr,
            "Start again once it answers. If it never does, \"kill %lld\" ends it, and its unsaved changes "
            "are lost.\n",
            process);
    else
        fprintf(stderr, "Start again once it answers.\n");
}

// Said where no window can be shown; the start then ends.
void noDisplay(DocumentChannel& channel, const QString& cause)
{
    // This start holds the channel: no other Kelvane runs to open the
    // documents instead.
    const bool noneRunning = channel.isServing();
    channel.stopServing();
    if (noneRunning)
        fprintf(stderr,
                "Kelvane: no Kelvane of yours is running on this machine, and this one cannot show its "
                "windows: %s.\n",
                qPrintable(cause));
    else
        fprintf(stderr, "Kelvane cannot show its windows: %s.\n", qPrintable(cause));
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
    // Before anything is written, the channel's lock included.
    ignoreFileSizeSignal();
    QCoreApplication::setApplicationName(QStringLiteral("Kelvane"));

    // Before Qt's window system starts: a start that hands its documents
    // over needs no display.
    QStringList documents = commandLineDocuments(argc, argv);
    DocumentChannel channel;
    switch (channel.handOverOrServe(documents)) {
    case DocumentChannel::Start::HandedOver:
        endStart(0); // the running Kelvane opens them
    case DocumentChannel::Start::Unanswered:
        // A second Kelvane would open the same documents and overwrite the
        // other's saves: this start ends instead.
        unanswered(channel.unanswering(), documents);
        endStart(1);
    case DocumentChannel::Start::Serving:
        break;
    }

    // Qt's event loop with our last net for exceptions; App below is the program itself.
    KelvaneApplication::whenNoDisplay([&channel](const QString& cause) { noDisplay(channel, cause); });
    KelvaneApplication application(argc, argv);
    // The desktop entry's name, so window managers match our windows to it.
    QGuiApplication::setDesktopFileName(QStringLiteral(KELVANE_APP_ID));
    // Starts that came meanwhile waited in the socket's queue.
    channel.acceptConnections();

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
        // This start's own documents open as handed ones do: in short
        // slices, with the event loop answering starts between them.
        channel.deliverLater(documents);
        ReceiveHandedDocuments(app, channel);
        exitCode = application.exec();
    }
    MenuGame::release();
    UiServices::install(nullptr);
    return exitCode;
}
