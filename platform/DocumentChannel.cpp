#include "DocumentChannel.h"

#include "UserOnlyFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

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
// A socket's name as Qt takes it: its room less the NUL that ends the name
// and one byte more that Qt keeps.
constexpr qsizetype MaxSocketPathBytes = sizeof(sockaddr_un::sun_path) - 2;
// The lock holds the serving process's number and a line end, far shorter.
constexpr qint64 MaxProcessLineBytes = 32;

void appendUInt32(QByteArray& bytes, quint32 value)
{
    char raw[DocumentChannel::FieldBytes];
    qToBigEndian(value, raw);
    bytes.append(raw, DocumentChannel::FieldBytes);
}

quint32 uint32At(const QByteArray& bytes, qsizetype at)
{
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

QString lockPath(const QString& socketPath) { return socketPath + QLatin1String(".lock"); }

// A short name for folder, for a socket whose path there is too long to be
// its name: the system's name for the folder as this process has it open.
// Opened once and kept open while the process runs; empty when it cannot be.
QString shortFolderName(const QString& folder)
{
    static std::map<QString, FileDescriptor> opened;
    auto at = opened.find(folder);
    if (at == opened.end()) {
        const QByteArray path = QFile::encodeName(folder);
        const int fd = ::open(path.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        at = opened.try_emplace(folder, fd).first;
    }
    const QString name = QStringLiteral("/proc/self/fd/%1").arg(at->second.get());
    if (at->second.get() < 0 || !QFileInfo(name).isDir())
        return {};
    return name;
}

enum class Lock { Taken, Held, Unavailable };

// The lock file is never removed: a start could then lock a new file while
// the running one still holds the old one. error: why it is unavailable.
Lock takeLock(const QString& socketPath, std::optional<FileDescriptor>& lock, int& error)
{
    lock.emplace(::open(QFile::encodeName(lockPath(socketPath)).constData(),
                        O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock->get() >= 0 && ::flock(lock->get(), LOCK_EX | LOCK_NB) == 0) {
        // Names the holder in the message of a start it does not answer; a
        // failed write only leaves the number out.
        const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
        [[maybe_unused]] const bool named = ::ftruncate(lock->get(), 0) == 0
            && ::pwrite(lock->get(), pid.constData(), size_t(pid.size()), 0) == pid.size();
        return Lock::Taken;
    }
    error = errno;
    const bool opened = lock->get() >= 0;
    lock.reset();
    return opened && error == EWOULDBLOCK ? Lock::Held : Lock::Unavailable;
}

enum class Sent {
    Answered,
    NotReached,
    Unanswered,
    Dropped, // closed unanswered: the running one is ending its quit
};

// One message per connection, answered once the documents are taken.
Sent sendMessage(const QString& socketPath, const QStringList& documents, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return Sent::NotReached;
    const auto unanswered = [&] {
        return socket.state() == QLocalSocket::UnconnectedState && !deadline.hasExpired() ? Sent::Dropped
                                                                                          : Sent::Unanswered;
    };
    socket.write(DocumentChannel::encode(documents));
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return unanswered();
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            return unanswered();
    char answer = 0;
    return socket.getChar(&answer) && answer == accepted ? Sent::Answered : Sent::Unanswered;
}

// The documents a message at a time; those taken leave the list. No
// documents is a message too: it asks for a new untitled window.
Sent sendDocuments(const QString& socketPath, QStringList& documents, int timeoutMs)
{
    do {
        const QStringList message = documents.mid(0, DocumentChannel::MaxDocuments);
        const Sent sent = sendMessage(socketPath, message, timeoutMs);
        if (sent != Sent::Answered)
            return sent;
        documents.remove(0, message.size());
    } while (!documents.isEmpty());
    return Sent::Answered;
}

// True while a process listens on the socket, answering or not. A socket
// that refuses connections was left by a Kelvane that ended.
bool someoneListens(const QString& socketPath)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    // Still connecting: the listener's queue is full.
    return socket.state() != QLocalSocket::UnconnectedState;
}
} // namespace

DocumentChannel::DocumentChannel(QObject* parent) : QObject(parent) {}

DocumentChannel::~DocumentChannel() { releaseLock(); }

QString DocumentChannel::socketPath(QString* why)
{
    const QString folder = userOnlyFolder(why);
    if (folder.isEmpty())
        return {};
    const QString name = QStringLiteral("/kelvane-documents");
    const QString path = folder + name;
    if (QFile::encodeName(path).size() <= MaxSocketPathBytes)
        return path;
    // A long home folder, say: the same folder, by a shorter name.
    const QString shortFolder = shortFolderName(folder);
    if (shortFolder.isEmpty()) {
        if (why)
            *why = path + QLatin1String(": too long for the name of a socket");
        return {};
    }
    return shortFolder + name;
}

bool DocumentChannel::isServing() const { return m_server && m_server->isListening(); }

DocumentChannel::Start DocumentChannel::handOverOrServe(QStringList& documents)
{
    QString why;
    m_socketPath = socketPath(&why);
    if (m_socketPath.isEmpty())
        return runAlone(QStringLiteral("no folder that only you can use was found: ") + why);
    // The holder of the lock may be about to listen (two starts at once) or
    // may just have stopped (its quit ends): the socket is looked for again
    // until then.
    QDeadlineTimer reachBy(AnswerTimeoutMs);
    for (;;) {
        const qsizetype notTaken = documents.size();
        switch (sendDocuments(m_socketPath, documents, AnswerTimeoutMs)) {
        case Sent::Answered:
            return Start::HandedOver;
        case Sent::Unanswered:
            return serveIfTheRunningOneEnded();
        case Sent::Dropped:
            // It closes its socket, stores what it keeps, then lets go of
            // the lock: the lock is free in a moment.
        case Sent::NotReached:
            break;
        }
        // Some were taken: the running one may end between two messages.
        if (documents.size() < notTaken)
            reachBy = QDeadlineTimer(AnswerTimeoutMs);
        if (const std::optional<Start> start = serveWhereNobodyAnswered(reachBy.hasExpired()))
            return *start;
        QThread::msleep(RetryMs);
    }
}

DocumentChannel::Start DocumentChannel::serveIfTheRunningOneEnded()
{
    // Busy or stopped; or it ended meanwhile, and the lock is free.
    int lockError = 0;
    if (takeLock(m_socketPath, m_lock, lockError) == Lock::Taken)
        if (const std::optional<Start> start = serveUnderLock())
            return *start;
    return Start::Unanswered;
}

std::optional<DocumentChannel::Start> DocumentChannel::serveWhereNobodyAnswered(bool lastTry)
{
    int lockError = 0;
    switch (takeLock(m_socketPath, m_lock, lockError)) {
    case Lock::Taken:
        if (const std::optional<Start> start = serveUnderLock())
            return start;
        break;
    case Lock::Unavailable:
        return serveWithoutLock(lockError, lastTry);
    case Lock::Held:
        // Its holder is about to listen, or has just stopped.
        break;
    }
    return lastTry ? std::optional(Start::Unanswered) : std::nullopt;
}

std::optional<DocumentChannel::Start> DocumentChannel::serveUnderLock()
{
    // Whoever holds the lock serves: a socket still there was left by a
    // Kelvane that ended, or is held by a process that never answers.
    QLocalServer::removeServer(m_socketPath);
    switch (listen()) {
    case Listened::Listening:
        return Start::Serving;
    case Listened::SocketThere:
        // A start without the lock listened there meanwhile.
        releaseLock();
        return std::nullopt;
    case Listened::Failed:
        break;
    }
    // A later start then runs alone as well, rather than wait for this one.
    releaseLock();
    return Start::Serving;
}

std::optional<DocumentChannel::Start> DocumentChannel::serveWithoutLock(int lockError, bool lastTry)
{
    // Without the lock a busy Kelvane cannot be told from a dead one: this
    // start listens only where no socket is.
    const QString lockProblem =
        lockPath(m_socketPath) + QLatin1String(": ") + QString::fromLocal8Bit(strerror(lockError));
    switch (listen()) {
    case Listened::Listening:
        qWarning("Kelvane: %s", qPrintable(lockProblem));
        return Start::Serving;
    case Listened::Failed:
        return Start::Serving;
    case Listened::SocketThere:
        break;
    }
    if (!lastTry)
        return std::nullopt; // its Kelvane may answer yet
    if (someoneListens(m_socketPath))
        return Start::Unanswered;
    // Removed without the lock, the socket that another start has just made
    // could go instead.
    return runAlone(lockProblem + QLatin1String("; nobody listens on ") + m_socketPath
                    + QLatin1String(", and without the lock it cannot be removed safely"));
}

DocumentChannel::Start DocumentChannel::runAlone(const QString& why)
{
    // Each start that finds no socket to use opens its documents itself.
    qWarning("Kelvane: documents from later starts cannot be received, so each start opens its own: %s",
             qPrintable(why));
    return Start::Serving;
}

DocumentChannel::Listened DocumentChannel::listen()
{
    // No access option: Qt would then listen elsewhere and rename the
    // socket over any that is there. Binding never replaces a file, and the
    // folder keeps everyone else out.
    auto* server = new QLocalServer(this);
    if (server->listen(m_socketPath)) {
        m_server = server;
        connect(m_server, &QLocalServer::newConnection, this, &DocumentChannel::accept);
        return Listened::Listening;
    }
    const bool socketThere = server->serverError() == QAbstractSocket::AddressInUseError;
    if (!socketThere)
        qWarning("Kelvane: documents from later starts cannot be received: %s",
                 qPrintable(server->errorString()));
    delete server;
    return socketThere ? Listened::SocketThere : Listened::Failed;
}

qint64 DocumentChannel::servingProcess()
{
    const QString socket = socketPath();
    if (socket.isEmpty())
        return 0;
    QFile lock(lockPath(socket));
    if (!lock.open(QIODevice::ReadOnly))
        return 0;
    return lock.readLine(MaxProcessLineBytes).trimmed().toLongLong();
}

bool DocumentChannel::handOver(const QStringList& documents, int timeoutMs)
{
    const QString socket = socketPath();
    QStringList notTaken = documents;
    return !socket.isEmpty() && sendDocuments(socket, notTaken, timeoutMs) == Sent::Answered;
}

void DocumentChannel::releaseLock() { m_lock.reset(); }

void DocumentChannel::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        socket->setReadBufferSize(FieldBytes + MaxPayloadBytes + 1);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        QTimer::singleShot(ConnectionTimeoutMs, socket, [socket] { socket->abort(); });
    }
}

