#include "DocumentChannel.h"

#include "Errors.h"
#include "UserOnlyFolder.h"

#include <QCoreApplication>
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
#include <poll.h>
#include <sys/socket.h>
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
// How often a start that waits for an answer looks at the running one.
constexpr int LookMs = 100;
// How long the lock may name a process that is gone, or none: a start that
// has just taken it writes its own a moment later.
constexpr int UnknownGraceMs = 1000;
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

QString errorText(int error) { return systemErrorText(error); }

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

// The whole lock file. The lock is the open file's, not the process's: it
// stays while this process opens and closes the same file elsewhere, and
// whether it is held can be asked without taking it.
struct flock wholeFile(short type)
{
    struct flock whole {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    return whole;
}

enum class Lock { Taken, Held, Unavailable };

// The lock file is never removed: a start could then lock a new file while
// the running one still holds the old one. error: why it is unavailable.
Lock takeLock(const QString& socketPath, std::optional<FileDescriptor>& lock, int& error)
{
    lock.emplace(::open(QFile::encodeName(lockPath(socketPath)).constData(),
                        O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    struct flock whole = wholeFile(F_WRLCK);
    if (lock->get() >= 0 && ::fcntl(lock->get(), F_OFD_SETLK, &whole) == 0) {
        // Names the holder to the starts that wait for it; a failed write
        // only leaves the number out.
        const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
        [[maybe_unused]] const bool named = ::ftruncate(lock->get(), 0) == 0
            && ::pwrite(lock->get(), pid.constData(), size_t(pid.size()), 0) == pid.size();
        return Lock::Taken;
    }
    error = errno;
    const bool opened = lock->get() >= 0;
    lock.reset();
    return opened && (error == EAGAIN || error == EACCES) ? Lock::Held : Lock::Unavailable;
}

enum class Holder { Nobody, Someone, Unknown };

// Whether a Kelvane holds the lock, and so serves; Unknown where the lock
// cannot be used.
Holder holderOf(const QString& lockPath)
{
    const FileDescriptor lock(
        ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    if (lock.get() < 0)
        return errno == ENOENT ? Holder::Nobody : Holder::Unknown;
    struct flock asked = wholeFile(F_WRLCK);
    if (::fcntl(lock.get(), F_OFD_GETLK, &asked) != 0)
        return Holder::Unknown;
    return asked.l_type == F_UNLCK ? Holder::Nobody : Holder::Someone;
}

// The process that the lock names; 0 when it names none.
qint64 processNamedBy(const QString& lockPath)
{
    QFile lock(lockPath);
    if (!lock.open(QIODevice::ReadOnly))
        return 0;
    return lock.readLine(MaxProcessLineBytes).trimmed().toLongLong();
}

enum class Run { Running, Stopped, Unknown };

// As the system has the process now. A stopped one (by a signal, the shell's
// job control or a debugger) takes nothing until it is let go on.
Run runOf(qint64 process)
{
    QFile status(QStringLiteral("/proc/%1/stat").arg(process));
    if (process <= 0 || !status.open(QIODevice::ReadOnly))
        return Run::Unknown;
    // The state follows the command's name, which may hold ") " itself.
    const QByteArray line = status.readAll();
    const qsizetype nameEnd = line.lastIndexOf(") ");
    const char state = nameEnd >= 0 && nameEnd + 2 < line.size() ? line.at(nameEnd + 2) : 'X';
    switch (state) {
    case 'T':
    case 't':
        return Run::Stopped;
    case 'Z': // ended: its socket and lock are gone
    case 'X':
        return Run::Unknown;
    default:
        return Run::Running;
    }
}

// How long a start waits for the running one to take its documents (see
// AnswerTimeoutMs), and what it says meanwhile.
class Patience {
public:
    Patience(QString lockPath, int answerMs, int busyMs)
        : m_lockPath(std::move(lockPath)), m_answerMs(answerMs), m_busyMs(busyMs)
    {
        answered();
    }

    // The running one took a message: it answers, and may end before the next.
    void answered()
    {
        m_answerBy = QDeadlineTimer(m_answerMs);
        m_busyBy = QDeadlineTimer(m_busyMs);
    }

    enum class Look {
        Wait,
        TakeOver, // nobody holds the lock: the start takes it, or waits for whoever took it first
        GiveUp,
    };
    // Whether the start waits on. listener: the process that listens on the
    // socket this start is connected to; 0 where there is none, and the lock
    // names the running one.
    Look look(qint64 listener = 0)
    {
        m_foundNobody = false;
        if (!m_answerBy.hasExpired())
            return Look::Wait;
        // The running one ended, or a listener without the lock is no
        // Kelvane that serves.
        const Holder holder = holderOf(m_lockPath);
        if (holder == Holder::Nobody) {
            m_foundNobody = true;
            return m_busyBy.hasExpired() ? Look::GiveUp : Look::TakeOver;
        }
        const qint64 process = listener > 0 ? listener
            : holder == Holder::Someone     ? processNamedBy(m_lockPath)
                                            : 0;
        const Run run = runOf(process);
        m_unanswering = {process, run == Run::Stopped};
        // A start that has just taken the lock names itself a moment later.
        if (run == Run::Unknown && holder == Holder::Someone) {
            if (!m_unknownBy)
                m_unknownBy = QDeadlineTimer(UnknownGraceMs);
            if (!m_unknownBy->hasExpired() && !m_busyBy.hasExpired())
                return Look::Wait;
        } else {
            m_unknownBy.reset();
        }
        if (run != Run::Running || m_busyBy.hasExpired())
            return Look::GiveUp;
        if (!m_said) {
            m_said = true;
            qWarning(
                "Kelvane: waiting for the running Kelvane (process %lld) to take this; it is busy, or still "
                "starting.",
                process);
        }
        return Look::Wait;
    }

    // The last look found nobody holding the lock.
    bool foundNobody() const { return m_foundNobody; }
    DocumentChannel::Unanswering unanswering() const { return m_unanswering; }

private:
    QString m_lockPath;
    int m_answerMs;
    int m_busyMs;
    QDeadlineTimer m_answerBy;
    QDeadlineTimer m_busyBy;
    std::optional<QDeadlineTimer> m_unknownBy;
    bool m_said = false;
    bool m_foundNobody = false;
    DocumentChannel::Unanswering m_unanswering;
};

// The socket's address; false where its path does not fit.
bool addressOf(const QString& socketPath, sockaddr_un& address)
{
    const QByteArray name = QFile::encodeName(socketPath);
    if (name.size() >= qsizetype(sizeof address.sun_path))
        return false;
    address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return true;
}

// A connection to the socket, or -1 with the reason in errno: EAGAIN where
// the listener's queue is full.
int connectTo(const QString& socketPath)
{
    sockaddr_un address;
    if (!addressOf(socketPath, address)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return fd;
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

// The process that listens on the socket at the other end; 0 when unknown.
qint64 listeningProcess(int socket)
{
    ucred listener{};
    socklen_t size = sizeof listener;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &listener, &size) == 0 ? listener.pid : 0;
}

// Until the socket is ready for events (or closed), looking at the running
// one now and then; false once the start is to wait no more.
bool waitFor(int socket, short events, Patience& patience, qint64 listener)
{
    for (;;) {
        pollfd ready{socket, events, 0};
        if (::poll(&ready, 1, LookMs) != 0)
            return true; // the next read or write tells
        if (patience.look(listener) != Patience::Look::Wait)
            return false;
    }
}

enum class Sent {
    Answered,
    NotReached,
    Unanswered,
    Dropped, // closed unanswered: the running one is ending its quit
};

// One message per connection, answered once the documents are taken.
Sent sendMessage(const QString& socketPath, const QStringList& documents, Patience& patience)
{
    const FileDescriptor socket(connectTo(socketPath));
    if (socket.get() < 0)
        return Sent::NotReached;
    const qint64 listener = listeningProcess(socket.get());
    const QByteArray message = DocumentChannel::encode(documents);
    for (qsizetype written = 0; written < message.size();) {
        const ssize_t count = ::send(socket.get(), message.constData() + written,
                                     size_t(message.size() - written), MSG_NOSIGNAL);
        const int error = count < 0 ? errno : 0;
        if (count >= 0)
            written += count;
        else if (error != EAGAIN && error != EINTR)
            return Sent::Dropped;
        else if (error == EAGAIN && !waitFor(socket.get(), POLLOUT, patience, listener))
            return Sent::Unanswered;
    }
    for (;;) {
        char answer = 0;
        const ssize_t count = ::recv(socket.get(), &answer, 1, 0);
        const int error = count < 0 ? errno : 0;
        if (count == 1)
            return answer == accepted ? Sent::Answered : Sent::Unanswered;
        if (count == 0 || (error != EAGAIN && error != EINTR))
            return Sent::Dropped;
        if (error == EAGAIN && !waitFor(socket.get(), POLLIN, patience, listener))
            return Sent::Unanswered;
    }
}

// The documents a message at a time; those taken leave the list. No
// documents is a message too: it asks for a new untitled window.
Sent sendDocuments(const QString& socketPath, QStringList& documents, Patience& patience)
{
    do {
        const QStringList message = documents.mid(0, DocumentChannel::MaxDocuments);
        const Sent sent = sendMessage(socketPath, message, patience);
        if (sent != Sent::Answered)
            return sent;
        documents.remove(0, message.size());
        patience.answered();
    } while (!documents.isEmpty());
    return Sent::Answered;
}

// The socket in folder, as DocumentChannel::socketPath() names it.
QString socketIn(const QString& folder, QString* why = nullptr)
{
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

// Where a Kelvane of this user started from another shell serves; empty
// where none does. A runtime folder of the session's own stands for another
// session, as a test's or a nested session's does: a start there serves in
// it, but says so.
QString servingElsewhere(const QString& folder)
{
    for (const QString& other : foldersOfOtherShells(folder))
        if (const QString socket = socketIn(other);
            !socket.isEmpty() && holderOf(lockPath(socket)) == Holder::Someone)
            return other;
    return {};
}

// True while a process listens on the socket, answering or not. A socket
// that refuses connections was left by a Kelvane that ended.
bool someoneListens(const QString& socketPath)
{
    const FileDescriptor socket(connectTo(socketPath));
    // Refused for now: the listener's queue is full.
    return socket.get() >= 0 || errno == EAGAIN;
}
} // namespace

DocumentChannel::DocumentChannel(QObject* parent) : QObject(parent) {}

DocumentChannel::~DocumentChannel()
{
    closeListener();
    releaseLock();
}

QString DocumentChannel::socketPath(QString* why, QString* unsure)
{
    const QString folder = userOnlyFolder(why, unsure);
    return folder.isEmpty() ? QString() : socketIn(folder, why);
}

bool DocumentChannel::isServing() const { return m_listener >= 0 || (m_server && m_server->isListening()); }

DocumentChannel::Start DocumentChannel::handOverOrServe(QStringList& documents)
{
    QString why;
    QString unsure;
    const QString folder = userOnlyFolder(&why, &unsure);
    m_socketPath = folder.isEmpty() ? QString() : socketIn(folder, &why);
    if (m_socketPath.isEmpty())
        return runAlone(QStringLiteral("no folder that only you can use was found: ") + why);
    // A Kelvane started before the user's session began serves in the
    // folder it found then: it is the running one.
    if (const QString before = folderBeforeSession(folder);
        !before.isEmpty() && holderOf(lockPath(m_socketPath)) != Holder::Someone)
        if (const QString socket = socketIn(before);
            !socket.isEmpty() && holderOf(lockPath(socket)) == Holder::Someone)
            m_socketPath = socket;
    const Start start = reachOrServe(documents);
    if (start == Start::Serving && isServing()) {
        if (const QString other = servingElsewhere(folder); !other.isEmpty())
            qWarning(
                "Kelvane: another Kelvane of yours serves in %s, and this one in %s (XDG_RUNTIME_DIR), so "
                "they run apart: a document open in both is saved by each.",
                qPrintable(other), qPrintable(folder));
        else if (!unsure.isEmpty())
            qWarning("Kelvane: %s.", qPrintable(unsure));
    }
    return start;
}

DocumentChannel::Start DocumentChannel::reachOrServe(QStringList& documents)
{
    // The holder of the lock may be about to listen (two starts at once) or
    // may just have stopped (its quit ends): the socket is looked for again
    // until then.
    Patience patience(lockPath(m_socketPath), AnswerTimeoutMs, BusyTimeoutMs);
    for (;;) {
        switch (sendDocuments(m_socketPath, documents, patience)) {
        case Sent::Answered:
            return Start::HandedOver;
        case Sent::Unanswered:
            if (const std::optional<Start> start = serveIfTheRunningOneEnded(!patience.foundNobody())) {
                m_unanswering = patience.unanswering();
                return *start;
            }
            break; // another start took its place first, and is the running one now
        case Sent::Dropped:
            // It closes its socket, stores what it keeps, then lets go of
            // the lock: the lock is free in a moment.
        case Sent::NotReached:
            break;
        }
        const bool lastTry = patience.look() == Patience::Look::GiveUp;
        if (const std::optional<Start> start = serveWhereNobodyAnswered(lastTry)) {
            m_unanswering = patience.unanswering();
            return *start;
        }
        QThread::msleep(RetryMs);
    }
}

std::optional<DocumentChannel::Start> DocumentChannel::serveIfTheRunningOneEnded(bool lastTry)
{
    // Busy or stopped; or it ended meanwhile, and the lock is free.
    int lockError = 0;
    if (takeLock(m_socketPath, m_lock, lockError) == Lock::Taken)
        if (const std::optional<Start> start = serveUnderLock())
            return *start;
    return lastTry ? std::optional(Start::Unanswered) : std::nullopt;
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
    ::unlink(QFile::encodeName(m_socketPath).constData());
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
    const QString lockProblem = lockPath(m_socketPath) + QLatin1String(": ") + errorText(lockError);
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
    // Bound here, never renamed into place: binding never replaces a file,
    // and the folder keeps everyone else out. The queue holds the starts
    // that come before the event loop runs.
    sockaddr_un address;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int error = 0;
    if (fd < 0)
        error = errno;
    else if (!addressOf(m_socketPath, address))
        error = ENAMETOOLONG;
    else if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        error = errno;
    else if (::listen(fd, SOMAXCONN) != 0) {
        error = errno;
        ::unlink(address.sun_path);
    }
    if (error == 0) {
        m_listener = fd;
        if (QCoreApplication::instance())
            acceptConnections();
        return Listened::Listening;
    }
    if (fd >= 0)
        ::close(fd);
    if (error == EADDRINUSE)
        return Listened::SocketThere;
    qWarning("Kelvane: documents from later starts cannot be received: %s: %s", qPrintable(m_socketPath),
             qPrintable(errorText(error)));
    return Listened::Failed;
}

void DocumentChannel::acceptConnections()
{
    if (m_listener < 0)
        return;
    // Qt takes the socket over, and removes its file when it closes it.
    m_server = new QLocalServer(this);
    if (!m_server->listen(m_listener)) {
        qWarning("Kelvane: documents from later starts cannot be received: %s",
                 qPrintable(m_server->errorString()));
        closeListener();
        return;
    }
    m_listener = -1;
    connect(m_server, &QLocalServer::newConnection, this, &DocumentChannel::accept);
}

void DocumentChannel::closeListener()
{
    if (m_listener < 0)
        return;
    ::close(std::exchange(m_listener, -1));
    ::unlink(QFile::encodeName(m_socketPath).constData());
}

qint64 DocumentChannel::servingProcess()
{
    const QString socket = socketPath();
    return socket.isEmpty() ? 0 : processNamedBy(lockPath(socket));
}

bool DocumentChannel::handOver(const QStringList& documents, int timeoutMs)
{
    const QString socket = socketPath();
    QStringList notTaken = documents;
    Patience patience(lockPath(socket), timeoutMs, timeoutMs);
    return !socket.isEmpty() && sendDocuments(socket, notTaken, patience) == Sent::Answered;
}

void DocumentChannel::releaseLock() { m_lock.reset(); }

void DocumentChannel::accept()
{
    // Qt takes one connection per pass of the event loop, and a pass may
    // open documents for a while: every start that waits is taken now.
    do {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            socket->setReadBufferSize(FieldBytes + MaxPayloadBytes + 1);
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
            QTimer::singleShot(ConnectionTimeoutMs, socket, [socket] { socket->abort(); });
        }
    } while (m_server->waitForNewConnection(0));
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
    closeListener();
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
