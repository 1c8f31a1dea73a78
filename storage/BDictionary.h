#pragma once
// The self-describing, big-endian value records of the preferences file: a
// 16-bit type tag, then the value's bytes. A dictionary record holds an
// offset table, counted from its own tag, then a record per key and per value.
//
// Every reader here takes outside input (a preferences file anyone can edit):
// offsets, lengths and nesting depth are checked, and a record that does not
// hold together raises DamagedFileError instead of being read past its end.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

class QColor;
class BDict;

// Mac OS text-encoding codes; the text record stores one.
inline constexpr int32_t kUtf8Encoding = 134217984; // 08 00 01 00
inline constexpr int32_t kNoEncoding = -1;

struct BColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;

    QColor toQColor() const;
    static BColor fromQColor(const QColor& color);
    bool operator==(const BColor&) const = default;
};

// A text as stored: its bytes and its encoding code, kept as read so that a
// record is written back unchanged.
struct BText {
    QByteArray bytes;
    int32_t encoding = kUtf8Encoding;

    static BText fromString(const QString& text) { return {text.toUtf8(), kUtf8Encoding}; }
    QString toString() const;
    // Texts are equal when they read the same, whatever their codes.
    bool operator==(const BText& other) const { return toString() == other.toString(); }
};

// A file reference, kept as the file's absolute path.
struct BFileRef {
    QString path;
    bool operator==(const BFileRef&) const = default;
};

// One value of the kinds that have a record; default-constructed it is nil.
class BValue {
public:
    enum class Kind { Nil, Boolean, Color, Date, Double, Integer, Text, Bytes, Dictionary, FileRef };

    BValue() = default;
    // Exactly a bool: a pointer must not become one.
    template <class B>
    requires std::same_as<B, bool> BValue(B v) : m_value(v) {}
    BValue(BColor v) : m_value(v) {}
    BValue(const QDateTime& v) : m_value(v) {}
    BValue(double v) : m_value(v) {}
    BValue(int32_t v) : m_value(v) {}
    BValue(const BText& v) : m_value(v) {}
    BValue(const QString& v) : m_value(BText::fromString(v)) {}
    BValue(const char* v) : m_value(BText::fromString(QString::fromUtf8(v))) {}
    BValue(const QByteArray& v) : m_value(v) {}
    BValue(const BDict& v);
    BValue(const BFileRef& v) : m_value(v) {}

    Kind kind() const { return Kind(m_value.index()); }
    bool isNil() const { return kind() == Kind::Nil; }

    // Each throws TypeMismatchError for a value of another kind.
    bool toBoolean() const;
    BColor toColor() const;
    QDateTime toDate() const;
    double toDouble() const;
    int32_t toInteger() const;
    const BText& toText() const;
    QString toString() const { return toText().toString(); }
    const QByteArray& toBytes() const;
    const BDict& toDictionary() const;
    const BFileRef& toFileRef() const;

    // Doubles compare by their bits, so a NaN key finds itself.
    bool operator==(const BValue& other) const;
    size_t hash() const;

private:
    struct Nil {
        bool operator==(const Nil&) const { return true; }
    };
    // Order matches Kind.
    std::variant<Nil, bool, BColor, QDateTime, double, int32_t, BText, QByteArray,
                 std::shared_ptr<const BDict>, BFileRef>
        m_value;
};

// A dictionary that keeps its keys in the order they were first stored; a
// later store under an equal key replaces the value in place. Text keys are
// compared exactly (case matters: they are paths and fixed names).
class BDict {
public:
    int count() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    bool hasKey(const BValue& key) const { return indexOf(key) >= 0; }
    // nullptr when the key is not stored.
    const BValue* find(const BValue& key) const;
    // OutOfBoundsError when the key is not stored.
    const BValue& value(const BValue& key) const;
    void setValue(const BValue& key, const BValue& value);
    void remove(const BValue& key);

    const BValue& keyAt(int i) const { return m_entries.at(size_t(i)).first; }
    const BValue& valueAt(int i) const { return m_entries.at(size_t(i)).second; }

    bool operator==(const BDict& other) const;

private:
    int indexOf(const BValue& key) const;
    void reindex();

    std::vector<std::pair<BValue, BValue>> m_entries;
    // Key hash -> entry index, so a large hostile file cannot make reading
    // its keys quadratic.
    QMultiHash<size_t, int> m_index;
};

namespace BDictionary {

inline constexpr uint16_t kTagInteger = 2;
inline constexpr uint16_t kTagDouble = 5;
inline constexpr uint16_t kTagDate = 7;
inline constexpr uint16_t kTagText = 8;
inline constexpr uint16_t kTagObject = 9;
inline constexpr uint16_t kTagBoolean = 11;
inline constexpr uint16_t kTagColor = 16;
inline constexpr uint16_t kTagNil = 51;
inline constexpr uint16_t kTagBytes = 71;
inline constexpr uint16_t kTagDictionary = 91;
inline constexpr uint16_t kTagFileRef = 381;

// Nested dictionaries deeper than this are taken as damage.
inline constexpr int kMaxDepth = 16;

// The dictionary record, or for no dictionary (nullptr) the nil record 00 33.
QByteArray Convert(const BDict* dictionary);
inline QByteArray Convert(const BDict& dictionary) { return Convert(&dictionary); }

// Finds the dictionary record in bytes that may hold others before it and
// reads it to the end of the buffer. No value when the bytes hold no
// dictionary header; DamagedFileError when the record found does not hold
// together.
std::optional<BDict> Convert(const QByteArray& bytes);

QByteArray VariantData(const BValue& value);
// bytes hold exactly one record. An unknown tag, and tag 9, give a byte
// buffer of the whole record.
BValue ToVariant(const QByteArray& record);

QByteArray DictionaryData(const BDict& dictionary);
BDict ToDictionary(const QByteArray& record);

QByteArray JoinMemoryBlocks(const QList<QByteArray>& blocks);

// The record of one value of each kind.
QByteArray IntegerData(int32_t value);
QByteArray DoubleData(double value);
QByteArray DatetimeData(const QDateTime& value);
QByteArray StringData(const BText& value);
QByteArray BooleanData(bool value);
QByteArray ColorData(BColor value);
QByteArray NilData();
QByteArray MemoryBlockData(const QByteArray& value);
// An empty path writes the tag alone, which stands for no file.
QByteArray FolderItemData(const BFileRef& value);

// Readers of one record of their kind; they do not look at the tag, but a
// record too short for its body raises DamagedFileError.
int32_t ToInteger(const QByteArray& record);
double ToDouble(const QByteArray& record);
QDateTime ToDatetime(const QByteArray& record);
BText ToString(const QByteArray& record);
bool ToBoolean(const QByteArray& record);
BColor ToColor(const QByteArray& record);
QByteArray ToMemoryBlock(const QByteArray& record);
// Nil (a default BValue) for an empty record or bytes that are not an
// absolute UTF-8 path.
BValue ToFolderItem(const QByteArray& record);

// The byte cipher of enciphered preferences bodies. It only hides the bytes
// from a casual look: anyone with the program can undo it. It is not
// encryption and protects nothing.
//
// Each byte is shifted by one key byte, the key bytes taken in turn: an even
// key byte is subtracted and an odd one added (Encrypt), the other way round
// for Decrypt. The key index starts again at 0 on every call.
QByteArray& Encrypt(QByteArray& data, const QByteArray& password);
QByteArray& Decrypt(QByteArray& data, const QByteArray& password);
// The password itself when it has 64 bytes or more, else 64 bytes derived
// from it by MD5.
QByteArray EncryptionKey(const QByteArray& password);

} // namespace BDictionary