void DocumentChannel::readFrom(QLocalSocket* socket)
{
    const qint64 available = socket->bytesAvailable();
    if (available < FieldBytes)
        return;
    const QByteArray head = socket->peek(FieldBytes);
    const quint32 length = uint32At(head, 0);
    std::optional<QStringList> documents;
    if (length <= quint32(MaxPayloadBytes) && available <= FieldBytes + qint64(length)) {
        if (available < FieldBytes + qint64(length))
            return; // the rest is on its way
        documents = decode(socket->readAll().mid(FieldBytes));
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

void DocumentChannel::holdUndelivered() { m_held.append(std::exchange(m_arrived, {})); }

void DocumentChannel::deliverHeld()
{
    if (m_held.isEmpty())
        return;
    // They came before what waits now.
    m_arrived = std::exchange(m_held, {}) + m_arrived;
    scheduleDelivery();
}

void DocumentChannel::dropHeld() { m_held.clear(); }

void DocumentChannel::stopServing()
{
    if (!m_server)
        return;
    // Closing removes the socket file. The lock stays until releaseLock():
    // a start left without an answer waits for it, and so starts from what
    // this one still stores.
    m_server->close();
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
    // The tag, then the count.
    constexpr qsizetype firstPath = 2 * FieldBytes;
    if (payload.size() > MaxPayloadBytes || payload.size() < firstPath || !payload.startsWith(tag))
        return std::nullopt;
    const quint32 count = uint32At(payload, FieldBytes);
    if (count > quint32(MaxDocuments))
        return std::nullopt;
    QStringList documents;
    qsizetype at = firstPath;
    for (quint32 i = 0; i < count; ++i) {
        if (payload.size() - at < FieldBytes)
            return std::nullopt;
        const quint32 length = uint32At(payload, at);
        at += FieldBytes;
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
