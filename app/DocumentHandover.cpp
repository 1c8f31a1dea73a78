#include "DocumentHandover.h"

#include "App.h"
#include "DocumentChannel.h"
#include "WindowRegistry.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

namespace {

// The user asked for these from elsewhere: the program comes forward.
void bringForward(QWidget* window)
{
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    WindowRegistry::instance().raise(window);
}

// While a modal box is open the windows behind it cannot come forward, and
// when it closes the platform gives the focus back to the box's parent. So
// the window opened last meanwhile is remembered and comes forward once no
// box blocks it any more.
class ForwardWhenUnblocked : public QObject {
public:
    using QObject::QObject;

    void watch(QWidget* window)
    {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window;
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Queued: the closing box hands the focus back to its parent first.
        if (watched == m_window && event->type() == QEvent::WindowUnblocked)
            QMetaObject::invokeMethod(this, &ForwardWhenUnblocked::forward, Qt::QueuedConnection);
        return false;
    }

private:
    void forward()
    {
        // Blocked again by a box opened meanwhile: that box's end calls again.
        if (!m_window || QGuiApplication::modalWindow())
            return;
        m_window->removeEventFilter(this);
        if (m_window->isVisible())
            bringForward(m_window);
        m_window = nullptr;
    }

    QPointer<QWidget> m_window;
};

} // namespace

void OpenHandedDocuments(App& app, const QStringList& documents)
{
    if (documents.isEmpty())
        app.Event_NewDocument();
    for (const QString& document : documents)
        app.Event_OpenDocument(document);
}

void ReceiveHandedDocuments(App& app, DocumentChannel& channel)
{
    auto* forwardLater = new ForwardWhenUnblocked(&app);
    QObject::connect(&channel, &DocumentChannel::documentsArrived, &app,
                     [&app, forwardLater](const QStringList& documents) {
                         OpenHandedDocuments(app, documents);
                         QWidget* front = WindowRegistry::instance().frontVisible();
                         if (!front)
                             return;
                         if (!QGuiApplication::modalWindow()) {
                             bringForward(front);
                             return;
                         }
                         forwardLater->watch(front);
                         // The box is to be answered first: it shows what holds the
                         // document back.
                         if (QWidget* box = QApplication::activeModalWidget()) {
                             box->raise();
                             box->activateWindow();
                         }
                     });
    // Documents taken while the quit asked its questions open before it ends;
    // once it ends, nothing more is taken, so no start is answered and dropped.
    QObject::connect(&app, &App::quitClosedWindows, &channel, &DocumentChannel::deliverNow);
    // Taken documents keep the program until they have opened, or failed to.
    app.setDocumentsWaiting([channel = QPointer(&channel)] { return channel && channel->hasUndelivered(); });
    QObject::connect(&channel, &DocumentChannel::allDelivered, &app, &App::checkLastWindow);
    QObject::connect(&app, &App::quitEnding, &channel, &DocumentChannel::stopServing);
    channel.startDelivery();
}
