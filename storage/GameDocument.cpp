/*
 * Moves a game between the live GameCore, the GameDocument snapshot and the bytes of a game file.
 * To save, documentFromGame copies the game. encodeGameDocument then writes fixed big-endian
 * fields and one-byte-length strings. A string over 255 bytes, or a generation beyond 16 bits,
 * also goes whole into a trailer after the plain data. To load, FileReadGame reads the file and
 * decodes it over a copy of the current game. The decoder validates counts, restores trailer
 * values only when they match the cut fields, and checks indexes. applyGameDocument then writes
 * the result into the game under SuppressUpdate.
 */
#include "GameDocument.h"

#include "ByteIO.h"
#include "FileAccess.h"
#include "GameCore.h"
#include "Globals.h"
#include "Numbers.h"

#include <QDir>
#include <QHash>
#include <algorithm>
#include <bit>
#include <vector>

using namespace GameDocumentFormat;

namespace {

// These three highest indexes are written into the header. The decoder uses only the variable
// bound.
constexpr int kHighestRoleIndex = 1;
constexpr int kHighestStrategyIndex = 5;
constexpr int kHighestVariableIndex = 5;
// This is the longest string that a one-byte length can hold.
constexpr int kStringField = 255;

// The trailer: a mark, its version and the length of what follows, then
// entries of (field, i, j, length, bytes).
const QByteArray kTrailerMark = QByteArrayLiteral("KVGX");
constexpr uint8_t kTrailerVersion = 1;

// Field numbers of the trailer's entries; stored, so never renumbered.
enum TrailerField : uint8_t {
    // A field number is also the top byte of a RawTexts key.
    FieldRoleName = 1,
    FieldStrategyName1 = 2,
    FieldStrategyName2 = 3,
    FieldVariable = 4,
    FieldVariableDef = 5,
    FieldMatrixText1 = 6,
    FieldMatrixText2 = 7,
    FieldGameNotes = 8,
    FieldMutationInfo = 9,
    FieldMutationGen = 10,
};

// These messages are wrapped with the file's name by FileReadGame.
[[noreturn]] void damaged(const char* what) { throw DamagedFileError(QString::fromLatin1(what)); }

// One role allows 2 to 6 strategies and two roles allow 2 or 3. For example, 2 roles with 4
// strategies is rejected.
bool isGameType(int32_t roles, int32_t strategies)
{
    return (roles == 1 && strategies >= 2 && strategies <= 6)
        || (roles == 2 && strategies >= 2 && strategies <= 3);
}

// Out-of-range values saturate: 40000 is stored as 32767 and -40000 as -32768.
int16_t clamp16(int32_t v) { return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

// The longest start of the text's UTF-8 bytes that fits the field and ends on
// a character boundary.
QByteArray cutToField(const QByteArray& utf8)
{
    // A string of 255 bytes or less is stored whole and gets no trailer entry.
    if (utf8.size() <= kStringField)
        return utf8;
    qsizetype n = kStringField;
    // Steps back from byte 255 past UTF-8 continuation bytes (10xxxxxx). Example: a two-byte
    // character at bytes 254-255 makes utf8[255] a continuation byte, so n becomes 254. utf8[254]
    // is a lead byte, so the loop stops and bytes 0-253 are kept.
    while (n > 0 && (uint8_t(utf8[n]) & 0xC0) == 0x80)
        --n;
    return utf8.left(n);
}

// Writes the fields and collects what did not fit into the trailer.
class DocumentWriter {
public:
    // Writes the length byte and the cut bytes. When the string was cut, the full UTF-8 goes to
    // the trailer under (field, i, j).
    void string(const QString& text, TrailerField field, int i = 0, int j = 0)
    {
        const QByteArray full = text.toUtf8();
        const QByteArray cut = cutToField(full);
        m_out.u8(uint8_t(cut.size()));
        m_out.bytes(cut);
        if (cut.size() != full.size())
            entry(field, i, j, full);
    }

    // Example: a generation of 40000 is stored as 32767, and the exact value follows in a 4-byte
    // trailer entry.
    void generation(int32_t gen)
    {
        const int16_t stored = clamp16(gen);
        m_out.i16(stored);
        if (stored != gen) {
            ByteWriter full;
            full.i32(gen);
            entry(FieldMutationGen, 0, 0, full.data());
        }
    }

    ByteWriter& out() { return m_out; }

    // The trailer is added only when some entry exists, so a document whose values all fit is
    // exactly the plain format. Its layout is the 4-byte mark, the version byte, a u32 length,
    // then the entries.
    QByteArray finish()
    {
        if (m_trailer.size() > 0) {
            m_out.bytes(kTrailerMark);
            m_out.u8(kTrailerVersion);
            m_out.u32(uint32_t(m_trailer.size()));
            m_out.bytes(m_trailer.data());
        }
        return m_out.data();
    }

private:
    // Each entry has a 7-byte head (field, i, j, u32 size) followed by the value.
    void entry(TrailerField field, int i, int j, const QByteArray& bytes)
    {
        m_trailer.u8(field);
        m_trailer.u8(uint8_t(i));
        m_trailer.u8(uint8_t(j));
        m_trailer.u32(uint32_t(bytes.size()));
        m_trailer.bytes(bytes);
    }

    ByteWriter m_out;
    ByteWriter m_trailer;
};

// The text fields as stored, by (field, i, j), so that the trailer can be
// checked against them. Only indexes that a trailer entry can name are kept.
struct RawTexts {
    QHash<uint32_t, QByteArray> texts;
    int32_t storedGen = 0;
    bool genRead = false;

    // Packs field into bits 16 and up, i into bits 8-15 and j into bits 0-7. For example, (6, 2,
    // 3) becomes 0x060203.
    static uint32_t key(int field, int i, int j)
    {
        return uint32_t(field) << 16 | uint32_t(i) << 8 | uint32_t(j);
    }
    void add(int field, int i, int j, const QByteArray& bytes)
    {
        // A trailer entry holds i and j in one byte each, so higher indexes could never be named
        // and are not kept.
        if (i <= 0xFF && j <= 0xFF)
            texts.insert(key(field, i, j), bytes);
    }
    const QByteArray* find(int field, int i, int j) const
    {
        const auto it = texts.constFind(key(field, i, j));
        return it == texts.constEnd() ? nullptr : &*it;
    }
};

class DocumentReader {
public:
    explicit DocumentReader(const QByteArray& bytes) : m_in(bytes) {}

    ByteReader& in() { return m_in; }

    // Also records the raw bytes under (field, i, j) so readTrailer can compare them. After a
    // failed read the string is empty.
    QString string(TrailerField field, int i = 0, int j = 0)
    {
        const QByteArray bytes = m_in.shortBytes();
        m_raw.add(field, i, j, bytes);
        return QString::fromUtf8(bytes);
    }

    const RawTexts& raw() const { return m_raw; }
    RawTexts& raw() { return m_raw; }

private:
    ByteReader m_in;
    RawTexts m_raw;
};

// Returns the slot that a trailer entry names, or null when that slot is outside this game. For
// example, with 3 strategies, FieldStrategyName1 with i=4 gives null and so rejects the trailer.
QString* trailerTarget(GameDocument& doc, int field, int i, int j)
{
    const int n = doc.StrategyCount;
    const bool twoRoles = doc.RoleCount > 1;
    switch (field) {
    case FieldRoleName:
        return twoRoles && i <= 1 ? &doc.RoleName[size_t(i)] : nullptr;
    case FieldStrategyName1:
        return i < n ? &doc.StrategyName1[size_t(i)] : nullptr;
    case FieldStrategyName2:
        return twoRoles && i < n ? &doc.StrategyName2[size_t(i)] : nullptr;
    case FieldVariable:
        return i <= kHighestVariableIndex ? &doc.Variable[size_t(i)] : nullptr;
    case FieldVariableDef:
        return i <= kHighestVariableIndex ? &doc.VariableDef[size_t(i)] : nullptr;
    case FieldMatrixText1:
        return i < n && j < n ? &doc.MatrixText1(i, j) : nullptr;
    case FieldMatrixText2:
        return twoRoles && i < n && j < n ? &doc.MatrixText2(i, j) : nullptr;
    case FieldGameNotes:
        return &doc.GameNotes;
    case FieldMutationInfo:
        return &doc.Mutation.Info;
    default:
        return nullptr;
    }
}

// Restores the full values from a trailer that belongs to this document: its
// mark and version, a length that ends exactly at the end of the file, and
// every value one whose cut form is the field as stored. Anything else is
// ignored as a whole, leaving the document as the plain format reads it.
void readTrailer(ByteReader& in, const RawTexts& raw, GameDocument& doc)
{
    // 9 bytes are the 4-byte mark, the version byte and the 4-byte length. Any mismatch returns
    // quietly and leaves doc as read.
    if (in.remaining() < 9 || in.bytes(4) != kTrailerMark || in.u8() != kTrailerVersion)
        return;
    const uint32_t length = in.u32();
    // The length must end exactly at the end of the file, so trailing or missing bytes reject the
    // whole trailer.
    if (!in.ok() || length != uint64_t(in.remaining()))
        return;
    // Entries are applied to a copy that replaces doc only after every entry has passed. A bad
    // entry midway therefore leaves doc unchanged.
    GameDocument restored = doc;
    while (in.remaining() > 0) {
        const uint8_t field = in.u8();
        const uint8_t i = in.u8();
        const uint8_t j = in.u8();
        const uint32_t size = in.u32();
        // The size is checked before bytes() is called, so a huge size cannot make the reader fail
        // partway.
        if (!in.ok() || size > uint64_t(in.remaining()))
            return;
        const QByteArray bytes = in.bytes(qsizetype(size));
        if (field == FieldMutationGen) {
            // A generation is accepted only when the mutation block was read and the entry is
            // exactly 4 bytes.
            if (!raw.genRead || bytes.size() != 4)
                return;
            ByteReader g(bytes);
            const int32_t gen = g.i32();
            // The full value must have needed the trailer. Example: stored 32767 with a full value
            // of 40000 is accepted. A full value of 32767, or one that clamps to something else,
            // is rejected.
            if (gen == raw.storedGen || clamp16(gen) != raw.storedGen)
                return;
            restored.Mutation.Gen = gen;
            continue;
        }
        const QByteArray* stored = raw.find(field, i, j);
        QString* target = trailerTarget(restored, field, i, j);
        // A text entry must be longer than the field and must cut to exactly the stored bytes. An
        // entry for a value that fit, or for another value, rejects the trailer.
        if (!stored || !target || bytes.size() <= kStringField || cutToField(bytes) != *stored)
            return;
        *target = QString::fromUtf8(bytes);
    }
    doc = std::move(restored);
}

// Every stored value that later indexes an array, checked before anything is
// applied. The slots that the document does not hold keep the window's own
// values. A mutation that is not in use is never applied to the run, and a
// game written after a change of type keeps the old strategy with role -1, so
// only a mutation in use must name a strategy and a role of the game.
void checkIndexes(const GameDocument& d)
{
    const int n = d.StrategyCount;
    // The value must be a valid index into Globals::ColorArray.
    const auto isColor = [](int32_t c) { return c >= 0 && c <= Globals::ColorArray.lastIndex(); };
    // The second role's colours are checked only when the game has two roles.
    for (int i = 0; i < n; ++i)
        if (!isColor(d.StrategyColorNum1[size_t(i)])
            || (d.RoleCount == 2 && !isColor(d.StrategyColorNum2[size_t(i)])))
            damaged("The document holds a strategy colour that does not exist.");
    if (d.Mutation.Use
        && (d.Mutation.Strategy < 0 || d.Mutation.Strategy >= n || d.Mutation.Role < 0
            || d.Mutation.Role >= d.RoleCount))
        damaged("The document holds a mutation of a strategy that the game does not have.");
}

} // namespace

// Copies every slot up to the highest indexes, including those the game type does not use.
// decodeGameDocument is seeded with this copy, so slots the file does not hold keep the window's
// values.
GameDocument documentFromGame(const GameCore& game)
{
    GameDocument d;
    d.RoleCount = game.RoleCount;
    d.StrategyCount = game.StrategyCount;
    d.Related = game.Related;
    d.Relatedness = game.Relatedness;
    d.Baseline = game.Baseline;
    d.PlotAreas = game.PlotAreas;
    d.GenPerPoint = game.GenPerPoint;
    for (int i = 0; i <= kHighestRoleIndex; ++i)
        d.RoleName[size_t(i)] = game.RoleName(i);
    for (int i = 0; i <= kHighestStrategyIndex; ++i) {
        d.StrategyName1[size_t(i)] = game.StrategyName1(i);
        d.StrategyColorNum1[size_t(i)] = game.StrategyColorNum1(i);
        d.Proportions1[size_t(i)] = game.Proportions1(i);
        d.StrategyName2[size_t(i)] = game.StrategyName2(i);
        d.StrategyColorNum2[size_t(i)] = game.StrategyColorNum2(i);
        d.Proportions2[size_t(i)] = game.Proportions2(i);
    }
    for (int i = 0; i <= kHighestVariableIndex; ++i) {
        d.Variable[size_t(i)] = game.Variable(i);
        d.VariableDef[size_t(i)] = game.VariableDef(i);
        d.VariableVal[size_t(i)] = game.VariableVal(i);
    }
    d.MatrixText1.assign(game.MatrixText1);
    d.MatrixText2.assign(game.MatrixText2);
    d.MinFrequencyUsed = game.MinFrequencyUsed;
    d.MinFrequency = game.MinFrequency;
    d.GameNotes = game.GameNotes;
    d.Mutation = game.Mutation;
    return d;
}

// A game type that does not exist raises OutOfBoundsError before any byte is written.
QByteArray encodeGameDocument(const GameDocument& d)
{
    const int n = d.StrategyCount;
    if (!isGameType(d.RoleCount, n))
        throw OutOfBoundsError();
    DocumentWriter w;
    ByteWriter& out = w.out();
    // Always writes the kVersion031 format, which is the only one the decoder reads a trailer
    // from.
    out.u64(kVersion031);
    out.i16(kHighestRoleIndex);
    out.i16(kHighestStrategyIndex);
    out.i16(kHighestVariableIndex);
    out.i16(clamp16(d.RoleCount));
    out.i16(clamp16(n));
    out.boolean(d.Related);
    out.f64(d.Relatedness);
    out.f64(d.Baseline);
    out.boolean(d.PlotAreas);
    out.i16(clamp16(d.GenPerPoint));

    // isGameType allows only 1 or 2 roles, so this test matches the decoder's RoleCount == 2.
    if (d.RoleCount > 1) {
        w.string(d.RoleName[0], FieldRoleName, 0);
        w.string(d.RoleName[1], FieldRoleName, 1);
    }
    for (int i = 0; i < n; ++i) {
        w.string(d.StrategyName1[size_t(i)], FieldStrategyName1, i);
        out.i16(clamp16(d.StrategyColorNum1[size_t(i)]));
        out.f64(d.Proportions1[size_t(i)]);
    }
    if (d.RoleCount == 2) {
        for (int i = 0; i < n; ++i) {
            w.string(d.StrategyName2[size_t(i)], FieldStrategyName2, i);
            out.i16(clamp16(d.StrategyColorNum2[size_t(i)]));
            out.f64(d.Proportions2[size_t(i)]);
        }
    }
    // All six variables are written whatever the strategy count, and the decoder reads as many as
    // the header's bound says.
    for (int i = 0; i <= kHighestVariableIndex; ++i) {
        w.string(d.Variable[size_t(i)], FieldVariable, i);
        w.string(d.VariableDef[size_t(i)], FieldVariableDef, i);
        out.f64(d.VariableVal[size_t(i)]);
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            w.string(d.MatrixText1(i, j), FieldMatrixText1, i, j);
    if (d.RoleCount > 1)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                w.string(d.MatrixText2(i, j), FieldMatrixText2, i, j);
    out.boolean(d.MinFrequencyUsed);
    out.f64(d.MinFrequency);
    w.string(d.GameNotes, FieldGameNotes);

    // Written whatever Use says: a game without a mutation keeps the others.
    out.boolean(d.Mutation.Use);
    // Goes through the writer so that a generation outside 16 bits also gets its trailer entry.
    w.generation(d.Mutation.Gen);
    out.i16(clamp16(d.Mutation.Strategy));
    out.i16(clamp16(d.Mutation.Role));
    out.f64(d.Mutation.NewFreq);
    w.string(d.Mutation.Info, FieldMutationInfo);
    // Must come last: the trailer has to follow every plain field.
    return w.finish();
}

GameDocument decodeGameDocument(const QByteArray& bytes, const GameDocument& seed)
{
    // A caller other than readWholeFile gets the same size cap.
    if (bytes.size() > kMaxFileSize)
        damaged("The document is too large.");
    // Slots the file does not cover keep the seed's values.
    GameDocument d = seed;
    DocumentReader reader(bytes);
    ByteReader& in = reader.in();

    const uint64_t version = in.u64();
    // These bounds are read only to skip them. The variable bound decides how many variable
    // records follow.
    in.i16(); // role index bound
    in.i16(); // strategy index bound
    const int highestVariable = in.i16();
    d.RoleCount = in.i16();
    d.StrategyCount = in.i16();
    d.Related = in.boolean();
    d.Relatedness = in.f64();
    d.Baseline = in.f64();
    d.PlotAreas = in.boolean();
    d.GenPerPoint = in.i16();
    // A failed reader yields zeros, so one check after the header covers every field read so far.
    if (!in.ok())
        damaged("The document ends too early.");
    const int n = d.StrategyCount;
    if (!isGameType(d.RoleCount, n))
        damaged("The document holds a game type that does not exist.");
    if (d.GenPerPoint <= 0)
        damaged("The document holds no valid number of generations per point.");
    if (highestVariable < 0)
        damaged("The document holds no valid number of variables.");
    const bool twoRoles = d.RoleCount == 2;

    if (twoRoles) {
        d.RoleName[0] = reader.string(FieldRoleName, 0);
        d.RoleName[1] = reader.string(FieldRoleName, 1);
    }
    for (int i = 0; i < n; ++i) {
        d.StrategyName1[size_t(i)] = reader.string(FieldStrategyName1, i);
        d.StrategyColorNum1[size_t(i)] = in.i16();
        d.Proportions1[size_t(i)] = in.f64();
    }
    if (twoRoles) {
        for (int i = 0; i < n; ++i) {
            d.StrategyName2[size_t(i)] = reader.string(FieldStrategyName2, i);
            d.StrategyColorNum2[size_t(i)] = in.i16();
            d.Proportions2[size_t(i)] = in.f64();
        }
    }
    // The loop stops once the reader has failed. Variables beyond kHighestVariableIndex are still
    // read, then dropped, so the fields after them stay aligned. Example: a bound of 7 reads
    // records 6 and 7 and discards both.
    for (int i = 0; i <= highestVariable && in.ok(); ++i) {
        const QString letter = reader.string(FieldVariable, i);
        const QString definition = reader.string(FieldVariableDef, i);
        const double value = in.f64();
        if (i <= kHighestVariableIndex) {
            d.Variable[size_t(i)] = letter;
            d.VariableDef[size_t(i)] = definition;
            d.VariableVal[size_t(i)] = value;
        }
    }
    // The matrix is sized n by n before it is filled, since the seed may have another size.
    d.MatrixText1.resize(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            d.MatrixText1(i, j) = reader.string(FieldMatrixText1, i, j);
    if (twoRoles) {
        d.MatrixText2.resize(n, n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                d.MatrixText2(i, j) = reader.string(FieldMatrixText2, i, j);
    }
    d.MinFrequencyUsed = in.boolean();
    d.MinFrequency = in.f64();
    d.GameNotes = reader.string(FieldGameNotes);

    // What setting the game type leaves before the block is read.
    d.Mutation.Use = false;
    d.Mutation.Gen = -1;
    d.Mutation.Role = -1;
    // kVersion031 and kVersion03 store the mutation as binary fields. Only kVersion031 adds the
    // info text and may carry a trailer.
    if (version == kVersion031 || version == kVersion03) {
        d.Mutation.Use = in.boolean();
        d.Mutation.Gen = in.i16();
        d.Mutation.Strategy = in.i16();
        d.Mutation.Role = in.i16();
        d.Mutation.NewFreq = in.f64();
        if (version == kVersion031)
            d.Mutation.Info = reader.string(FieldMutationInfo);
        // readTrailer checks a generation entry against this stored, clamped value.
        reader.raw().storedGen = d.Mutation.Gen;
        reader.raw().genRead = true;
    } else if (version == kVersion02) {
        d.Mutation.Use = in.boolean();
        const QStringList fields = QString::fromUtf8(in.shortBytes()).split(QLatin1Char('/'));
        const auto field = [&fields](int k) {
            return toInt32(textToNumber(k < fields.size() ? fields[k] : QString()));
        };
        d.Mutation.Gen = field(2);
        d.Mutation.Strategy = field(3);
        d.Mutation.Role = field(4);
    }
    if (!in.ok())
        damaged("The document ends too early.");

    if (version == kVersion031)
        readTrailer(in, reader.raw(), d);
    // Runs after the trailer so the final values are checked, and raises DamagedFileError before
    // anything reaches the game.
    checkIndexes(d);
    return d;
}

void applyGameDocument(GameCore& game, const GameDocument& d)
{
    const int n = d.StrategyCount;
    const bool twoRoles = d.RoleCount > 1;
    // Updates are held back while fields change piecemeal, then released and run once by UpdateAll
    // at the end.
    game.SuppressUpdate = true;
    game.RoleCount = d.RoleCount;
    game.StrategyCount = d.StrategyCount;
    game.Related = d.Related;
    game.Relatedness = d.Relatedness;
    game.Baseline = d.Baseline;
    game.PlotAreas = d.PlotAreas;
    game.GenPerPoint = d.GenPerPoint;
    // Shared arrays are written element by element.
    if (twoRoles) {
        game.RoleName(0) = d.RoleName[0];
        game.RoleName(1) = d.RoleName[1];
    }
    for (int i = 0; i < n; ++i) {
        game.StrategyName1(i) = d.StrategyName1[size_t(i)];
        game.StrategyColorNum1(i) = d.StrategyColorNum1[size_t(i)];
        game.Proportions1(i) = d.Proportions1[size_t(i)];
        if (twoRoles) {
            game.StrategyName2(i) = d.StrategyName2[size_t(i)];
            game.StrategyColorNum2(i) = d.StrategyColorNum2[size_t(i)];
            game.Proportions2(i) = d.Proportions2[size_t(i)];
        }
    }
    for (int i = 0; i <= kHighestVariableIndex; ++i) {
        game.Variable(i) = d.Variable[size_t(i)];
        game.VariableDef(i) = d.VariableDef[size_t(i)];
        game.VariableVal(i) = d.VariableVal[size_t(i)];
    }
    // Sizes the formula tables, rebuilds the grid, recolours the strategies
    // and clears the mutation: after the variables, before the formulas.
    game.SetGameType(d.RoleCount, d.StrategyCount, true);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            game.MatrixText1(i, j) = d.MatrixText1(i, j);
            if (twoRoles)
                game.MatrixText2(i, j) = d.MatrixText2(i, j);
        }
    game.MinFrequencyUsed = d.MinFrequencyUsed;
    game.MinFrequency = d.MinFrequency;
    game.GameNotes = d.GameNotes;
    game.Mutation = d.Mutation;
    // The plot is told the mutation's generation and role after the mutation is set.
    game.PlotSetMutation(game.Mutation.Gen, game.Mutation.Role);
    game.ShowAllValues();
    game.SuppressUpdate = false;
    game.UpdateAll();
}

FileIdentity FileSaveGame(const GameCore& game, const QString& path)
{
    return writeWholeFile(path, encodeGameDocument(documentFromGame(game)));
}

FileIdentity FileSaveGameAgain(const GameCore& game)
{
    // The identity recorded at the last read or write is passed along with the file's name.
    return writeOverFile(game.GameFile, encodeGameDocument(documentFromGame(game)), game.GameFileIdentity);
}

void FileReadGame(GameCore& game, const QString& path, const FileIdentity* again)
{
    FileIdentity identity;
    // The identity is kept locally and given to the game only after decoding and applying have
    // returned. A damaged file therefore leaves GameFileIdentity as it was.
    const QByteArray bytes = readWholeFile(path, kMaxFileSize, &identity, again);
    GameDocument document;
    try {
        // The current game is the seed, so slots the file does not hold keep their values.
        document = decodeGameDocument(bytes, documentFromGame(game));
    } catch (const DamagedFileError& e) {
        // The decoder's message is kept and prefixed with the document's path.
        throw DamagedFileError(QStringLiteral("The document \"%1\" cannot be read. %2")
                                   .arg(QDir::toNativeSeparators(path), e.message()));
    }
    applyGameDocument(game, document);
    game.GameFileIdentity = identity;
}
