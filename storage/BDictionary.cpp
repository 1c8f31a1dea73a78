/*
 * Implements the value types, the ordered dictionary and the big-endian record writers and readers
 * of the preferences format. Each writer starts a record with its 16-bit tag and appends a body,
 * and DictionaryData runs VariantData over every key and value, then joins the parts behind an
 * offset table. Reading goes the other way: Convert finds a dictionary record in a buffer,
 * toDictionary checks its offset table and calls toVariant on each part, and toVariant dispatches
 * on the tag. Nested dictionaries recurse with a depth count that is capped at kMaxDepth. BDict
 * keeps an insertion-ordered vector plus a hash-to-index multimap, and every change must keep the
 * two in step.
 */
#include "BDictionary.h"

#include "ByteIO.h"
#include "Errors.h"
#include "FileAccess.h"

#include <QColor>
#include <QDir>
#include <QStringDecoder>
#include <bit>

namespace {

// Every reader that meets a record which does not hold together ends here; DecodeFile catches this
// error and reads the file as empty preferences.
[[noreturn]] void damaged() { throw DamagedFileError(QStringLiteral("A value record is damaged.")); }

// Mac OS codes of the Latin-1 encodings; every other code is read as UTF-8.
constexpr int32_t kIsoLatin1Encoding = 0x0201;
constexpr int32_t kWindowsLatin1Encoding = 0x0500;

} // namespace

// ---- Values ---------------------------------------------------------------

QColor BColor::toQColor() const { return QColor(red, green, blue); }

BColor BColor::fromQColor(const QColor& color)
{
    // Converting to RGB first gives usable channels for colours given in HSV, CMYK or another
    // spec; each channel is 0 to 255, so it fits uint8_t.
    const QColor rgb = color.toRgb();
    return {uint8_t(rgb.red()), uint8_t(rgb.green()), uint8_t(rgb.blue())};
}

QString BText::toString() const
{
    // Only the two Latin-1 codes are decoded as Latin-1; kUtf8Encoding, kNoEncoding and any
    // unknown code all fall back to UTF-8.
    if (encoding == kIsoLatin1Encoding || encoding == kWindowsLatin1Encoding)
        return QString::fromLatin1(bytes);
    return QString::fromUtf8(bytes);
}

// The dictionary is held through a shared pointer to const, so copying a BValue that holds one
// shares it rather than copying it, and no copy can change it under another.
BValue::BValue(const BDict& v) : m_value(std::make_shared<const BDict>(v)) {}

namespace {
// Returns the alternative T or throws TypeMismatchError; every to* accessor goes through this, so
// asking for the wrong kind never reinterprets another kind's value.
template <class T, class V>
const T& valueAs(const V& variant)
{
    if (const T* p = std::get_if<T>(&variant))
        return *p;
    throw TypeMismatchError();
}
} // namespace

bool BValue::toBoolean() const { return valueAs<bool>(m_value); }
BColor BValue::toColor() const { return valueAs<BColor>(m_value); }
QDateTime BValue::toDate() const { return valueAs<QDateTime>(m_value); }
double BValue::toDouble() const { return valueAs<double>(m_value); }
int32_t BValue::toInteger() const { return valueAs<int32_t>(m_value); }
const BText& BValue::toText() const { return valueAs<BText>(m_value); }
const QByteArray& BValue::toBytes() const { return valueAs<QByteArray>(m_value); }
// This is the only alternative stored through a pointer, set only by the BDict constructor, so it
// is unwrapped here.
const BDict& BValue::toDictionary() const { return *valueAs<std::shared_ptr<const BDict>>(m_value); }
const BFileRef& BValue::toFileRef() const { return valueAs<BFileRef>(m_value); }

bool BValue::operator==(const BValue& other) const
{
    // Different alternatives are never equal, so an integer 1 and a double 1.0 are distinct keys.
    if (m_value.index() != other.m_value.index())
        return false;
    switch (kind()) {
    case Kind::Dictionary:
        // Compares the dictionaries' contents, not the shared pointers, so two separately built
        // equal dictionaries compare equal.
        return toDictionary() == other.toDictionary();
    case Kind::Double:
        // Bitwise comparison makes a NaN equal to itself and keeps 0.0 and -0.0 apart, which
        // matches hash(), since that also hashes the bits.
        return std::bit_cast<uint64_t>(toDouble()) == std::bit_cast<uint64_t>(other.toDouble());
    default:
        // The remaining kinds use their own operator==; for Text that compares decoded strings,
        // which is why hash() hashes toString() and not the bytes.
        return m_value == other.m_value;
    }
}

