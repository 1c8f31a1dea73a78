// The preferences file: its header, lazy loading, saving and what counts as
// empty.

#include "BPrefs.h"
#include "FileAccess.h"
#include "FileSizeLimit.h"
#include "StorageTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The file that a store holding only app_vers 8389376 (version 1.0, final)
// writes.
const char* kAppVersOnly = "42 50 72 65 66 73 01 00 00 | 00 5B 00 00 00 0A 00 00 00 18"
                           "| 00 08 08 00 01 00 61 70 70 5F 76 65 72 73 | 00 02 00 80 03 00";

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray leftBody()
{
    BDict d;
    d.setValue("Left", 100);
    return BDictionary::Convert(d);
}

} // namespace

class TestBPrefs : public QObject {
    Q_OBJECT

private slots:
    void versionCode()
    {
        QCOMPARE(BPrefs::AppVersionCode(1, 0, 3, 0), 8389376);
        QCOMPARE(BPrefs::AppVersionCode(1, 2, 3, 0), 0x841300);
        // A value wider than its field carries into the next one.
        QCOMPARE(BPrefs::AppVersionCode(0, 0, 0, 256), BPrefs::AppVersionCode(0, 0, 1, 0));
        QCOMPARE(BPrefs::AppVersionCode(), 8389376);
    }

    void passwordLength() { QCOMPARE(BPrefs::GenerateKey().size(), 65); }

    void missingFile()
    {
        QTemporaryDir dir;
        PrefsStore store(dir.filePath("sub/Kelvane Prefs"));
        QVERIFY(!store.isLoaded());
        QVERIFY(!store.hasKey("RecentFile 0"));
        QVERIFY(store.isLoaded());
        // The folder is created when the file is first written.
        store.save();
        QCOMPARE(readFile(store.filePath()), hex(kAppVersOnly));
    }

