#include "DocumentChannel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
const QByteArray tag = QByteArrayLiteral("KLV1");
constexpr char accepted = 'A';
// A connection that has not sent its whole message by then is dropped.
constexpr int ConnectionTimeoutMs = 10000;
// How often a start looks again for a socket that the lock's holder is
// about to listen on, or has just closed.
constexpr int RetryMs = 20;
// How long the running one opens documents before it turns to its event
// loop again; well below a start's time to wait for an answer.
constexpr int DeliverySliceMs = 100;

void appendUInt32(QByteArray& bytes, quint32 value)
{
    char raw[4];
    qToBigEndian(value, raw);
    bytes.append(raw, 4);
}

quint32 uint32At(const QByteArray& bytes, qsizetype at)
{
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

QByteArray lockPath() { return QFile::encodeName(DocumentChannel::socketPath() + QLatin1String(".lock")); }

enum class Lock { Taken, Held, Unavailable };

// The lock file is never removed: a start could then lock a new file while
// the running one still holds the old one.
Lock takeLock(int& fd)
{
    fd = ::open(lockPath().constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Lock::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Names the holder in the message of a start it does not answer; a
        // failed write only leaves the number out.
        const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
        [[maybe_unused]] const bool named =
            ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) == pid.size();
        return Lock::Taken;
    }
    const int error = errno;
    ::close(fd);
    fd = -1;
    return error == EWOULDBLOCK ? Lock::Held : Lock::Unavailable;
}

enum class Sent { Answered, NotReached, Unanswered };

// One message per connection, answered once the documents are taken.
Sent sendMessage(const QStringList& documents, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(DocumentChannel::socketPath());
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return Sent::NotReached;
    socket.write(DocumentChannel::encode(documents));
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return Sent::Unanswered;
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            return Sent::Unanswered;
    char answer = 0;
    return socket.getChar(&answer) && answer == accepted ? Sent::Answered : Sent::Unanswered;
}
} // namespace

DocumentChannel::DocumentChannel(QObject* parent) : QObject(parent) {}

DocumentChannel::~DocumentChannel() { releaseLock(); }

QString DocumentChannel::socketPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
        + QLatin1String("/kelvane-documents");
}

bool DocumentChannel::isServing() const { return m_server && m_server->isListening(); }

DocumentChannel::Start DocumentChannel::handOverOrServe(QStringList& documents)
{
    // The holder of the lock may be about to listen (two starts at once) or
    // may just have stopped (its quit ends): the socket is looked for again
    // until then.
    QDeadlineTimer reachBy(AnswerTimeoutMs);
    for (;;) {
        switch (takeLock(m_lock)) {
        case Lock::Taken:
            serve();
            return Start::Serving;
        case Lock::Unavailable: {
            // Without the lock a busy Kelvane cannot be told from a dead one:
            // hand over if one answers, else serve only where no socket is.
            const int error = errno;
            if (handOver(documents))
                return Start::HandedOver;
            qWarning("Kelvane: %s: %s", lockPath().constData(), strerror(error));
            serve();
            return Start::Serving;
        }
        case Lock::Held:
            break;
        }
        const QStringList batch = documents.mid(0, MaxDocuments);
        switch (sendMessage(batch, AnswerTimeoutMs)) {
        case Sent::Answered:
            documents.remove(0, batch.size());
            if (documents.isEmpty())
                return Start::HandedOver;
            reachBy = QDeadlineTimer(AnswerTimeoutMs);
            break;
        case Sent::NotReached:
            if (reachBy.hasExpired())
                return Start::Unanswered;
            QThread::msleep(RetryMs);
            break;
        case Sent::Unanswered:
            // Busy or stopped; or it ended meanwhile, and the lock is free.
            switch (takeLock(m_lock)) {
            case Lock::Taken:
                serve();
                return Start::Serving;
            case Lock::Held:
            case Lock::Unavailable:
                return Start::Unanswered;
            }
        }
    }
}

qint64 DocumentChannel::servingProcess()
{
    QFile lock(QFile::decodeName(lockPath()));
    if (!lock.open(QIODevice::ReadOnly))
        return 0;
    return lock.readLine(32).trimmed().toLongLong();
}

bool DocumentChannel::handOver(const QStringList& documents, int timeoutMs)
{
    if (documents.isEmpty())
        return sendMessage({}, timeoutMs) == Sent::Answered;
    for (qsizetype first = 0; first < documents.size(); first += MaxDocuments)
        if (sendMessage(documents.mid(first, MaxDocuments), timeoutMs) != Sent::Answered)
            return false;
    return true;
}

bool DocumentChannel::serve()
{
    const QString path = socketPath();
    // Whoever holds the lock serves: a socket still there was left by a
    // Kelvane that ended without removing it. Without the lock, a socket in
    // use is left alone and listening fails.
    if (m_lock >= 0)
        QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        qWarning("Kelvane: documents from later starts cannot be received: %s",
                 qPrintable(m_server->errorString()));
        delete m_server;
        m_server = nullptr;
        // A later start then runs alone as well, rather than wait for this one.
        releaseLock();
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &DocumentChannel::accept);
    return true;
}

