// The value records and dictionary records, and the byte cipher.

#include "BDictionary.h"
#include "FileAccess.h"
#include "ObfuscationSettings.h"
#include "StorageTestSupport.h"

#include <QColor>
#include <QtTest>
#include <limits>

// Registers BValue with the meta-type system so it can be a QTest data column, as in records_data
// and recordsThatReadOtherwise_data.
Q_DECLARE_METATYPE(BValue)

namespace {

// The exact bytes Convert writes for leftDictionary(), a single entry mapping "Left" to 100, as
// workedExample checks in both directions. Other tests reuse it as a known record to add prefixes
// and suffixes to.
const char* kLeftExample = "00 5B 00 00 00 0A 00 00 00 14 00 08 08 00 01 00 4C 65 66 74 00 02 00 00 00 64";

BDict leftDictionary()
{
    BDict d;
    d.setValue("Left", 100);
    return d;
}

// Whether decoding ends in a defined outcome: a dictionary, none, or the
// damaged-record error. Anything else (a crash under the sanitizers) fails.
bool decodesCleanly(const QByteArray& bytes)
{
    // Only DamagedFileError is caught. Any other exception escapes and fails the test, and a
    // memory fault aborts the run under the sanitizers. Returning true therefore just records that
    // decoding finished.
    try {
        (void)BDictionary::Convert(bytes);
    } catch (const DamagedFileError&) {}
    return true;
}

} // namespace

class TestBDictionary : public QObject {
    Q_OBJECT

private slots:
    // Writes leftDictionary() and compares the bytes, then reads the same bytes back and checks
    // the entry count and the value.
    void workedExample()
    {
        QCOMPARE(BDictionary::Convert(leftDictionary()), hex(kLeftExample));
        const std::optional<BDict> d = BDictionary::Convert(hex(kLeftExample));
        QVERIFY(d);
        QCOMPARE(d->count(), 1);
        QCOMPARE(d->value("Left").toInteger(), 100);
    }