size_t BValue::hash() const
{
    // The kind index seeds every hash, so equal payloads of different kinds tend to land apart.
    const size_t k = size_t(kind());
    switch (kind()) {
    case Kind::Nil:
        return k;
    case Kind::Boolean:
        return qHash(toBoolean(), k);
    case Kind::Color: {
        const BColor c = toColor();
        // Packs the three channels into one int; for example, red 1, green 2 and blue 3 give
        // 0x010203.
        return qHash((c.red << 16) | (c.green << 8) | c.blue, k);
    }
    case Kind::Date:
        return qHash(toDate(), k);
    case Kind::Double:
        return qHash(std::bit_cast<uint64_t>(toDouble()), k);
    case Kind::Integer:
        return qHash(toInteger(), k);
    case Kind::Text:
        // Hashes the decoded text, so a Latin-1 record and a UTF-8 record of the same string hash
        // alike, as their equality requires.
        return qHash(toString(), k);
    case Kind::Bytes:
        return qHash(toBytes(), k);
    case Kind::Dictionary: {
        size_t h = k;
        const BDict& d = toDictionary();
        for (int i = 0; i < d.count(); ++i)
            h = h * 31 + d.keyAt(i).hash() * 7 + d.valueAt(i).hash();
        return h;
    }
    case Kind::FileRef:
        // Only the path is hashed, matching the defaulted equality of BFileRef.
        return qHash(toFileRef().path, k);
    }
    return k;
}

// ---- Dictionary -----------------------------------------------------------

int BDict::indexOf(const BValue& key) const
{
    // The multimap may hold several indexes under one hash; walking from constFind while the hash
    // matches visits all of them, and a full key comparison picks the real match, so a collision
    // costs only extra comparisons.
    for (auto it = m_index.constFind(key.hash()); it != m_index.constEnd() && it.key() == key.hash(); ++it)
        if (m_entries[size_t(it.value())].first == key)
            return it.value();
    return -1;
}

const BValue* BDict::find(const BValue& key) const
{
    const int i = indexOf(key);
    // The pointer aims into m_entries; a later setValue that appends, or any remove, can leave it
    // dangling.
    return i >= 0 ? &m_entries[size_t(i)].second : nullptr;
}

const BValue& BDict::value(const BValue& key) const
{
    if (const BValue* v = find(key))
        return *v;
    throw OutOfBoundsError();
}

void BDict::setValue(const BValue& key, const BValue& value)
{
    const int i = indexOf(key);
    if (i >= 0) {
        // Replacing in place keeps the key's first position and leaves the index unchanged.
        m_entries[size_t(i)].second = value;
        return;
    }
    m_entries.emplace_back(key, value);
    // A new entry always goes last, so its index is size minus one.
    m_index.insert(key.hash(), int(m_entries.size()) - 1);
}

void BDict::remove(const BValue& key)
{
    const int i = indexOf(key);
    if (i < 0)
        return;
    // Erasing shifts every later entry down by one, so all stored indexes past i go stale; reindex
    // rebuilds the whole map, which makes remove linear in the dictionary's size.
    m_entries.erase(m_entries.begin() + i);
    reindex();
}

void BDict::reindex()
{
    m_index.clear();
    for (size_t i = 0; i < m_entries.size(); ++i)
        m_index.insert(m_entries[i].first.hash(), int(i));
}

bool BDict::operator==(const BDict& other) const { return m_entries == other.m_entries; }

// ---- Writers --------------------------------------------------------------