void DocumentChannel::releaseLock()
{
    if (m_lock < 0)
        return;
    ::close(m_lock);
    m_lock = -1;
}

void DocumentChannel::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        socket->setReadBufferSize(4 + MaxPayloadBytes + 1);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        QTimer::singleShot(ConnectionTimeoutMs, socket, [socket] { socket->abort(); });
    }
}

void DocumentChannel::readFrom(QLocalSocket* socket)
{
    const qint64 available = socket->bytesAvailable();
    if (available < 4)
        return;
    const QByteArray head = socket->peek(4);
    const quint32 length = uint32At(head, 0);
    std::optional<QStringList> documents;
    if (length <= quint32(MaxPayloadBytes) && available <= 4 + qint64(length)) {
        if (available < 4 + qint64(length))
            return; // the rest is on its way
        documents = decode(socket->readAll().mid(4));
    }
    if (!documents) {
        // Too long, more than announced, or malformed: dropped unread.
        socket->abort();
        return;
    }
    // Answered now, not when the event loop next writes: the start waits.
    socket->putChar(accepted);
    if (!socket->flush() || socket->bytesToWrite() > 0) {
        // The start has given up and told its user so: nothing opens.
        socket->abort();
        return;
    }
    socket->disconnectFromServer();
    take(*documents);
}

void DocumentChannel::take(const QStringList& documents)
{
    // Paths are never empty: the empty one stands for a new untitled window.
    if (documents.isEmpty())
        m_arrived.append(QString());
    m_arrived.append(documents);
    scheduleDelivery();
}

void DocumentChannel::deliverLater(const QStringList& documents) { take(documents); }

void DocumentChannel::startDelivery()
{
    m_delivering = true;
    scheduleDelivery();
}

void DocumentChannel::dropUndelivered() { m_arrived.clear(); }

void DocumentChannel::stopServing()
{
    if (!m_server)
        return;
    // Closing removes the socket file; with the lock released too, a start
    // left without an answer can serve there itself.
    m_server->close();
    releaseLock();
    for (QLocalSocket* socket : m_server->findChildren<QLocalSocket*>()) {
        disconnect(socket, nullptr, this, nullptr);
        // Not answered: told at once, so it need not wait for its time-out.
        if (socket->state() == QLocalSocket::ConnectedState)
            socket->abort();
    }
}

void DocumentChannel::scheduleDelivery()
{
    if (!m_delivering || m_deliveryScheduled)
        return;
    m_deliveryScheduled = true;
    QMetaObject::invokeMethod(this, &DocumentChannel::deliverSome, Qt::QueuedConnection);
}

void DocumentChannel::deliverSome()
{
    m_deliveryScheduled = false;
    // Opening may show a box whose event loop lets more arrive: they wait
    // for this one, so documents open in the order they came.
    if (m_inDelivery || m_arrived.isEmpty())
        return;
    m_inDelivery = true;
    const auto done = qScopeGuard([this] { m_inDelivery = false; });
    // Opening is cut into short slices: between them the event loop answers
    // further starts and repaints.
    const QDeadlineTimer slice(DeliverySliceMs);
    do
        emit documentArrived(m_arrived.takeFirst());
    while (!m_arrived.isEmpty() && !slice.hasExpired());
    if (!m_arrived.isEmpty())
        scheduleDelivery();
    else
        emit allDelivered();
}

QByteArray DocumentChannel::encode(const QStringList& documents)
{
    QByteArray payload = tag;
    appendUInt32(payload, quint32(documents.size()));
    for (const QString& document : documents) {
        const QByteArray path = document.toUtf8();
        appendUInt32(payload, quint32(path.size()));
        payload.append(path);
    }
    QByteArray message;
    appendUInt32(message, quint32(payload.size()));
    return message + payload;
}

std::optional<QStringList> DocumentChannel::decode(const QByteArray& payload)
{
    if (payload.size() > MaxPayloadBytes || payload.size() < 8 || !payload.startsWith(tag))
        return std::nullopt;
    const quint32 count = uint32At(payload, 4);
    if (count > quint32(MaxDocuments))
        return std::nullopt;
    QStringList documents;
    qsizetype at = 8;
    for (quint32 i = 0; i < count; ++i) {
        if (payload.size() - at < 4)
            return std::nullopt;
        const quint32 length = uint32At(payload, at);
        at += 4;
        if (length > quint32(MaxPathBytes) || payload.size() - at < qsizetype(length))
            return std::nullopt;
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString path = utf8(QByteArrayView(payload).sliced(at, length));
        at += length;
        if (utf8.hasError() || !isWellFormedPath(path))
            return std::nullopt;
        documents.append(path);
    }
    if (at != payload.size())
        return std::nullopt;
    return documents;
}

bool DocumentChannel::isWellFormedPath(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) && !path.contains(QChar(0)) && path == QDir::cleanPath(path)
        && path.toUtf8().size() <= MaxPathBytes;
}
