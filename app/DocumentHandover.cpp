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

// One handed document, or an empty path for a new untitled window.
void openHandedDocument(App& app, const QString& document)
{
    if (document.isEmpty())
        app.Event_NewDocument();
    else
        app.Event_OpenDocument(document);
}

} // namespace

void ReceiveHandedDocuments(App& app, DocumentChannel& channel)
{
    auto* forwardLater = new ForwardWhenUnblocked(&app);
    QObject::connect(&channel, &DocumentChannel::documentArrived, &app,
                     [&app, forwardLater](const QString& document) {
                         openHandedDocument(app, document);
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
    // The user's later act stands: what was handed over before a quit
    // stays unopened if the quit ends the program, and opens if it does
    // not. What comes during its questions opens and stops it.
    QObject::connect(&app, &App::quitStarted, &channel, &DocumentChannel::holdUndelivered);
    QObject::connect(&app, &App::quitCancelled, &channel, &DocumentChannel::deliverHeld);
    QObject::connect(&app, &App::quitEnding, &channel, &DocumentChannel::dropHeld);
    // Taken documents keep the program until they have opened, or failed to.
    app.setDocumentsWaiting([channel = QPointer(&channel)] { return channel && channel->hasUndelivered(); });
    QObject::connect(&channel, &DocumentChannel::allDelivered, &app, &App::queueLastWindowCheck);
    // A document asked for while its window closed opens again in turn, so
    // that no loop opens many windows at once.
    app.setOpenLater([channel = QPointer(&channel)](const QStringList& documents) {
        if (channel)
            channel->deliverLater(documents);
    });
    // Once the quit ends, nothing more is taken, so no start is answered and
    // dropped; a start then serves in its place once the preferences that it
    // reads are written.
    QObject::connect(&app, &App::quitEnding, &channel, &DocumentChannel::stopServing);
    QObject::connect(&app, &App::quitStored, &channel, &DocumentChannel::releaseLock);
    channel.startDelivery();
}
