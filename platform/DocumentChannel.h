#pragma once
// One running Kelvane per user on a machine. A later start hands its
// documents to the running one over a local socket in a folder that only the
// user can use (UserOnlyFolder.h) and ends, so only one process opens a
// document and writes the preferences.
//
// A message is a 32-bit big-endian payload length, then the payload: the tag
// "KLV1", a 32-bit document count and, per document, a 32-bit length and the
// absolute path in UTF-8. No documents asks for a new untitled window. The
// running one answers one byte as soon as it has taken the documents, before
// it opens any of them.
//
// The running one holds a lock next to the socket for as long as it serves;
// the system drops it when the process ends, however it ends. So a start
// tells a busy Kelvane from one that died and left its socket behind, and
// only a start that gets the lock removes a socket and listens there.
// Without the lock (its file cannot be opened) a start listens only where
// no socket is, so it never takes over the socket of a running Kelvane.
//
// A start hands over with no more than system calls: it needs no display,
// and one that is to serve listens before its window system starts, so
// that starts meanwhile wait in the socket's queue.

#include "FileDescriptor.h"

#include <QObject>
#include <QStringList>
#include <optional>

class QLocalServer;
class QLocalSocket;

class DocumentChannel : public QObject {
    Q_OBJECT
public:
    // What the running one accepts; anything else is dropped unread.
    static constexpr int MaxDocuments = 256;
    static constexpr int MaxPathBytes = 4095; // the system's PATH_MAX without its NUL
    // A length or a count in a message, and the tag.
    static constexpr int FieldBytes = 4;
    static constexpr int MaxPayloadBytes = 2 * FieldBytes + MaxDocuments * (FieldBytes + MaxPathBytes);
    // How long a start waits for the running one to take its documents
    // before it looks at that process: a stopped one is given up on then,
    // as is, a moment later, one that cannot be told. One that runs may
    // still be starting on a loaded machine: it is waited for, up to
    // BusyTimeoutMs, and the start says so on stderr. One that has ended
    // leaves its place to a start, which the others then wait for.
    static constexpr int AnswerTimeoutMs = 3000;
    static constexpr int BusyTimeoutMs = 60000;

    explicit DocumentChannel(QObject* parent = nullptr);
    ~DocumentChannel() override;

    // The socket, in a folder that only the user can use; empty, with the
    // reason in why, where there is none. Where the folder's path is too long
    // for a socket's name, the folder goes by its name as this process has
    // it open, which is short.
    // unsure: see userOnlyFolder().
    static QString socketPath(QString* why = nullptr, QString* unsure = nullptr);

    // What became of a start's documents.
    enum class Start {
        HandedOver, // the running Kelvane took them all: this start ends
        Serving,    // nobody serves: this start is now the running one (alone
                    // when isServing() is false: later starts cannot reach it)
        Unanswered, // a Kelvane serves but did not take them in time
    };
    // Hands the documents (well-formed paths) to the running Kelvane, or
    // becomes the running one when none serves. Where none serves in this
    // start's folder, one that serves where a start before the user's
    // session began found its folder (folderBeforeSession()) is the running
    // one. Left in documents: on
    // Serving, those this start opens itself; on Unanswered, those not taken.
    // Says on stderr why this start runs alone, where it does. Connections
    // are taken once an application object exists (acceptConnections()).
    Start handOverOrServe(QStringList& documents);
    // The Kelvane that left this start Unanswered.
    struct Unanswering {
        qint64 process = 0; // 0 when unknown
        bool stopped = false;
    };
    Unanswering unanswering() const { return m_unanswering; }
    // Once the application object exists: the event loop takes the starts
    // that wait and those to come.
    void acceptConnections();
    // The process that serves, as its lock names it; 0 when unknown.
    static qint64 servingProcess();

    // True when the running one took every document (well-formed paths).
    static bool handOver(const QStringList& documents, int timeoutMs = AnswerTimeoutMs);

    bool isServing() const;

    // Documents to open as handed ones do, after those already waiting:
    // this start's own (none asks for a new untitled window), or documents
    // that waited while their window closed.
    void deliverLater(const QStringList& documents);
    // Documents that arrive before this is called wait for it: the running
    // one takes them at once and opens them when its start-up is done, in
    // short slices between passes of the event loop, so it answers further
    // starts meanwhile.
    void startDelivery();
    // What was taken and not delivered yet waits apart until the user's
    // later act (a quit) is decided; what arrives meanwhile is delivered.
    void holdUndelivered();
    // That act was called off: what waits apart is delivered, first.
    void deliverHeld();
    // That act stands: what waits apart is never delivered.
    void dropHeld();
    // Taken and not delivered yet, leaving aside what waits apart.
    bool hasUndelivered() const { return !m_arrived.isEmpty(); }
    // For a program about to end: nothing more is taken, and the socket is
    // removed. A start that has not been answered is dropped; it becomes the
    // running one itself once the lock is released.
    void stopServing();
    // Once a program about to end has stored what it keeps: a start may now
    // serve in its place, and reads what it stored.
    void releaseLock();

    // The whole message, length first.
    static QByteArray encode(const QStringList& documents);
    // The documents of a payload (length removed), or nothing when the
    // payload is malformed in any way.
    static std::optional<QStringList> decode(const QByteArray& payload);
    // An absolute path without ".", ".." or doubled separators, that fits.
    static bool isWellFormedPath(const QString& path);

signals:
    // A document from a later start, in its order, or an empty path for a
    // new untitled window. Emitted from the event loop, never inside a read.
    void documentArrived(const QString& document);
    // Everything taken so far has been delivered.
    void allDelivered();

private:
    // The steps of a start that its documents were not taken by: nothing
    // while the socket is to be looked for again.
    Start reachOrServe(QStringList& documents);
    // Nothing where another start took the running one's place first.
    std::optional<Start> serveIfTheRunningOneEnded(bool lastTry);
    std::optional<Start> serveWhereNobodyAnswered(bool lastTry);
    std::optional<Start> serveUnderLock();
    std::optional<Start> serveWithoutLock(int lockError, bool lastTry);
    Start runAlone(const QString& why);
    enum class Listened { Listening, SocketThere, Failed };
    Listened listen();
    void closeListener();
    void accept();
    void readFrom(QLocalSocket* socket);
    void take(const QStringList& documents);
    void scheduleDelivery();
    void deliverSome();

    QLocalServer* m_server = nullptr;
    // Listening, until the server takes it over.
    int m_listener = -1;
    QString m_socketPath;
    Unanswering m_unanswering;
    std::optional<FileDescriptor> m_lock; // held while this one serves
    // In order; an empty path asks for a new untitled window.
    QStringList m_arrived;
    QStringList m_held;
    bool m_delivering = false;
    bool m_deliveryScheduled = false;
    bool m_inDelivery = false;
};