namespace BDictionary {

namespace {
// Returns a writer with the record's 16-bit tag already written; every *Data writer starts here.
ByteWriter tagged(uint16_t tag)
{
    ByteWriter w;
    w.u16(tag);
    return w;
}
} // namespace

QByteArray IntegerData(int32_t value)
{
    ByteWriter w = tagged(kTagInteger);
    w.i32(value);
    return w.data();
}

QByteArray DoubleData(double value)
{
    ByteWriter w = tagged(kTagDouble);
    w.f64(value);
    return w.data();
}

QByteArray DatetimeData(const QDateTime& value)
{
    // Exactly 19 bytes: a year outside four digits is clamped into them.
    const QDate d = value.date();
    const QTime t = value.time();
    const int year = std::clamp(d.year(), 0, 9999);
    const QString text = QStringLiteral("%1-%2-%3 %4:%5:%6")
                             .arg(year, 4, 10, QLatin1Char('0'))
                             .arg(d.month(), 2, 10, QLatin1Char('0'))
                             .arg(d.day(), 2, 10, QLatin1Char('0'))
                             .arg(t.hour(), 2, 10, QLatin1Char('0'))
                             .arg(t.minute(), 2, 10, QLatin1Char('0'))
                             .arg(t.second(), 2, 10, QLatin1Char('0'));
    ByteWriter w = tagged(kTagDate);
    // Truncating and padding with '0' make the body exactly 19 bytes, the size ToDatetime
    // requires.
    w.bytes(text.toLatin1().left(19).leftJustified(19, '0'));
    return w.data();
}

QByteArray StringData(const BText& value)
{
    ByteWriter w = tagged(kTagText);
    // The encoding code is written as stored, so a text read as Latin-1 goes back out with its own
    // bytes and code.
    w.i32(value.encoding);
    w.bytes(value.bytes);
    return w.data();
}

QByteArray BooleanData(bool value)
{
    ByteWriter w = tagged(kTagBoolean);
    w.boolean(value);
    return w.data();
}

QByteArray ColorData(BColor value)
{
    ByteWriter w = tagged(kTagColor);
    w.u8(value.red);
    w.u8(value.green);
    w.u8(value.blue);
    return w.data();
}

QByteArray NilData() { return tagged(kTagNil).data(); }

QByteArray MemoryBlockData(const QByteArray& value)
{
    ByteWriter w = tagged(kTagBytes);
    w.bytes(value);
    return w.data();
}

QByteArray FolderItemData(const BFileRef& value)
{
    ByteWriter w = tagged(kTagFileRef);
    // The path has no length field and runs to the end of the record, so it can only be read from
    // a record cut out on its own, as the dictionary offsets allow.
    w.bytes(value.path.toUtf8());
    return w.data();
}

// Dispatches on kind to the matching writer; dictionaries recurse through DictionaryData, with no
// depth limit on writing.
QByteArray VariantData(const BValue& value)
{
    switch (value.kind()) {
    case BValue::Kind::Boolean:
        return BooleanData(value.toBoolean());
    case BValue::Kind::Color:
        return ColorData(value.toColor());
    case BValue::Kind::Date:
        return DatetimeData(value.toDate());
    case BValue::Kind::Double:
        return DoubleData(value.toDouble());
    case BValue::Kind::Integer:
        return IntegerData(value.toInteger());
    case BValue::Kind::Text:
        return StringData(value.toText());
    case BValue::Kind::Nil:
        return NilData();
    case BValue::Kind::Dictionary:
        return DictionaryData(value.toDictionary());
    case BValue::Kind::Bytes:
        return MemoryBlockData(value.toBytes());
    case BValue::Kind::FileRef:
        return FolderItemData(value.toFileRef());
    }
    // Every kind of BValue has a record; this is not reached.
    throw NilObjectError();
}

QByteArray JoinMemoryBlocks(const QList<QByteArray>& blocks)
{
    // Summing the sizes first lets one allocation hold the joined result.
    qsizetype total = 0;
    for (const QByteArray& b : blocks)
        total += b.size();
    QByteArray joined;
    joined.reserve(total);
    for (const QByteArray& b : blocks)
        joined.append(b);
    return joined;
}

QByteArray DictionaryData(const BDict& dictionary)
{
    const int n = dictionary.count();
    QList<QByteArray> blocks;
    blocks.reserve(1 + 2 * n);
    ByteWriter header = tagged(kTagDictionary);
    // The header is the 2-byte tag plus two 32-bit offsets per entry, counted from the record's
    // start; for example, 3 entries give a 26-byte header, so the first key starts at offset 26.
    const qsizetype headerSize = 2 + 8 * qsizetype(n);
    qsizetype offset = headerSize;
    for (int i = 0; i < n; ++i) {
        QByteArray key = VariantData(dictionary.keyAt(i));
        QByteArray value = VariantData(dictionary.valueAt(i));
        // Checked before the narrowing casts below, so no offset wraps in int32_t.
        if (offset + key.size() + value.size() > INT32_MAX)
            throw NilObjectError(); // cannot be held by 32-bit offsets
        header.i32(int32_t(offset));
        offset += key.size();
        header.i32(int32_t(offset));
        offset += value.size();
        blocks.append(std::move(key));
        blocks.append(std::move(value));
    }
    // The header can only be finished once every part's size is known, so it is prepended last.
    blocks.prepend(header.data());
    return JoinMemoryBlocks(blocks);
}

// A null dictionary gives the 2-byte nil record.
QByteArray Convert(const BDict* dictionary) { return dictionary ? DictionaryData(*dictionary) : NilData(); }

// ---- Readers --------------------------------------------------------------

namespace {

// The body of a record after its tag, checked to hold at least bodySize bytes.
ByteReader body(const QByteArray& record, qsizetype bodySize)
{
    if (record.size() < 2 + bodySize)
        damaged();
    ByteReader r(record);
    // Skips the tag, so callers read the body from here.
    r.u16();
    return r;
}

// The offset table of a dictionary record, when it holds together: the
// first offset F within the record gives (F - 2) / 4 offsets, each after the
// table, within the record, and at least 2 bytes (a tag) after the one
// before it. The last part runs to the end of the record.
std::optional<std::vector<qsizetype>> offsetTable(const QByteArray& record)
{
    ByteReader r(record);
    r.u16();
    const int32_t first = r.i32();
    if (!r.ok() || first < 2 || first > record.size())
        return std::nullopt;
    // The first offset doubles as the table length; for example, a first offset of 26 gives (26 -
    // 2) / 4 = 6 offsets, or three key/value pairs. The loop below reads that first offset again
    // as entry 0.
    const int count = (first - 2) / 4;
    const qsizetype tableEnd = 2 + 4 * qsizetype(count);
    std::vector<qsizetype> offsets;
    offsets.reserve(size_t(count));
    ByteReader table(record);
    table.u16();
    for (int k = 0; k < count; ++k) {
        const qsizetype o = table.i32();
        // Each offset must lie past the table, leave room for a 2-byte tag before the record's
        // end, and sit at least 2 past the one before it, so every part holds at least a tag and
        // no two parts overlap.
        if (o < tableEnd || o > record.size() - 2 || (k > 0 && o < offsets.back() + 2))
            return std::nullopt;
        offsets.push_back(o);
    }
    return offsets;
}

BValue toVariant(const QByteArray& record, int depth);

BDict toDictionary(const QByteArray& record, int depth)
{
    BDict dictionary;
    const qsizetype size = record.size();
    // A bare tag, or a tag plus one stray byte, reads as an empty dictionary.
    if (size <= 2)
        return dictionary;
    // depth counts nested dictionary records; beyond kMaxDepth the record is taken as damage,
    // which bounds recursion on hostile input.
    if (depth > kMaxDepth)
        damaged();
    const std::optional<std::vector<qsizetype>> offsets = offsetTable(record);
    if (!offsets)
        damaged();
    const qsizetype count = qsizetype(offsets->size());
    BValue key;
    for (qsizetype k = 0; k < count; ++k) {
        const qsizetype from = (*offsets)[size_t(k)];
        // The last part runs to the end of the record, not to a stored offset.
        const qsizetype to = k + 1 < count ? (*offsets)[size_t(k + 1)] : size;
        BValue part = toVariant(record.mid(from, to - from), depth);
        // Even parts are keys and odd parts are their values. With an odd count, the last key has
        // no value and is dropped; a repeated key keeps its first position and takes the later
        // value.
        if (k % 2 == 0)
            key = std::move(part);
        else
            dictionary.setValue(key, part);
    }
    return dictionary;
}

BValue toVariant(const QByteArray& record, int depth)
{
    if (record.size() < 2)
        damaged();
    ByteReader r(record);
    switch (r.u16()) {
    case kTagBoolean:
        return ToBoolean(record);
    case kTagColor:
        return ToColor(record);
    case kTagDate:
        return ToDatetime(record);
    case kTagDouble:
        return ToDouble(record);
    case kTagInteger:
        return ToInteger(record);
    case kTagText:
        return ToString(record);
    case kTagDictionary:
        // Depth grows only here, so it counts nested dictionaries and nothing else.
        return toDictionary(record, depth + 1);
    case kTagBytes:
        return ToMemoryBlock(record);
    case kTagFileRef:
        return ToFolderItem(record);
    case kTagNil:
        return BValue();
    default: // tag 9 and tags we do not know
        // Tag 9 and unknown tags keep the whole record, tag included, as a Bytes value rather than
        // failing.
        return record;
    }
}

} // namespace

int32_t ToInteger(const QByteArray& record) { return body(record, 4).i32(); }
double ToDouble(const QByteArray& record) { return body(record, 8).f64(); }
bool ToBoolean(const QByteArray& record) { return body(record, 1).boolean(); }

QDateTime ToDatetime(const QByteArray& record)
{
    const QString text = QString::fromLatin1(body(record, 19).bytes(19));
    QDateTime date = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!date.isValid())
        damaged();
    return date;
}