    void header_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("read");
        const QByteArray body = leftBody();
        QByteArray enciphered = body;
        BDictionary::Encrypt(enciphered, BPrefs::GenerateKey());
        QTest::newRow("version 256") << hex("42 50 72 65 66 73 01 00 00") + body << true;
        QTest::newRow("version 255") << hex("42 50 72 65 66 73 00 FF 00") + body << false;
        QTest::newRow("version 300") << hex("42 50 72 65 66 73 01 2C 00") + body << true;
        QTest::newRow("version 32768 read unsigned") << hex("42 50 72 65 66 73 80 00 00") + body << true;
        QTest::newRow("wrong mark") << hex("42 50 72 65 66 7A 01 00 00") + body << false;
        QTest::newRow("mark in other case") << hex("62 70 72 65 66 73 01 00 00") + body << true;
        QTest::newRow("flag 01 is plain") << hex("42 50 72 65 66 73 01 00 01") + body << true;
        QTest::newRow("flag 81 is plain") << hex("42 50 72 65 66 73 01 00 81") + body << true;
        QTest::newRow("flag 80 enciphered") << hex("42 50 72 65 66 73 01 00 80") + enciphered << true;
        QTest::newRow("flag 80 on a plain body") << hex("42 50 72 65 66 73 01 00 80") + body << false;
        QTest::newRow("header alone") << hex("42 50 72 65 66 73 01 00 00") << false;
        QTest::newRow("eight bytes") << hex("42 50 72 65 66 73 01 00") << false;
        QTest::newRow("nil body") << hex("42 50 72 65 66 73 01 00 00 00 33") << false;
        QTest::newRow("damaged body") << hex("42 50 72 65 66 73 01 00 00 00 5B 00 00 00 7F") << false;
        QTest::newRow("empty file") << QByteArray() << false;
    }
    void header()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, read);
        QTemporaryDir dir;
        PrefsStore store(dir.filePath("Kelvane Prefs"));
        writeFile(store.filePath(), file);
        QCOMPARE(store.hasKey("Left"), read);
        QCOMPARE(store.dictionary().count(), read ? 1 : 0);
        // Whatever it held, the file is left alone until the next save.
        QCOMPARE(readFile(store.filePath()), file);
    }

    void persistence()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Kelvane Prefs");
        QByteArray written;
        {
            PrefsStore store(path);
            store.setValue("RecentFile 0", BFileRef{"/home/a/Game.kvg"});
            store.setValue("/home/a/Game.kvg", leftBody());
            store.remove("not stored");
            store.save();
            QCOMPARE(store.value("app_vers").toInteger(), BPrefs::AppVersionCode());
            written = readFile(path);
            QVERIFY(written.startsWith(hex("42 50 72 65 66 73 01 00 00")));
        }
        PrefsStore again(path);
        QCOMPARE(again.value("RecentFile 0").toFileRef().path, QStringLiteral("/home/a/Game.kvg"));
        QCOMPARE(again.value("/home/a/Game.kvg").toBytes(), leftBody());
        QVERIFY(again.hasKey("app_vers"));
        again.remove("RecentFile 0");
        QVERIFY(!again.hasKey("RecentFile 0"));
        QVERIFY_THROWS_EXCEPTION(OutOfBoundsError, again.value("RecentFile 0"));
        again.setValue("RecentFile 0", BFileRef{"/home/a/Game.kvg"});
        again.save();
        const QByteArray resaved = readFile(path);
        // Read and saved again unchanged: the same bytes.
        PrefsStore third(path);
        third.save();
        QCOMPARE(readFile(path), resaved);
        QCOMPARE(third.dictionary().count(), 3);
    }

    void loadedOnce()
    {
        QTemporaryDir dir;
        PrefsStore store(dir.filePath("Kelvane Prefs"));
        QVERIFY(!store.hasKey("Left"));
        // A file that appears later is not read in this run.
        writeFile(store.filePath(), hex("42 50 72 65 66 73 01 00 00") + leftBody());
        QVERIFY(!store.hasKey("Left"));
    }

    void saveLoadsFirst()
    {
        // A save before any other use must not replace a good file by a store
        // holding nothing but app_vers.
        QTemporaryDir dir;
        PrefsStore store(dir.filePath("Kelvane Prefs"));
        writeFile(store.filePath(), hex("42 50 72 65 66 73 01 00 00") + leftBody());
        store.save();
        PrefsStore again(store.filePath());
        QCOMPARE(again.value("Left").toInteger(), 100);
        QVERIFY(again.hasKey("app_vers"));
    }

    void failedSaveKeepsTheOldFile()
    {
        if (geteuid() == 0)
            QSKIP("root writes into read-only files and folders");
        QTemporaryDir dir;
        const QString path = dir.filePath("Kelvane Prefs");
        const QByteArray old = hex("42 50 72 65 66 73 01 00 00") + leftBody();
        writeFile(path, old);
        PrefsStore store(path);
        store.setValue("Top", 5);
        const auto giveBack = unwritableFileAndFolder(path);
        QVERIFY_THROWS_EXCEPTION(FileError, store.save());
        QCOMPARE(readFile(path), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Kelvane Prefs"});
    }

    void saveThatFailsPartWayKeepsTheOldFile()
    {
        // The file system takes the first bytes and refuses the rest, as a
        // full disk does: the recent list and window states stay on disk.
        QTemporaryDir dir;
        const QString path = dir.filePath("Kelvane Prefs");
        const QByteArray old = hex("42 50 72 65 66 73 01 00 00") + leftBody();
        writeFile(path, old);
        PrefsStore store(path);
        store.setValue("RecentFile 0", QStringLiteral("/a/long/enough/path/to/a/game.kvg"));
        try {
            FileSizeLimit limit(16);
            QVERIFY(limit.active());
            store.save();
            QFAIL("the save did not fail");
        } catch (const FileError& e) {
            QCOMPARE(e.message(),
                     QStringLiteral("The file \"%1\" could not be written: %2")
                         .arg(QDir::toNativeSeparators(path), systemErrorText(EFBIG)));
        }
        QCOMPARE(readFile(path), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Kelvane Prefs"});
    }

    void failedWriteOverAFileThatCannotBeReplaced()
    {
        // Works for root too: /proc takes no temporary file beside the old one.
        const QString path = QStringLiteral("/proc/version");
        const QByteArray old = readFile(path);
        if (old.isEmpty())
            QSKIP("no /proc here");
        QVERIFY_THROWS_EXCEPTION(FileError, writeWholeFile(path, "replaced"));
        QCOMPARE(readFile(path), old);
    }

    void failedSaveReportsTheReason()
    {
        // A folder that cannot be made: the path runs through a plain file.
        QTemporaryDir dir;
        writeFile(dir.filePath("file"), "x");
        PrefsStore store(dir.filePath("file/Kelvane Prefs"));
        try {
            store.save();
            QFAIL("the save did not fail");
        } catch (const FileError& e) {
            QVERIFY(e.message().contains(QStringLiteral("file")));
        }
    }

    void truncationSweep()
    {
        BDict d;
        d.setValue("RecentFile 0", BFileRef{"/home/a/Game.kvg"});
        d.setValue("/home/a/Game.kvg", leftBody());
        const QByteArray good = BPrefs::EncodeFile(d);
        QVERIFY(BPrefs::DecodeFile(good) == d);
        // Every prefix reads as some dictionary or as none, never crashes.
        // The last record runs to the end of the file, so only a cut within
        // it still reads both keys (with a shorter last value).
        const qsizetype lastRecord = BDictionary::VariantData(leftBody()).size();
        for (qsizetype n = 0; n < good.size(); ++n) {
            const BDict d = BPrefs::DecodeFile(good.left(n));
            QVERIFY(d.count() < 2 || n > good.size() - lastRecord);
        }
    }

    void moduleStore()
    {
        // The program's store lives in the application's configuration
        // folder (test mode keeps it out of the user's own).
        QVERIFY(BPrefs::PrefsFile().endsWith(QStringLiteral("/Kelvane Prefs")));
        QCOMPARE(BPrefs::Store().filePath(), BPrefs::PrefsFile());
    }
};

int main(int argc, char** argv)
{
    ignoreFileSizeSignal(); // as the program's start does
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvane-tests"));
    QStandardPaths::setTestModeEnabled(true);
    TestBPrefs tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_bprefs.moc"
