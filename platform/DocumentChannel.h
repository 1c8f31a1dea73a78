#pragma once
// One running Kelvane per user session. A later start hands its documents to
// the running one over a local socket in the user's runtime folder and ends,
// so only one process opens a document and writes the preferences.
//
// A message is a 32-bit big-endian payload length, then the payload: the tag
// "KLV1", a 32-bit document count and, per document, a 32-bit length and the
// absolute path in UTF-8. No documents asks for a new untitled window. The
// running one answers one byte once it has taken the documents.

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
    static constexpr int MaxPayloadBytes = 8 + MaxDocuments * (4 + MaxPathBytes);
    // How long a start waits for the running one to take its documents.
    static constexpr int AnswerTimeoutMs = 3000;

    explicit DocumentChannel(QObject* parent = nullptr);
    ~DocumentChannel() override;

    // The socket, in the user's runtime folder.
    static QString socketPath();

    // Hands the documents (well-formed paths) to a running Kelvane and
    // returns true; or, when none takes them in time (none runs, or a socket
    // was left behind), removes a stale socket, becomes the running one and
    // returns false: the caller then opens the documents itself.
    bool handOverOrServe(const QStringList& documents);

    // True when the running one took every document (well-formed paths).
    static bool handOver(const QStringList& documents, int timeoutMs = AnswerTimeoutMs);

    bool isServing() const;

    // Documents that arrive before this is called wait for it: the running
    // one takes them at once and opens them when its start-up is done.
    void startDelivery();
    // Delivers at once what was taken and not delivered yet, instead of on
    // the next pass of the event loop.
    void deliverNow();
    // For a program about to end: nothing more is taken. A start that has
    // not been answered gets no answer and, once this process has ended,
    // becomes the running one itself.
    void stopServing();

    // The whole message, length first.
    static QByteArray encode(const QStringList& documents);
    // The documents of a payload (length removed), or nothing when the
    // payload is malformed in any way.
    static std::optional<QStringList> decode(const QByteArray& payload);
    // An absolute path without ".", ".." or doubled separators, that fits.
    static bool isWellFormedPath(const QString& path);

signals:
    // Documents from a later start, in its order; none asks for a new
    // untitled window. Emitted from the event loop, never inside a read.
    void documentsArrived(const QStringList& documents);

private:
    bool serve();
    void accept();
    void readFrom(QLocalSocket* socket);
    void deliver();

    QLocalServer* m_server = nullptr;
    QList<QStringList> m_arrived;
    bool m_delivering = false;
    bool m_inDelivery = false;
};
