#include "DocumentChannel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <QtEndian>

namespace {
const QByteArray tag = QByteArrayLiteral("KLV1");
constexpr char accepted = 'A';
// A connection that has not sent its whole message by then is dropped.
constexpr int ConnectionTimeoutMs = 10000;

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

// One message per connection, answered once the documents are taken.
bool sendMessage(const QStringList& documents, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(DocumentChannel::socketPath());
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    socket.write(DocumentChannel::encode(documents));
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    char answer = 0;
    return socket.getChar(&answer) && answer == accepted;
}
} // namespace

DocumentChannel::DocumentChannel(QObject* parent) : QObject(parent) {}

DocumentChannel::~DocumentChannel() = default;

QString DocumentChannel::socketPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
        + QLatin1String("/kelvane-documents");
}

bool DocumentChannel::isServing() const { return m_server && m_server->isListening(); }

bool DocumentChannel::handOverOrServe(const QStringList& documents)
{
    // Two starts at once must not both become the running one: the second
    // waits here until the first listens, then hands over to it.
    QLockFile lock(socketPath() + QLatin1String(".lock"));
    lock.tryLock(2 * AnswerTimeoutMs);
    if (handOver(documents))
        return true;
    serve();
    return false;
}

bool DocumentChannel::handOver(const QStringList& documents, int timeoutMs)
{
    if (documents.isEmpty())
        return sendMessage({}, timeoutMs);
    for (qsizetype first = 0; first < documents.size(); first += MaxDocuments)
        if (!sendMessage(documents.mid(first, MaxDocuments), timeoutMs))
            return false;
    return true;
}

bool DocumentChannel::serve()
{
    // Nobody answered: a socket still there was left by a Kelvane that ended
    // without removing it.
    const QString path = socketPath();
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        qWarning("Kelvane: documents from later starts cannot be received: %s",
                 qPrintable(m_server->errorString()));
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &DocumentChannel::accept);
    return true;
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
    socket->putChar(accepted);
    socket->disconnectFromServer();
    m_arrived.append(*documents);
    if (m_delivering)
        QMetaObject::invokeMethod(this, &DocumentChannel::deliver, Qt::QueuedConnection);
}

void DocumentChannel::startDelivery()
{
    m_delivering = true;
    QMetaObject::invokeMethod(this, &DocumentChannel::deliver, Qt::QueuedConnection);
}

void DocumentChannel::deliverNow()
{
    if (m_delivering)
        deliver();
}

void DocumentChannel::stopServing()
{
    if (!m_server)
        return;
    // Closing removes the socket file, so a start left without an answer
    // can listen there itself.
    m_server->close();
    for (QLocalSocket* socket : m_server->findChildren<QLocalSocket*>()) {
        disconnect(socket, nullptr, this, nullptr);
        socket->flush(); // an answer already given still goes out
    }
}

void DocumentChannel::deliver()
{
    // Opening may show a box whose event loop lets more arrive: they wait
    // for this loop, so documents open in the order they came.
    if (m_inDelivery)
        return;
    m_inDelivery = true;
    while (!m_arrived.isEmpty())
        emit documentsArrived(m_arrived.takeFirst());
    m_inDelivery = false;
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