BText ToString(const QByteArray& record)
{
    ByteReader r = body(record, 4);
    BText text;
    text.encoding = r.i32();
    // The text runs from after the tag and the 4-byte code to the end of the record.
    text.bytes = record.mid(6);
    return text;
}

BColor ToColor(const QByteArray& record)
{
    ByteReader r = body(record, 3);
    BColor c;
    c.red = r.u8();
    c.green = r.u8();
    c.blue = r.u8();
    return c;
}

QByteArray ToMemoryBlock(const QByteArray& record) { return body(record, 0).bytes(record.size() - 2); }

BValue ToFolderItem(const QByteArray& record)
{
    const QByteArray bytes = body(record, 0).bytes(record.size() - 2);
    // An empty body is the tag alone, FolderItemData's form for no file; an embedded NUL also
    // gives nil.
    if (bytes.isEmpty() || bytes.contains('\0'))
        return {};
    // Stateless decoding checked with hasError rejects malformed UTF-8 instead of keeping
    // replacement characters.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString path = decode(bytes);
    if (decode.hasError() || !QDir::isAbsolutePath(path))
        return {};
    return BFileRef{path};
}

BValue ToVariant(const QByteArray& record) { return toVariant(record, 0); }

// Starts at depth 1 because this record is itself a dictionary, matching the depth toVariant
// passes for a nested one.
BDict ToDictionary(const QByteArray& record) { return toDictionary(record, 1); }

