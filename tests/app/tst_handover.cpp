// One running Kelvane per session: this test process is the running one
// (App and the document channel), and the built kelvane, started as a real
// second process, hands its documents over to it. Every test has its own
// runtime folder, so tests running in parallel never meet.

#include "AppTestSupport.h"
#include "DocumentChannel.h"
#include "DocumentHandover.h"
#include "GameDocument.h"
#include "TestMain.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QByteArray uint32(quint32 value)
{
    char raw[4];
    qToBigEndian(value, raw);
    return QByteArray(raw, 4);
}

// A payload as the sender writes it, with the count given apart so that it
// can lie.
QByteArray payload(quint32 count, const QList<QByteArray>& paths, const QByteArray& tag = "KLV1")
{
    QByteArray bytes = tag + uint32(count);
    for (const QByteArray& path : paths)
        bytes += uint32(quint32(path.size())) + path;
    return bytes;
}

QByteArray message(const QByteArray& payload) { return uint32(quint32(payload.size())) + payload; }

// A socket file that nobody listens on, as a Kelvane that crashed leaves it.
bool makeStaleSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (fd < 0 || name.size() >= qsizetype(sizeof address.sun_path))
        return false;
    memcpy(address.sun_path, name.constData(), name.size());
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound && QFile::exists(path);
}

} // namespace

class TestHandover : public QObject, AppFixture<> {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> runtime;
    QTemporaryDir config;
    QTemporaryDir documents;
    std::unique_ptr<DocumentChannel> channel;

    QString document(const QString& name) const { return documents.filePath(name); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime->path());
        env.insert("XDG_CONFIG_HOME", config.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }
    void start(QProcess& kelvane, const QStringList& arguments) const
    {
        kelvane.setProcessEnvironment(environment());
        kelvane.setWorkingDirectory(documents.path());
        kelvane.start(QStringLiteral(KELVANE_EXECUTABLE), arguments);
    }
    // The exit code of a second start, or -1 when it did not end by itself.
    // Events are processed meanwhile: this process answers it.
    int runSecond(const QStringList& arguments) const
    {
        QProcess kelvane;
        start(kelvane, arguments);
        const QDeadlineTimer deadline(20000);
        while (kelvane.state() != QProcess::NotRunning && !deadline.hasExpired())
            QTest::qWait(10);
        if (kelvane.state() != QProcess::NotRunning) {
            kelvane.kill();
            kelvane.waitForFinished();
            return -1;
        }
        return kelvane.exitStatus() == QProcess::NormalExit ? kelvane.exitCode() : -1;
    }
    // This process becomes the running one, as main does.
    void serve()
    {
        channel = std::make_unique<DocumentChannel>();
        QVERIFY(!channel->handOverOrServe({}));
        QVERIFY(channel->isServing());
        ReceiveHandedDocuments(*app, *channel);
    }