    // Convert looks for a dictionary record anywhere in its input. Bytes in front of one are
    // skipped, and bytes after it join its last value. Input with no dictionary record, including
    // a lone nil record, gives no dictionary rather than an error.
    void bytesToDictionary_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("entries"); // -1: no dictionary
        QTest::newRow("empty record") << hex("00 5B") << 0;
        QTest::newRow("nil record") << hex("00 33") << -1;
        QTest::newRow("three bytes, tag first") << hex("00 5B 7F") << 0;
        QTest::newRow("three bytes, tag second") << hex("7F 00 5B") << 0;
        QTest::newRow("one byte") << hex("5B") << -1;
        QTest::newRow("nothing") << QByteArray() << -1;
        QTest::newRow("no header in garbage") << hex("01 02 03 04 05 06") << -1;
        // Even when the dictionary tag is present, an offset that cannot be right yields no
        // dictionary here. Compare damagedRecords_data's "first offset huge", which begins with 00
        // 5B 00 00 and throws instead.
        QTest::newRow("first offset huge, no 00 5B 00 00") << hex("00 5B 7F FF FF FF 00 00") << -1;
        QTest::newRow("prefix bytes skipped") << hex("01 02 03") + hex(kLeftExample) << 1;
        QTest::newRow("suffix joins the last record") << hex(kLeftExample) + hex("FF FF") << 1;
    }
    void bytesToDictionary()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, entries);
        const std::optional<BDict> d = BDictionary::Convert(bytes);
        // An entries value of -1 must give an empty optional, and any value of 0 or more must give
        // a dictionary.
        QCOMPARE(d.has_value(), entries >= 0);
        if (d)
            QCOMPARE(d->count(), entries);
        if (d && entries == 1)
            QCOMPARE(d->value("Left").toInteger(), 100);
    }

    void nilDictionary()
    {
        // A null dictionary and an empty one are written differently: as a nil record and as a
        // bare two-byte dictionary record.
        QCOMPARE(BDictionary::Convert(nullptr), hex("00 33"));
        QCOMPARE(BDictionary::Convert(BDict()), hex("00 5B"));
    }

    void firstMatchWins()
    {
        // Two records one after the other: the first one is read, and the
        // second becomes part of its last value (a byte buffer).
        BDict d;
        d.setValue("k", QByteArray("x"));
        const QByteArray first = BDictionary::Convert(d);
        // The leading FF is skipped and the first record is the one that gets read. The whole
        // second record ends up inside the value of "k", as checked below.
        const std::optional<BDict> read = BDictionary::Convert(hex("FF") + first + hex(kLeftExample));
        QVERIFY(read);
        QCOMPARE(read->count(), 1);
        QCOMPARE(read->value("k").toBytes(), QByteArray("x") + hex(kLeftExample));
    }

    // Each row pairs a value with its exact record. records checks that writing the value gives
    // the record and that reading the record gives the value back.
    void records_data()
    {
        QTest::addColumn<BValue>("value");
        QTest::addColumn<QByteArray>("record");
        QTest::newRow("integer -1") << BValue(-1) << hex("00 02 FF FF FF FF");
        QTest::newRow("double 0.31") << BValue(0.31) << hex("00 05 3F D3 D7 0A 3D 70 A3 D7");
        // A date is written as its tag followed by the text "yyyy-MM-dd hh:mm:ss", here 2024-02-29
        // 13:05:09.
        QTest::newRow("date") << BValue(QDateTime(QDate(2024, 2, 29), QTime(13, 5, 9)))
                              << hex("00 07") + QByteArray("2024-02-29 13:05:09");
        QTest::newRow("empty text") << BValue(QString()) << hex("00 08 08 00 01 00");
        QTest::newRow("text") << BValue("Pré") << hex("00 08 08 00 01 00 50 72 C3 A9");
        // Text with kNoEncoding writes FF FF FF FF where the encoding code would go, followed by
        // the raw bytes.
        QTest::newRow("text without encoding")
            << BValue(BText{"abc", kNoEncoding}) << hex("00 08 FF FF FF FF 61 62 63");
        QTest::newRow("true") << BValue(true) << hex("00 0B 01");
        QTest::newRow("false") << BValue(false) << hex("00 0B 00");
        QTest::newRow("colour") << BValue(BColor{0x66, 0xC5, 0x47}) << hex("00 10 66 C5 47");
        QTest::newRow("nil") << BValue() << hex("00 33");
        QTest::newRow("empty bytes") << BValue(QByteArray()) << hex("00 47");
        QTest::newRow("bytes") << BValue(hex("00 5B 01")) << hex("00 47 00 5B 01");
        QTest::newRow("file") << BValue(BFileRef{"/home/a/Game é.kvg"})
                              << hex("01 7D") + QByteArray("/home/a/Game é.kvg");
        QTest::newRow("nested dictionary") << BValue(leftDictionary()) << hex(kLeftExample);
    }
    void records()
    {
        QFETCH(BValue, value);
        QFETCH(QByteArray, record);
        QCOMPARE(BDictionary::VariantData(value), record);
        QVERIFY(BDictionary::ToVariant(record) == value);
    }

    // Records whose reading differs from what writing would produce. Unusable file references read
    // as nil, object and unknown tags keep their raw bytes, extra bytes after an integer are
    // ignored, and any non-zero boolean byte reads as true.
    void recordsThatReadOtherwise_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<BValue>("value");
        QTest::newRow("file without location") << hex("01 7D") << BValue();
        QTest::newRow("file that is no absolute path") << hex("01 7D") + QByteArray("a/b") << BValue();
        QTest::newRow("file that is no UTF-8") << hex("01 7D 2F FF FE") << BValue();
        QTest::newRow("object tag") << hex("00 09 01 02") << BValue(hex("00 09 01 02"));
        QTest::newRow("unknown tag") << hex("00 63 AA") << BValue(hex("00 63 AA"));
        QTest::newRow("longer integer record") << hex("00 02 00 00 00 64 FF FF") << BValue(100);
        QTest::newRow("boolean byte 2 is true") << hex("00 0B 02") << BValue(true);
    }
    void recordsThatReadOtherwise()
    {
        QFETCH(QByteArray, record);
        QFETCH(BValue, value);
        QVERIFY(BDictionary::ToVariant(record) == value);
    }

    void textEncodings()
    {
        // The bytes are kept with their code, so a record is written back
        // unchanged; Latin-1 codes read as Latin-1, the rest as UTF-8.
        const QByteArray latin1 = hex("00 08 00 00 05 00 50 72 E9");
        // Reading keeps the original encoding code with the text. VariantData can therefore write
        // back the same bytes, and the check below compares them.
        const BValue v = BDictionary::ToVariant(latin1);
        QCOMPARE(v.toString(), QStringLiteral("Pré"));
        QCOMPARE(BDictionary::VariantData(v), latin1);
        QCOMPARE(BDictionary::ToVariant(hex("00 08 FF FF FF FF C3 A9")).toString(), QStringLiteral("é"));
    }

    void dictionaryEntries()
    {
        // An odd number of offsets: the last key has no value and is dropped.
        const QByteArray odd = hex("00 5B 00 00 00 0E 00 00 00 15 00 00 00 18"
                                   "00 08 FF FF FF FF 61  00 0B 01  00 08 FF FF FF FF 62");
        // Three offsets follow the header. The first two give key "a" and its value, and the third
        // gives key "b" with nothing after it, so only one entry is read.
        std::optional<BDict> d = BDictionary::Convert(odd);
        QVERIFY(d);
        QCOMPARE(d->count(), 1);
        QVERIFY(d->value("a").toBoolean());

        // Equal keys: the later value wins.
        const QByteArray twice = hex("00 5B 00 00 00 12 00 00 00 19 00 00 00 1C 00 00 00 23"
                                     "00 08 FF FF FF FF 61  00 0B 01  00 08 FF FF FF FF 61  00 0B 00");
        d = BDictionary::Convert(twice);
        QVERIFY(d);
        QCOMPARE(d->count(), 1);
        QVERIFY(!d->value("a").toBoolean());
    }

    // Keys are compared exactly, so paths that differ only in letter case are two entries.
    // Removing a key that is absent changes nothing.
    void keysAreExact()
    {
        BDict d;
        d.setValue("/home/a/Game.kvg", 1);
        d.setValue("/home/a/game.kvg", 2);
        QCOMPARE(d.count(), 2);
        d.remove("/home/a/Game.kvg");
        QCOMPARE(d.count(), 1);
        QCOMPARE(d.value("/home/a/game.kvg").toInteger(), 2);
        d.remove("missing");
        QCOMPARE(d.count(), 1);

        // Keys of other kinds: a NaN key finds itself, 1 and 1.0 differ.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        d.setValue(nan, 1);
        d.setValue(nan, 2);
        d.setValue(1, 3);
        d.setValue(1.0, 4);
        // At this point the dictionary holds four keys: the lower-case path, one NaN key (the
        // second setValue replaced the first), integer 1 and double 1.0.
        QCOMPARE(d.count(), 4);
        QCOMPARE(d.value(nan).toInteger(), 2);
        QCOMPARE(d.value(1).toInteger(), 3);
    }

    // Covers every value kind and an integer key. Converting the decoded dictionary again must
    // give identical bytes, so writing depends only on the contents.
    void roundTripOfEveryKind()
    {
        BDict inner;
        inner.setValue("x", 1.5);
        BDict d;
        d.setValue("integer", -7);
        d.setValue("double", 1e300);
        d.setValue("date", QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58)));
        d.setValue("text", "Blé");
        d.setValue("bool", true);
        d.setValue("colour", BColor{1, 2, 3});
        d.setValue("nil", BValue());
        d.setValue("bytes", QByteArray(300, '\x5B'));
        d.setValue("dictionary", inner);
        d.setValue("file", BFileRef{"/tmp/x.kvg"});
        d.setValue(42, "an integer key");
        const QByteArray bytes = BDictionary::Convert(d);
        const std::optional<BDict> back = BDictionary::Convert(bytes);
        QVERIFY(back);
        QVERIFY(*back == d);
        QCOMPARE(BDictionary::Convert(*back), bytes);
    }

    void largeDictionary()
    {
        // From 8192 entries on, the first offset no longer begins 00 00; the
        // record at the start must still be found, not a nested one.
        BDict window;
        window.setValue("Left", 100);
        const QByteArray nested = BDictionary::Convert(window);
        BDict big;
        // 8200 entries, just past the 8192 at which the first offset stops beginning with 00 00.
        for (int i = 0; i < 8200; ++i)
            big.setValue(QStringLiteral("/home/user/Game %1.kvg").arg(i), nested);
        const QByteArray bytes = BDictionary::Convert(big);
        // Confirms that the threshold was really crossed, so the test exercises the case it is
        // meant for.
        QVERIFY(!bytes.startsWith(hex("00 5B 00 00")));
        const std::optional<BDict> back = BDictionary::Convert(bytes);
        QVERIFY(back);
        QCOMPARE(back->count(), 8200);
        QVERIFY(*back == big);
    }

    // Each row starts like a dictionary record but breaks a rule: an offset out of range, pointing
    // into the offset table or going backwards, or a value record that is too short or will not
    // parse. Every one must throw DamagedFileError rather than give no dictionary.
    void damagedRecords_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("header only") << hex("00 5B 00 00");
        QTest::newRow("first offset huge") << hex("00 5B 00 00 7F FF 00 00 00 00");
        QTest::newRow("first offset negative") << hex("00 5B 00 00 FF FF 00 00 00 00");
        QTest::newRow("first offset 1") << hex("00 5B 00 00 00 01");
        QTest::newRow("offset past the end")
            << hex("00 5B 00 00 00 0A 00 00 00 40 00 08 FF FF FF FF 61 00 0B 01");
        QTest::newRow("offset into the table")
            << hex("00 5B 00 00 00 0A 00 00 00 04 00 08 FF FF FF FF 61 00 0B 01");
        QTest::newRow("offsets decreasing")
            << hex("00 5B 00 00 00 0E 00 00 00 15 00 00 00 0E 00 08 FF FF FF FF 61 00 0B 01");
        QTest::newRow("part of one byte") << hex("00 5B 00 00 00 0A 00 00 00 11 00 08 FF FF FF FF 61 00");
        QTest::newRow("short integer") << hex("00 5B 00 00 00 0A 00 00 00 11 00 08 FF FF FF FF 61 00 02 01");
        QTest::newRow("short text") << hex("00 5B 00 00 00 0A 00 00 00 0D 00 08 FF 00 0B 01");
        QTest::newRow("date that does not parse")
            << hex("00 5B 00 00 00 0A 00 00 00 11 00 08 FF FF FF FF 61 00 07")
                + QByteArray("2024-13-45 99:99:99");
        QTest::newRow("short date") << hex("00 5B 00 00 00 0A 00 00 00 11 00 08 FF FF FF FF 61 00 07")
                + QByteArray("2024-01-01");
    }
    void damagedRecords()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY_THROWS_EXCEPTION(DamagedFileError, BDictionary::Convert(bytes));
    }

    void deepNesting()
    {
        BDict d;
        // Each pass wraps d once more, so after kMaxDepth - 1 passes the empty dictionary sits
        // under that many levels. This depth must still write and read back.
        for (int depth = 1; depth < BDictionary::kMaxDepth; ++depth) {
            BDict outer;
            outer.setValue("n", d);
            d = outer;
        }
        QVERIFY(BDictionary::Convert(BDictionary::Convert(d)));
        // Ten thousand levels, each the smallest a level can be: refused, not
        // a stack overflow.
        QByteArray bytes = hex("00 5B");
        for (int i = 0; i < 10000; ++i)
            bytes = hex("00 5B 00 00 00 0A 00 00 00 0C 00 33") + bytes;
        QVERIFY_THROWS_EXCEPTION(DamagedFileError, BDictionary::Convert(bytes));
    }

    // Checks every prefix of a good file, and every byte replaced by each of five values. Each
    // decode must end in a dictionary, no dictionary or DamagedFileError.
    void truncationAndFlipSweep()
    {
        BDict inner;
        inner.setValue("Title", "Game");
        inner.setValue("Left", 40);
        BDict d;
        d.setValue("/home/a.kvg", BDictionary::Convert(inner));
        d.setValue("nested", inner);
        d.setValue("when", QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
        d.setValue("file", BFileRef{"/x"});
        const QByteArray good = BDictionary::Convert(d);
        for (qsizetype n = 0; n <= good.size(); ++n)
            QVERIFY(decodesCleanly(good.left(n)));
        // Every byte set to a few telling values.
        for (qsizetype i = 0; i < good.size(); ++i) {
            for (char c : {'\x00', '\x01', '\x5B', '\x7F', '\xFF'}) {
                QByteArray bad = good;
                bad[i] = c;
                QVERIFY(decodesCleanly(bad));
            }
        }
    }

    // ---- Cipher ------------------------------------------------------------

    void cipherVectors()
    {
        // Key bytes 0 to 63 make the arithmetic visible. These vectors show the key byte
        // subtracted at even positions and added at odd ones: 0A-0, 0A+1, 0A-2, 0A+3 give 0A 0B 08
        // 0D. Encrypt changes data in place, so Decrypt restores that same buffer.
        QByteArray password;
        for (int i = 0; i < 64; ++i)
            password.append(char(i));
        QByteArray data = hex("0A 0A 0A 0A");
        QCOMPARE(BDictionary::Encrypt(data, password), hex("0A 0B 08 0D"));
        QCOMPARE(BDictionary::Decrypt(data, password), hex("0A 0A 0A 0A"));

        // Wrap-around below 0 and above 255.
        QByteArray wrap = hex("01 FF");
        // Position 0: 01 - 02 wraps to FF. Position 1: FF + 01 wraps to 00. The key is padded with
        // zeros to 64 bytes.
        QByteArray key = hex("02 01") + QByteArray(62, '\0');
        QCOMPARE(BDictionary::Encrypt(wrap, key), hex("FF 00"));

        // Past the key's end the first key byte is used again.
        QByteArray longer(66, '\x10');
        BDictionary::Encrypt(longer, password);
        QCOMPARE(longer.right(2), hex("10 11"));
    }

    // The lengths bracket 64, the key size, and 12, the password length at which derivedKeys stops
    // adding a suffix. Empty data and an empty password are included.
    void cipherInverse_data()
    {
        QTest::addColumn<int>("dataLength");
        QTest::addColumn<int>("passwordLength");
        for (int d : {0, 1, 63, 64, 65, 200})
            for (int p : {0, 11, 12, 63, 64, 65})
                QTest::addRow("data %d, password %d", d, p) << d << p;
    }
    void cipherInverse()
    {
        QFETCH(int, dataLength);
        QFETCH(int, passwordLength);
        QByteArray data;
        for (int i = 0; i < dataLength; ++i)
            data.append(char(i * 37 + 11));
        QByteArray password;
        for (int i = 0; i < passwordLength; ++i)
            password.append(char(i * 53 + 7));
        QByteArray work = data;
        BDictionary::Encrypt(work, password);
        // Only data longer than 8 bytes is required to come out changed.
        if (dataLength > 8)
            QVERIFY(work != data);
        QCOMPARE(BDictionary::Decrypt(work, password), data);
        // The key is 64 bytes, or the password's length when that is longer. For example, a
        // 65-byte password gives a 65-byte key.
        QCOMPARE(BDictionary::EncryptionKey(password).size(), qMax(64, passwordLength));
    }

    void derivedKeys_data()
    {
        // Each expected key is 64 bytes. The rows show a suffix added to passwords shorter than 12
        // bytes and none added from 12 bytes on.
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("key");
        // Computed once with Python's hashlib for the default settings.
        QTest::newRow("empty: the suffix alone, both numbers 0")
            << QByteArray()
            << hex("7969132ba2d856640059d79316862005cb17568a1a8753134dcef4f99c9c63d3"
                   "64366b381d759431febbe0817c5f8915c516693bef994b8a9a9ef3992d3cc06f");
        QTest::newRow("11 bytes: suffix added")
            << QByteArray("hello world")
            << hex("3fdbefb73f7beefec867b79c46403116df87a4ee73a0b5506667609426299816"
                   "ed6fe3a6362f1712122ae3bcbffa5374428c77fa5571aad7f6e14381619ac5e6");
        QTest::newRow("12 bytes: no suffix")
            << QByteArray("hello world!")
            << hex("151bab04d6b6288db61ef1d8615e974e437aee6b0f62817b4715c1b4b87ddc74"
                   "d182512c7a5c5ce2037d669d14017c76dbf68de1ca97d3592d968e7e9ed0c95c");
    }
    void derivedKeys()
    {
        using namespace ObfuscationSettings;
        // The expected keys hold only for the default cipher settings, so the test is skipped when
        // any of them differs.
        if (QByteArray(kCipherSuffix) != "quillwort" || QByteArray(kCipherText1) != "k7v2n"
            || QByteArray(kCipherText2) != "x9p4r" || kCipherMultiplier1 != 47 || kCipherMultiplier2 != 83)
            QSKIP("the cipher settings differ from their defaults");
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, key);
        // Compared without printing: the values are not shown.
        QVERIFY(BDictionary::EncryptionKey(password) == key);
    }
};

QTEST_GUILESS_MAIN(TestBDictionary)
#include "tst_bdictionary.moc"