std::optional<BDict> Convert(const QByteArray& bytes)
{
    const qsizetype size = bytes.size();
    const auto u16at = [&bytes](qsizetype i) {
        // Reads a big-endian 16-bit value at i; callers keep i + 1 within the buffer.
        return uint16_t((uint8_t(bytes[i]) << 8) | uint8_t(bytes[i + 1]));
    };
    if (size >= 4) {
        // A large dictionary's first offset no longer starts 00 00: take the
        // record at the start when it holds together, before scanning.
        if (uint8_t(bytes[0]) == 0 && uint8_t(bytes[1]) == kTagDictionary && offsetTable(bytes))
            return ToDictionary(bytes);
        // Otherwise the first 00 5B tag followed by 00 00 (the high half of a first offset below
        // 65536) marks the start, and the record is read from there to the end of the buffer.
        for (qsizetype i = 0; i + 4 <= size; ++i)
            if (u16at(i) == kTagDictionary && u16at(i + 2) == 0)
                return ToDictionary(bytes.mid(i));
        return std::nullopt;
    }
    // A short buffer holding a dictionary tag, with or without one extra byte, gives an empty
    // dictionary, as toDictionary does for sizes of 2 or less.
    if (size == 3 && (u16at(0) == kTagDictionary || u16at(1) == kTagDictionary))
        return BDict();
    if (size == 2 && u16at(0) == kTagDictionary)
        return BDict();
    return std::nullopt;
}

} // namespace BDictionary
