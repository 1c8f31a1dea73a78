// The game document: its bytes, every version's mutation block, the trailer
// for long texts and big generations, and damaged or hostile files.

#include "FileAccess.h"
#include "GameCore.h"
#include "GameDocument.h"
#include "GameFixture.h"
#include "StorageTestSupport.h"
#include "UiServices.h"

#include <QTemporaryDir>
#include <QtTest>
#include <bit>
#include <unistd.h>

namespace {

// The default new game, as the window's opening leaves it.
const char* kDefaultGame =
    "3F D3 D7 0A 3D 70 A3 D7 | 00 01 | 00 05 | 00 05 | 00 01 | 00 02 | 00 | 00 00 00 00 00 00 00 00"
    "| 40 59 00 00 00 00 00 00 | 01 | 00 02"
    "| 00 00 00 40 59 00 00 00 00 00 00 | 00 00 01 40 59 00 00 00 00 00 00"
    "| 00 00 3F F0 00 00 00 00 00 00 | 00 00 3F F0 00 00 00 00 00 00 | 00 00 3F F0 00 00 00 00 00 00"
    "| 00 00 3F F0 00 00 00 00 00 00 | 00 00 3F F0 00 00 00 00 00 00 | 00 00 3F F0 00 00 00 00 00 00"
    "| 00 00 00 00 | 00 | 3E B0 C6 F7 A0 B5 ED 8D | 00"
    "| 00 FF FF 00 00 FF FF 00 00 00 00 00 00 00 00 00";

// variableBound splices its own variable entries in at this offset.
constexpr int kVariablesAt = 60; // in the default game: after two strategies
// Length in bytes of each variable entry of the default game; variableBound cuts out six of them.
constexpr int kVariableEntry = 10;

void openDefault(GameCore& game)
{
    game.SetDefaults();
    // PlotPoints is not part of the document, so shortening the run changes no bytes.
    game.PlotPoints = 5; // a short run keeps the sweeps quick; not stored
    // Cleared so that the UpdateAll below is not made under suppression.
    game.SuppressUpdate = false;
    game.UpdateAll();
}

// The byte form most checks compare, through the same document conversion as a save.
QByteArray encoded(const GameCore& game) { return encodeGameDocument(documentFromGame(game)); }

// Used as the seed for decoding: fields the bytes do not carry are kept from it.
GameDocument defaultDocument()
{
    RecordingGame game;
    openDefault(game);
    return documentFromGame(game);
}

// Writes the 64-bit pattern into the first eight bytes, high byte first: bits 0x0102030405060708
// give the bytes 01 02 03 04 05 06 07 08.
QByteArray withVersion(QByteArray doc, uint64_t bits)
{
    for (int i = 0; i < 8; ++i)
        doc[i] = char(bits >> (56 - 8 * i));
    return doc;
}

// Big-endian two's complement: -2 is written as FF FE, 7 as 00 07.
void setI16(QByteArray& doc, int at, int16_t v)
{
    doc[at] = char(uint16_t(v) >> 8);
    doc[at + 1] = char(v & 0xFF);
}

// A rich two-role game with names, formulas, notes and a mutation.
void makeHawkDove(GameCore& game)
{
    // Starts from the default game, as every other game here does.
    openDefault(game);
    game.SetGameType(2, 3, true);
    game.RoleName(0) = QStringLiteral("Männchen");
    game.RoleName(1) = QStringLiteral("Weibchen");
    for (int i = 0; i < 3; ++i) {
        game.StrategyName1(i) = QStringLiteral("S%1").arg(i);
        game.StrategyName2(i) = QStringLiteral("T%1").arg(i);
        game.StrategyColorNum1(i) = i + 3;
        game.StrategyColorNum2(i) = 12 - i;
        game.Proportions1(i) = 10.0 * (i + 1);
        game.Proportions2(i) = 0.5 + i;
        for (int j = 0; j < 3; ++j) {
            game.MatrixText1(i, j) = QStringLiteral("min(a,b)+%1π").arg(i * 3 + j);
            game.MatrixText2(i, j) = QStringLiteral("é^%1-c").arg(j);
        }
    }
    game.Variable(0) = QStringLiteral("a");
    game.Variable(1) = QStringLiteral("b");
    game.Variable(2) = QStringLiteral("c");
    game.VariableDef(0) = QStringLiteral("benefit");
    game.VariableVal(0) = 2.5;
    game.VariableVal(2) = -1e-300;
    game.Related = true;
    game.Relatedness = 0.25;
    game.Baseline = 7.0;
    game.PlotAreas = false;
    game.GenPerPoint = 40;
    game.MinFrequencyUsed = true;
    game.MinFrequency = 0.001;
    game.GameNotes = QStringLiteral("Notes with ümlauts and a line\nbreak");
    game.Mutation.Use = true;
    game.Mutation.Gen = 120;
    game.Mutation.Strategy = 1;
    game.Mutation.Role = 1;
    game.Mutation.NewFreq = 0.001;
    game.Mutation.Info = QStringLiteral("T1 Weibchen introduced at generation 120");
}

// The fields that a document holds, compared one by one for a clear failure.
void compareStored(const GameDocument& a, const GameDocument& b)
{
    QCOMPARE(a.RoleCount, b.RoleCount);
    QCOMPARE(a.StrategyCount, b.StrategyCount);
    QCOMPARE(a.Related, b.Related);
    QCOMPARE(a.Relatedness, b.Relatedness);
    QCOMPARE(a.Baseline, b.Baseline);
    QCOMPARE(a.PlotAreas, b.PlotAreas);
    QCOMPARE(a.GenPerPoint, b.GenPerPoint);
    const int n = a.StrategyCount;
    for (int i = 0; i < n; ++i) {
        QCOMPARE(a.StrategyName1[i], b.StrategyName1[i]);
        QCOMPARE(a.StrategyColorNum1[i], b.StrategyColorNum1[i]);
        QCOMPARE(a.Proportions1[i], b.Proportions1[i]);
        for (int j = 0; j < n; ++j)
            QCOMPARE(a.MatrixText1(i, j), b.MatrixText1(i, j));
    }
    if (a.RoleCount == 2) {
        QCOMPARE(a.RoleName, b.RoleName);
        for (int i = 0; i < n; ++i) {
            QCOMPARE(a.StrategyName2[i], b.StrategyName2[i]);
            QCOMPARE(a.StrategyColorNum2[i], b.StrategyColorNum2[i]);
            QCOMPARE(a.Proportions2[i], b.Proportions2[i]);
            for (int j = 0; j < n; ++j)
                QCOMPARE(a.MatrixText2(i, j), b.MatrixText2(i, j));
        }
    }
    QCOMPARE(a.Variable, b.Variable);
    QCOMPARE(a.VariableDef, b.VariableDef);
    QCOMPARE(a.VariableVal, b.VariableVal);
    QCOMPARE(a.MinFrequencyUsed, b.MinFrequencyUsed);
    QCOMPARE(a.MinFrequency, b.MinFrequency);
    QCOMPARE(a.GameNotes, b.GameNotes);
    QCOMPARE(a.Mutation.Use, b.Mutation.Use);
    QCOMPARE(a.Mutation.Gen, b.Mutation.Gen);
    QCOMPARE(a.Mutation.Strategy, b.Mutation.Strategy);
    QCOMPARE(a.Mutation.Role, b.Mutation.Role);
    QCOMPARE(a.Mutation.NewFreq, b.Mutation.NewFreq);
    QCOMPARE(a.Mutation.Info, b.Mutation.Info);
}

// Decodes, or tells that the document was refused; nothing else may happen.
bool refused(const QByteArray& bytes, const GameDocument& seed)
{
    try {
        (void)decodeGameDocument(bytes, seed);
        return false;
    } catch (const DamagedFileError&) {
        return true;
    }
}

} // namespace

