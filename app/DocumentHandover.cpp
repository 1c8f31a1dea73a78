#include "DocumentHandover.h"

#include "App.h"
#include "DocumentChannel.h"
#include "WindowRegistry.h"

#include <QWidget>

void OpenHandedDocuments(App& app, const QStringList& documents)
{
    if (documents.isEmpty())
        app.Event_NewDocument();
    for (const QString& document : documents)
        app.Event_OpenDocument(document);
}

void ReceiveHandedDocuments(App& app, DocumentChannel& channel)
{
    QObject::connect(&channel, &DocumentChannel::documentsArrived, &app,
                     [&app](const QStringList& documents) {
                         OpenHandedDocuments(app, documents);
                         // The user asked for these from elsewhere: the program comes forward.
                         WindowRegistry& windows = WindowRegistry::instance();
                         if (QWidget* front = windows.frontVisible()) {
                             front->setWindowState(front->windowState() & ~Qt::WindowMinimized);
                             windows.raise(front);
                         }
                     });
    channel.startDelivery();
}