    static QList<WindowGame*> gameWindows() // front to back
    {
        QList<WindowGame*> games;
        for (QWidget* w : WindowRegistry::instance().windows())
            if (auto* game = qobject_cast<WindowGame*>(w))
                games.append(game);
        return games;
    }
    // "name" for a visible window showing a document, "Untitled" style titles
    // for a window without one, "hidden:" before either for a hidden window.
    static QStringList shown()
    {
        QStringList names;
        for (WindowGame* game : gameWindows())
            names.append(
                (game->isVisible() ? QString() : QStringLiteral("hidden:"))
                + (game->GameFile.isEmpty() ? cleanTitle(game) : QFileInfo(game->GameFile).fileName()));
        return names;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(config.isValid());
        QVERIFY(documents.isValid());
        for (const char* name : {"hawk-dove.kvg", "default-game.kvg"}) {
            WindowGame* w = WindowGame::create();
            FileSaveGame(*w, document(name));
            delete w;
            QVERIFY(QFile::exists(document(name)));
        }
    }
    void init()
    {
        runtime = std::make_unique<QTemporaryDir>();
        QVERIFY(runtime->isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
        QCOMPARE(DocumentChannel::socketPath(), runtime->filePath("kelvane-documents"));
        startApp();
    }
    void cleanup()
    {
        deleteAllWindows();
        channel.reset();
        stopApp();
        runtime.reset();
    }

    void secondStartHandsOver_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("shown"); // front to back
        QTest::newRow("one document")
            << QStringList{document("hawk-dove.kvg")} << QStringList{"hawk-dove.kvg"};
        QTest::newRow("two keep their order: the last in front")
            << QStringList{document("hawk-dove.kvg"), document("default-game.kvg")}
            << QStringList{"default-game.kvg", "hawk-dove.kvg"};
        QTest::newRow("relative to the second start's folder")
            << QStringList{"./sub/../hawk-dove.kvg"} << QStringList{"hawk-dove.kvg"};
        QTest::newRow("none: a new untitled window") << QStringList{} << QStringList{"Untitled"};
    }
    void secondStartHandsOver()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, shown);
        serve();
        QCOMPARE(runSecond(arguments), 0);
        QTRY_COMPARE(this->shown(), shown);
        QCOMPARE(WindowRegistry::instance().at(0), gameWindows().constFirst());
        for (WindowGame* game : gameWindows())
            QVERIFY(!game->GameFile.isEmpty() ? QFileInfo(game->GameFile).isAbsolute() : true);
        QCOMPARE(ui->messages, QStringList{});
    }

    void sameDocumentAgainIsBroughtToTheFront()
    {
        serve();
        QCOMPARE(runSecond({document("hawk-dove.kvg")}), 0);
        QTRY_COMPARE(shown(), QStringList{"hawk-dove.kvg"});
        WindowGame* first = gameWindows().constFirst();
        app->Event_OpenDocument(document("default-game.kvg"));
        QCOMPARE(shown(), (QStringList{"default-game.kvg", "hawk-dove.kvg"}));

        QCOMPARE(runSecond({document("hawk-dove.kvg")}), 0);
        QTRY_COMPARE(shown(), (QStringList{"hawk-dove.kvg", "default-game.kvg"}));
        QCOMPARE(gameWindows().constFirst(), first);
        QCOMPARE(ui->messages, QStringList{});
    }

    void failingDocumentIsReportedByTheRunningOne()
    {
        serve();
        QCOMPARE(runSecond({document("missing.kvg"), document("hawk-dove.kvg")}), 0);
        QTRY_COMPARE(shown(), QStringList{"hawk-dove.kvg"});
        QCOMPARE(ui->messages.size(), 1);
        QVERIFY2(ui->messages.constFirst().contains(document("missing.kvg")),
                 qPrintable(ui->messages.constFirst()));
    }

    // Nobody answers: a socket file left behind, or a process that holds
    // the socket but never answers. The new start becomes the running one.
    void unansweredSocketIsTakenOver_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::newRow("stale socket file") << false;
        QTest::newRow("a server that never answers") << true;
    }
    void unansweredSocketIsTakenOver()
    {
        QFETCH(bool, listening);
        QLocalServer silent;
        if (listening)
            QVERIFY(silent.listen(DocumentChannel::socketPath()));
        else
            QVERIFY(makeStaleSocket(DocumentChannel::socketPath()));

        QElapsedTimer waited;
        waited.start();
        serve();
        QVERIFY(waited.elapsed() < 2 * DocumentChannel::AnswerTimeoutMs);

        QCOMPARE(runSecond({document("hawk-dove.kvg")}), 0);
        QTRY_COMPARE(shown(), QStringList{"hawk-dove.kvg"});
    }

    // The real program started over a stale socket keeps running and
    // receives what a third start hands over.
    void programStartsOverStaleSocket()
    {
        QVERIFY(makeStaleSocket(DocumentChannel::socketPath()));
        QProcess running;
        start(running, {document("hawk-dove.kvg")});
        QVERIFY(running.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(DocumentChannel::handOver({document("default-game.kvg")}, 1000), 20000);
        QCOMPARE(runSecond({document("hawk-dove.kvg")}), 0);
        QCOMPARE(running.state(), QProcess::Running);
        running.kill();
        running.waitForFinished();
    }

    void malformedMessageIsDropped_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray path = QFile::encodeName(document("hawk-dove.kvg"));
        const QByteArray good = payload(1, {path});
        QList<QByteArray> tooMany;
        for (int i = 0; i <= DocumentChannel::MaxDocuments; ++i)
            tooMany.append(path);

        QTest::newRow("announced length beyond the limit")
            << uint32(DocumentChannel::MaxPayloadBytes + 1) + good;
        QTest::newRow("over-long: 2 MiB sent after a huge length")
            << uint32(0xffffffffu) + QByteArray(2 * 1024 * 1024, 'x');
        QTest::newRow("more bytes than announced") << message(good) + "x";
        QTest::newRow("wrong tag") << message(payload(1, {path}, "XXXX"));
        QTest::newRow("count beyond the limit") << message(payload(quint32(tooMany.size()), tooMany));
        QTest::newRow("count above the paths sent") << message(payload(2, {path}));
        QTest::newRow("count below the paths sent") << message(payload(1, {path, path}));
        QTest::newRow("path length beyond the payload") << message(good.left(8) + uint32(1000) + path);
        QTest::newRow("relative path") << message(payload(1, {"hawk-dove.kvg"}));
        QTest::newRow("path with ..") << message(payload(1, {"/tmp/../" + path}));
        QTest::newRow("path with a NUL") << message(payload(1, {path + QByteArray(1, '\0') + "x"}));
        QTest::newRow("invalid UTF-8") << message(payload(1, {"/tmp/\xff\xfe.kvg"}));
        QTest::newRow("empty path") << message(payload(1, {""}));
        QTest::newRow("path beyond the limit")
            << message(payload(1, {"/" + QByteArray(DocumentChannel::MaxPathBytes, 'a')}));
        QTest::newRow("shorter than a payload") << message("KLV1");
    }
    void malformedMessageIsDropped()
    {
        QFETCH(QByteArray, bytes);
        serve();
        QLocalSocket sender;
        sender.connectToServer(DocumentChannel::socketPath());
        QVERIFY(sender.waitForConnected(1000));
        sender.write(bytes);
        QTRY_COMPARE(sender.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(sender.readAll(), QByteArray());
        QTest::qWait(50);
        QCOMPARE(shown(), QStringList{});
        QCOMPARE(ui->messages, QStringList{});

        // The running one carries on.
        QCOMPARE(runSecond({document("hawk-dove.kvg")}), 0);
        QTRY_COMPARE(shown(), QStringList{"hawk-dove.kvg"});
    }

    void messageCutShortOpensNothing()
    {
        serve();
        const QByteArray whole = message(payload(1, {QFile::encodeName(document("hawk-dove.kvg"))}));
        QLocalSocket sender;
        sender.connectToServer(DocumentChannel::socketPath());
        QVERIFY(sender.waitForConnected(1000));
        sender.write(whole.left(whole.size() - 3));
        QVERIFY(sender.waitForBytesWritten(1000) || sender.bytesToWrite() == 0);
        sender.disconnectFromServer();
        QTest::qWait(100);
        QCOMPARE(shown(), QStringList{});
        QCOMPARE(ui->messages, QStringList{});
    }
};

KELVANE_TEST_MAIN(TestHandover)
#include "tst_handover.moc"