class TestGameDocument : public QObject {
    Q_OBJECT

private slots:
    void defaultGame()
    {
        // The default game must encode to 150 bytes equal to both the table above and the fixture
        // file.
        RecordingGame game;
        openDefault(game);
        const QByteArray bytes = encoded(game);
        QCOMPARE(bytes.size(), 150);
        QCOMPARE(bytes, hex(kDefaultGame));
        QCOMPARE(bytes, fixture("default-game.kvg"));

        QTemporaryDir dir;
        const QString path = dir.filePath("Untitled.kvg");
        // Saving to disk writes the same bytes as encoding in memory.
        FileSaveGame(game, path);
        QCOMPARE(readWholeFile(path, 1000), bytes);
    }

    // One role with two to six strategies; two roles only with two or three, since four with two
    // roles is refused.
    void roundTripOfEveryGameType_data()
    {
        QTest::addColumn<int>("roles");
        QTest::addColumn<int>("strategies");
        for (int n = 2; n <= 6; ++n)
            QTest::addRow("symmetric %d", n) << 1 << n;
        QTest::newRow("two roles 2") << 2 << 2;
        QTest::newRow("two roles 3") << 2 << 3;
    }
    void roundTripOfEveryGameType()
    {
        QFETCH(int, roles);
        QFETCH(int, strategies);
        // Names, proportions, formulas and all six variables are set, so every stored field
        // differs from the defaults.
        RecordingGame game;
        openDefault(game);
        game.SetGameType(roles, strategies, true);
        for (int i = 0; i < strategies; ++i) {
            game.StrategyName1(i) = QStringLiteral("Strategy «%1»").arg(i);
            game.StrategyName2(i) = QStringLiteral("Other %1").arg(i);
            game.Proportions1(i) = i + 0.125;
            for (int j = 0; j < strategies; ++j) {
                game.MatrixText1(i, j) = QStringLiteral("%1*a").arg(i - j);
                game.MatrixText2(i, j) = QStringLiteral("b/%1").arg(i + j + 1);
            }
        }
        for (int v = 0; v < 6; ++v) {
            game.Variable(v) = QString(QChar(u'a' + v));
            game.VariableDef(v) = QStringLiteral("variable %1").arg(v);
            game.VariableVal(v) = v * 1.5;
        }
        game.UpdateAll();
        const QByteArray bytes = encoded(game);

        RecordingGame fresh;
        openDefault(fresh);
        // Read into a fresh default game, then compared field by field and re-encoded byte for
        // byte.
        FileReadGameFromBytes(fresh, bytes);
        compareStored(documentFromGame(fresh), documentFromGame(game));
        QCOMPARE(encoded(fresh), bytes);
    }

    // The fixture pins the bytes; decoding against the default seed and encoding again must give
    // them back.
    void roundTripOfARichGame()
    {
        RecordingGame game;
        makeHawkDove(game);
        const QByteArray bytes = encoded(game);
        QCOMPARE(bytes, fixture("hawk-dove.kvg"));
        const GameDocument read = decodeGameDocument(bytes, defaultDocument());
        compareStored(read, documentFromGame(game));
        QCOMPARE(encodeGameDocument(read), bytes);
    }

    // A new two-role game's roles are stored and read back as "Role 1" and "Role 2".
    void unnamedRolesAreStoredWithTheirLabels()
    {
        RecordingGame game;
        openDefault(game);
        game.SetGameType(2, 2, true);
        game.UpdateAll();
        const GameDocument read = decodeGameDocument(encoded(game), defaultDocument());
        QCOMPARE(read.RoleName[0], QStringLiteral("Role 1"));
        QCOMPARE(read.RoleName[1], QStringLiteral("Role 2"));
    }

    void mutationBlockByVersion_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("seedInfo");
        QTest::addColumn<bool>("use");
        QTest::addColumn<int>("gen");
        QTest::addColumn<int>("strategy");
        QTest::addColumn<int>("role");
        QTest::addColumn<double>("newFreq");
        QTest::addColumn<QString>("info");

        // The first 134 bytes of the default game, everything before the mutation block at offset
        // 134.
        const QByteArray body = hex(kDefaultGame).left(134);
        const QByteArray block03 = hex("01 00 78 00 01 00 00 3F 50 62 4D D2 F1 A9 FC"); // gen 120, 0.001
        // Version 0.31 stores the block, then Info as a length byte (4) and its text.
        const QByteArray v031 = body + block03 + hex("04") + QByteArray("Info");
        QTest::newRow("0.31") << v031 << "old" << true << 120 << 1 << 0 << 0.001 << "Info";
        // Version 0.3 has the block but no Info: Info comes from the seed, "" or "old".
        const QByteArray v03 = withVersion(body + block03, GameDocumentFormat::kVersion03);
        QTest::newRow("0.3, new window") << v03 << "" << true << 120 << 1 << 0 << 0.001 << "";
        QTest::newRow("0.3 keeps Info") << v03 << "old" << true << 120 << 1 << 0 << 0.001 << "old";
        // Version 0.2 stores the mutation as text with a length byte (0x0B, 11): after two leading
        // fields come generation 120, strategy 1 and role 0; NewFreq keeps the seed's 0.5.
        const QByteArray v02 =
            withVersion(body + hex("01 0B") + QByteArray("x/y/120/1/0"), GameDocumentFormat::kVersion02);
        QTest::newRow("0.2") << v02 << "old" << true << 120 << 1 << 0 << 0.5 << "old";
        // With only "x/y/7" the generation is 7, and the missing strategy and role read as 0, not
        // the seed's 4.
        const QByteArray v02short =
            withVersion(body + hex("01 05") + QByteArray("x/y/7"), GameDocumentFormat::kVersion02);
        QTest::newRow("0.2 with fields missing") << v02short << "" << true << 7 << 0 << 0 << 0.5 << "";
        // Any other version: nothing after the notes is read, whatever follows.
        const QByteArray v032 = withVersion(body + hex("01 02 03"), std::bit_cast<uint64_t>(0.32));
        QTest::newRow("0.32") << v032 << "old" << false << -1 << 4 << -1 << 0.5 << "old";
        // The version is matched by its exact bits: one unit of the last place above 0.31 already
        // counts as unknown.
        const QByteArray ulp = withVersion(v031, GameDocumentFormat::kVersion031 + 1);
        QTest::newRow("0.31 plus one bit") << ulp << "old" << false << -1 << 4 << -1 << 0.5 << "old";
    }
    void mutationBlockByVersion()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, seedInfo);
        GameDocument seed = defaultDocument();
        // Seed values that appear in no row's bytes, so each expected value shows whether it came
        // from the file or the seed.
        seed.Mutation = {true, 50, 4, 0, 0.5, seedInfo};
        const GameDocument d = decodeGameDocument(bytes, seed);
        QTEST(d.Mutation.Use, "use");
        QTEST(d.Mutation.Gen, "gen");
        QTEST(d.Mutation.Strategy, "strategy");
        QTEST(d.Mutation.Role, "role");
        QTEST(d.Mutation.NewFreq, "newFreq");
        QTEST(d.Mutation.Info, "info");
        QCOMPARE(d.MinFrequency, 1e-6); // the fields before it are read alike
    }

    void variableBound_data()
    {
        QTest::addColumn<int>("bound");
        // The bound at offset 12 is the highest stored index: 7 means eight entries, two more than
        // the six slots.
        QTest::newRow("V = 7: two entries dropped") << 7;
        // Bound 3 stores four entries; slots 4 and 5 keep the seed's.
        QTest::newRow("V = 3: slots 4 and 5 keep theirs") << 3;
        QTest::newRow("V = 0") << 0;
    }
    void variableBound()
    {
        QFETCH(int, bound);
        QByteArray doc = hex(kDefaultGame);
        setI16(doc, 12, int16_t(bound));
        QByteArray entries;
        // Each entry as the reader expects it: a name of length 1, a definition of length 0, then
        // the value 10 + i as an 8-byte double.
        for (int i = 0; i <= bound; ++i) {
            ByteWriterForTest e;
            entries += hex("01") + QByteArray(1, char('a' + i)) + hex("00") + e.f64(10.0 + i);
        }
        // The new entries replace the six default ones; what follows them is unchanged.
        doc = doc.left(kVariablesAt) + entries + doc.mid(kVariablesAt + 6 * kVariableEntry);
        GameDocument seed = defaultDocument();
        // Slot 5 gets seed values no entry writes, so a slot beyond the bound shows the seed.
        seed.Variable[5] = QStringLiteral("z");
        seed.VariableVal[5] = -3.0;
        const GameDocument d = decodeGameDocument(doc, seed);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(d.Variable[i], i <= bound ? QString(QChar(u'a' + i)) : seed.Variable[i]);
            QCOMPARE(d.VariableVal[i], i <= bound ? 10.0 + i : seed.VariableVal[i]);
        }
        // The fields after the variables still read right, so the reader moved past exactly bound
        // + 1 entries.
        QCOMPARE(d.MinFrequency, 1e-6);
        QCOMPARE(d.Mutation.Gen, -1);
        QCOMPARE(d.Mutation.Role, -1);
    }

    // A one-role document read into the two-role hawk-dove game changes the role count but leaves
    // role two's names, colours and proportions as they were.
    void symmetricDocumentLeavesRoleTwoAlone()
    {
        RecordingGame game;
        makeHawkDove(game);
        const GameDocument before = documentFromGame(game);
        FileReadGameFromBytes(game, hex(kDefaultGame));
        QCOMPARE(game.RoleCount, 1);
        QCOMPARE(game.RoleName(0), before.RoleName[0]);
        QCOMPARE(game.RoleName(1), before.RoleName[1]);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(game.StrategyName2(i), before.StrategyName2[i]);
            QCOMPARE(game.StrategyColorNum2(i), before.StrategyColorNum2[i]);
            QCOMPARE(game.Proportions2(i), before.Proportions2[i]);
        }
        // The role-2 formulas that fit the new size keep their texts.
        QCOMPARE(game.MatrixText2(1, 1), before.MatrixText2(1, 1));
        // Strategies beyond the document's count keep theirs too.
        QCOMPARE(game.StrategyName1(2), before.StrategyName1[2]);
    }

    // Offsets 16, 14, 36 and 12 hold the strategy count, role count, generations per point and
    // variable bound; from the rows, two to six strategies and one or two roles are accepted, and
    // generations per point must be positive.
    void damagingValues_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("value");
        QTest::newRow("seven strategies") << 16 << 7;
        QTest::newRow("one strategy") << 16 << 1;
        QTest::newRow("negative strategies") << 16 << -2;
        QTest::newRow("three roles") << 14 << 3;
        QTest::newRow("no roles") << 14 << 0;
        QTest::newRow("generations per point 0") << 36 << 0;
        QTest::newRow("generations per point negative") << 36 << -4;
        QTest::newRow("variable bound negative") << 12 << -1;
    }
    void damagingValues()
    {
        QFETCH(int, offset);
        QFETCH(int, value);
        QByteArray doc = hex(kDefaultGame);
        setI16(doc, offset, int16_t(value));
        QVERIFY(refused(doc, defaultDocument()));
    }

    // A valid one-role, four-strategy document whose role count is then set to 2.
    void twoRolesWithFourStrategiesIsRefused()
    {
        RecordingGame game;
        openDefault(game);
        game.SetGameType(1, 4, true);
        QByteArray doc = encoded(game);
        setI16(doc, 14, 2);
        QVERIFY(refused(doc, defaultDocument()));
    }

    // A value that would index outside an array refuses the document before
    // anything is applied. A mutation not in use is never applied: it keeps
    // what the program writes (a larger game's strategy, role -1).
    void valuesOutsideTheGame_data()
    {
        QTest::addColumn<int>("offset"); // 39, 50: colour numbers; 134: the mutation block
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("isRefused");
        // Colours 0 to 12 are accepted: 12 reads, 13 and -1 are refused.
        QTest::newRow("colour 13") << 39 << hex("00 0D") << true;
        QTest::newRow("colour 200, second strategy") << 50 << hex("00 C8") << true;
        QTest::newRow("colour -1") << 39 << hex("FF FF") << true;
        QTest::newRow("colour 12") << 50 << hex("00 0C") << false;
        // In use, the mutation's strategy must be below the strategy count (two) and its role 0 in
        // a symmetric game.
        QTest::newRow("mutation strategy index 2 in a game of 2")
            << 134 << hex("01 00 0A 00 02 00 00") << true;
        QTest::newRow("mutation strategy -1") << 134 << hex("01 00 0A FF FF 00 00") << true;
        QTest::newRow("mutation role index 1 in a symmetric game")
            << 134 << hex("01 00 0A 00 01 00 01") << true;
        QTest::newRow("mutation role -1") << 134 << hex("01 00 0A 00 01 FF FF") << true;
        QTest::newRow("mutation strategy index 1, role 0") << 134 << hex("01 00 0A 00 01 00 00") << false;
        // A mutation not in use is never checked, so a strategy of 5 and a role of -1 read as they
        // are.
        QTest::newRow("none, after a change of type") << 134 << hex("00 FF FF 00 05 FF FF") << false;
    }
    void valuesOutsideTheGame()
    {
        QFETCH(int, offset);
        QFETCH(QByteArray, value);
        QFETCH(bool, isRefused);
        ScriptedUiServices ui;
        QByteArray doc = hex(kDefaultGame);
        doc.replace(offset, value.size(), value);
        RecordingGame game;
        openDefault(game);
        // A baseline the document does not hold, so any partial apply of a refused document would
        // show in the encoding.
        game.Baseline = 7;
        const QByteArray before = encoded(game);
        if (isRefused) {
            QVERIFY_THROWS_EXCEPTION(DamagedFileError, FileReadGameFromBytes(game, doc));
            QCOMPARE(encoded(game), before);
        } else {
            FileReadGameFromBytes(game, doc);
            // An accepted document re-encodes to exactly its own bytes.
            QCOMPARE(encoded(game), doc);
        }
        // A refusal comes as an exception to the caller; no message is shown here.
        QVERIFY(ui.messages.isEmpty());
    }

    void readerOrderAndFlags()
    {
        RecordingGame source;
        makeHawkDove(source);
        RecordingGame game;
        openDefault(game);
        // Set beforehand to show that reading a document does not clear the changed mark.
        game.Dirty = true;
        // The call log is cleared so only the reader's calls are ordered below.
        game.calls.clear();
        FileReadGameFromBytes(game, encoded(source));
        // Game type before the mutation reaches the plot, the panels refilled
        // with updates suppressed, then the full refresh.
        const int type = game.firstIndexOf(QStringLiteral("PlotSetGameType"));
        const int mutation = game.lastIndexOf(QStringLiteral("PlotSetMutation"));
        const int panels = int(game.calls.indexOf(QStringLiteral("ShowAllValues(suppressed)")));
        const int refresh = game.lastIndexOf(QStringLiteral("DisplayVariables"));
        QVERIFY2(type >= 0 && type < mutation && mutation < panels && panels < refresh,
                 qPrintable(game.calls.join(u' ')));
        QCOMPARE(game.plotMutationGen, 120);
        QCOMPARE(game.plotMutationRole, 1);
        QVERIFY(game.Dirty); // only the caller clears the changed mark
        QVERIFY(!game.SuppressUpdate);
        QCOMPARE(game.MatrixText1.rows(), 3);
        QCOMPARE(game.StrategyColor1(0), QColor(0x99, 0x00, 0x99)); // colour 3
        QCOMPARE(encoded(game), encoded(source));
    }

    // ---- Long texts and big generations -----------------------------------

    void longTextsGoThroughTheTrailer_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<int>("cutAt"); // bytes in the notes field
        // 254 ASCII bytes, then two-byte characters: byte 255 falls inside one.
        const QString straddling = QString(254, u'n') + QString(23, u'é');
        QTest::newRow("cut inside a character") << straddling << 254;
        QTest::newRow("three-byte characters") << QString(100, u'€') << 255;
        QTest::newRow("four-byte characters")
            << QString::fromUtf8(QByteArray(70 * 4, 'x'))
                   .replace(QLatin1String("xxxx"), QString::fromUtf8("\xF0\x9F\x98\x80"))
            << 252;
    }
    void longTextsGoThroughTheTrailer()
    {
        QFETCH(QString, notes);
        QFETCH(int, cutAt);
        RecordingGame game;
        openDefault(game);
        game.GameNotes = notes;
        const QByteArray bytes = encoded(game);
        // Offset of the notes' length byte; the notes field follows it.
        const int notesAt = 133;
        // The length byte holds the cut: 254 because a two-byte é would end at byte 256; 85
        // three-byte euro signs fill exactly 255; 63 four-byte characters make 252.
        QCOMPARE(uint8_t(bytes[notesAt]), uint8_t(cutAt));
        const QByteArray field = bytes.mid(notesAt + 1, cutAt);
        QVERIFY(notes.toUtf8().startsWith(field));
        QCOMPARE(QString::fromUtf8(field).toUtf8(), field); // whole characters only
        // The plain document ends 16 bytes after the notes field, and the trailer begins there
        // with its mark.
        QCOMPARE(bytes.mid(notesAt + 1 + cutAt + 16, 4), QByteArray("KVGX"));

        const GameDocument read = decodeGameDocument(bytes, defaultDocument());
        QCOMPARE(read.GameNotes, notes);
        QCOMPARE(encodeGameDocument(read), bytes);

        // A reader of the plain format stops before the trailer and finds the
        // cut text: the same as ours with the trailer taken away.
        const GameDocument plain =
            decodeGameDocument(bytes.left(notesAt + 1 + cutAt + 16), defaultDocument());
        QCOMPARE(plain.GameNotes.toUtf8(), field);
    }

    // 255 bytes fit the field, so the document is 150 + 255 bytes with no trailer.
    void textOfExactly255BytesNeedsNoTrailer()
    {
        RecordingGame game;
        openDefault(game);
        game.GameNotes = QString(255, u'x');
        const QByteArray bytes = encoded(game);
        QCOMPARE(bytes.size(), 150 + 255);
        QVERIFY(!bytes.contains("KVGX"));
    }

    void longFormulaAndName()
    {
        RecordingGame game;
        makeHawkDove(game);
        // Each text here is over 255 bytes: a role-two formula, a strategy name, a definition and
        // the mutation's Info.
        game.MatrixText2(2, 1) = QStringLiteral("a+") + QString(400, u'π');
        game.StrategyName1(0) = QString(300, u'S');
        game.VariableDef(5) = QString(256, u'd');
        game.Mutation.Info = QString(260, u'i');
        const QByteArray bytes = encoded(game);
        const GameDocument read = decodeGameDocument(bytes, defaultDocument());
        compareStored(read, documentFromGame(game));
        QCOMPARE(encodeGameDocument(read), bytes);
    }

    // A generation above 32767 cannot fit the 16-bit field; it is stored as 32767 and the real
    // value goes in the trailer.
    void bigGenerationIsClamped_data()
    {
        QTest::addColumn<int>("gen");
        QTest::addColumn<int>("stored");
        QTest::newRow("32767 fits") << 32767 << 32767;
        QTest::newRow("40000") << 40000 << 32767;
        QTest::newRow("140000") << 140000 << 32767;
    }
    void bigGenerationIsClamped()
    {
        QFETCH(int, gen);
        QFETCH(int, stored);
        RecordingGame game;
        openDefault(game);
        game.Mutation = {true, gen, 1, 0, 0.001, QString()};
        const QByteArray bytes = encoded(game);
        // The generation is the big-endian 16-bit value at bytes 135 and 136, right after the Use
        // byte at 134.
        QCOMPARE(int16_t((uint8_t(bytes[135]) << 8) | uint8_t(bytes[136])), int16_t(stored));
        // Only a clamped generation makes the document longer than 150 bytes.
        QCOMPARE(bytes.size() > 150, gen != stored);
        QCOMPARE(decodeGameDocument(bytes, defaultDocument()).Mutation.Gen, gen);
        // Without the trailer the generation is clamped, never wrapped.
        QCOMPARE(decodeGameDocument(bytes.left(150), defaultDocument()).Mutation.Gen, stored);
    }

    void trailerThatDoesNotBelongIsIgnored_data()
    {
        // Non-negative values are added to the offset where "KVGX" begins; -1 edits the stored
        // notes instead.
        QTest::addColumn<int>("byteToChange"); // counted from the end
        QTest::addColumn<char>("value");
        QTest::newRow("field edited by another program") << -1 << 'X'; // handled below
        QTest::newRow("wrong mark") << 0 << 'Y';
        QTest::newRow("wrong trailer version") << 4 << '\x07';
        QTest::newRow("length too long") << 8 << '\x7F';
    }
    void trailerThatDoesNotBelongIsIgnored()
    {
        QFETCH(int, byteToChange);
        QFETCH(char, value);
        RecordingGame game;
        openDefault(game);
        game.GameNotes = QString(300, u'x');
        QByteArray bytes = encoded(game);
        const int trailerAt = int(bytes.indexOf("KVGX"));
        if (byteToChange < 0)
            bytes[134] = value; // first byte of the cut notes
        else
            bytes[trailerAt + byteToChange] = value;
        const GameDocument read = decodeGameDocument(bytes, defaultDocument());
        // Whichever byte changed, the reader keeps the 255 bytes of the stored field.
        QCOMPARE(read.GameNotes.size(), 255); // the field as stored
    }

    // ---- Damaged files ----------------------------------------------------

    void everyPrefixIsRefusedOrReadCleanly()
    {
        RecordingGame source;
        makeHawkDove(source);
        // 300 two-byte characters: the stored field holds 127 of them, 254 bytes, and the rest
        // needs the trailer.
        source.GameNotes = QString(300, u'ü');
        const QByteArray good = encoded(source);
        const qsizetype plainEnd = good.indexOf("KVGX");
        QVERIFY(plainEnd > 0);
        const QByteArray untouched = hex(kDefaultGame);
        for (qsizetype n = 0; n < good.size(); ++n) {
            RecordingGame game;
            openDefault(game);
            try {
                FileReadGameFromBytes(game, good.left(n));
                // Only a cut within the trailer reads, as the plain document.
                QVERIFY(n >= plainEnd);
                QCOMPARE(game.GameNotes.toUtf8().size(), qsizetype(254));
            } catch (const DamagedFileError&) {
                QVERIFY(n < plainEnd);
                QCOMPARE(encoded(game), untouched);
            }
        }
    }

    // Every byte is replaced in turn by six values; a decode may refuse, but what it accepts must
    // apply and encode again without failing.
    void changedBytesNeverCrash()
    {
        ScriptedUiServices ui;
        RecordingGame source;
        makeHawkDove(source);
        source.GameNotes = QString(260, u'n');
        // A generation of 50000 and 260-byte notes put a trailer on the document, so its bytes are
        // changed too.
        source.Mutation.Gen = 50000;
        const QByteArray good = encoded(source);
        int refusedCount = 0;
        for (qsizetype i = 0; i < good.size(); ++i) {
            for (char c : {'\x00', '\x01', '\x03', '\x7F', '\x80', '\xFF'}) {
                QByteArray bad = good;
                bad[i] = c;
                RecordingGame game;
                openDefault(game);
                try {
                    applyGameDocument(game, decodeGameDocument(bad, documentFromGame(game)));
                    (void)encoded(game);
                } catch (const DamagedFileError&) {
                    ++refusedCount;
                }
            }
        }
        // Some of the changes were refused, so the checks did run.
        QVERIFY(refusedCount > 0);
        // What was read could be applied: nothing failed inside the game.
        QCOMPARE(ui.messages, QStringList());
    }

    void filesThatCannotBeRead()
    {
        RecordingGame game;
        openDefault(game);
        const QByteArray before = encoded(game);
        QTemporaryDir dir;
        // A file that does not exist throws FileError.
        QVERIFY_THROWS_EXCEPTION(FileError, FileReadGame(game, dir.filePath("missing.kvg")));
        QFile big(dir.filePath("big.kvg"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // One byte more than kMaxFileSize is refused as damaged.
        QVERIFY(big.resize(GameDocumentFormat::kMaxFileSize + 1));
        big.close();
        QVERIFY_THROWS_EXCEPTION(DamagedFileError, FileReadGame(game, big.fileName()));
        QFile shortFile(dir.filePath("short.kvg"));
        QVERIFY(shortFile.open(QIODevice::WriteOnly));
        shortFile.write(hex(kDefaultGame).left(100));
        shortFile.close();
        try {
            FileReadGame(game, shortFile.fileName());
            QFAIL("a truncated document was read");
        } catch (const DamagedFileError& e) {
            // The message names the file the user opened.
            QVERIFY(e.message().contains(QStringLiteral("short.kvg")));
        }
        // None of the failed reads changed the game.
        QCOMPARE(encoded(game), before);
    }

    void failedSaveKeepsTheOldDocument()
    {
        RecordingGame game;
        openDefault(game);
        QTemporaryDir dir;
        const QString path = dir.filePath("Game.kvg");
        FileSaveGame(game, path);
        const QByteArray old = readWholeFile(path, 1000);
        game.GameNotes = QStringLiteral("changed");

        if (geteuid() != 0) {
            // No new file can be made beside the document, nor the document
            // written in place. Root writes into both.
            const auto giveBack = unwritableFileAndFolder(path);
            QVERIFY_THROWS_EXCEPTION(FileError, FileSaveGame(game, path));
            QCOMPARE(readWholeFile(path, 1000), old);
            // The failed save leaves no file beside the document.
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Game.kvg"});
        }
        // The same for root: /proc takes no temporary file either.
        const QString procFile = QStringLiteral("/proc/version");
        if (QFileInfo::exists(procFile)) {
            const QByteArray before = readWholeFile(procFile, 100000);
            // A save here fails for root too and leaves the file as it was.
            QVERIFY_THROWS_EXCEPTION(FileError, FileSaveGame(game, procFile));
            QCOMPARE(readWholeFile(procFile, 100000), before);
        }
        // A directory in the way of the rename.
        const QString blocked = dir.filePath("Blocked.kvg");
        // A non-empty folder has the document's name, so the save must fail and leave the folder
        // and its contents in place.
        QVERIFY(QDir().mkpath(blocked + QStringLiteral("/inside")));
        QVERIFY_THROWS_EXCEPTION(FileError, FileSaveGame(game, blocked));
        QVERIFY(QFileInfo(blocked + QStringLiteral("/inside")).isDir());

        // A save that succeeds replaces the file whole.
        FileSaveGame(game, path);
        QCOMPARE(readWholeFile(path, 1000), encoded(game));
    }

private:
    // Reads bytes through the file path, as the program does.
    static void FileReadGameFromBytes(GameCore& game, const QByteArray& bytes)
    {
        // One folder for the whole run; each call overwrites the same file with the new bytes
        // before reading it.
        static QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("read.kvg"));
        writeWholeFile(path, bytes);
        FileReadGame(game, path);
    }

    struct ByteWriterForTest {
        // The double's bit pattern high byte first, in the same byte order that withVersion
        // writes.
        QByteArray f64(double v)
        {
            QByteArray b(8, '\0');
            const uint64_t bits = std::bit_cast<uint64_t>(v);
            for (int i = 0; i < 8; ++i)
                b[i] = char(bits >> (56 - 8 * i));
            return b;
        }
    };
};

QTEST_GUILESS_MAIN(TestGameDocument)
#include "tst_gamedocument.moc"
