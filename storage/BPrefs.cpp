/*
 * Keeps the program's preferences dictionary in memory, loading it lazily from one file and
 * writing it back whole. PrefsStore::load runs at most once per store and every accessor calls it
 * first, so the first access reads the file, and save stamps app_vers before encoding and writing.
 * DecodeFile checks the 9-byte header, deciphers the body when the flag asks for it and hands the
 * body to BDictionary::Convert. EncodeFile writes the header followed by a plain dictionary
 * record. The BPrefs functions forward to one function-local static store over PrefsFile().
 */
#include "BPrefs.h"

#include "ByteIO.h"
#include "FileAccess.h"
#include "ObfuscationSettings.h"
#include "Text.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QByteArray kMark = QByteArrayLiteral("BPrefs");
constexpr uint16_t kVersion = 256;
constexpr uint8_t kEnciphered = 0x80;
// Six mark bytes, two version bytes and one flag byte.
constexpr int kHeaderSize = 9;

// The release stage of this build (0 development, 1 alpha, 2 beta, 3 final)
// and its non-release number.
constexpr int32_t kReleaseStage = 3;
constexpr int32_t kNonRelease = 0;

using namespace ObfuscationSettings;
// sizeof of the character array counts its terminating NUL, hence the minus one.
constexpr int kSeedLength = int(sizeof(kPrefsKeySeed)) - 1;
static_assert(kSeedLength == 10, "KELVANE_PREFS_KEY_SEED must have ten characters");
// Keeps GenerateKey's slice inside the chain of five 16-byte MD5 digests it builds.
static_assert(kPrefsKeyOffset >= 0 && kPrefsKeySlice1 > 0 && kPrefsKeySlice2 >= 0
                  && kPrefsKeyOffset + kPrefsKeySlice1 + kPrefsKeySlice2 % kSeedLength <= 80,
              "the password slice must lie within the 80-byte chain");

QByteArray md5(const QByteArray& text) { return QCryptographicHash::hash(text, QCryptographicHash::Md5); }

} // namespace

// ---- The store -------------------------------------------------------------

void PrefsStore::load()
{
    // A set m_prefs marks the store as loaded even when the file is missing or unreadable, so a
    // failed read is never retried.
    if (m_prefs)
        return;
    m_prefs.emplace();
    if (!QFileInfo::exists(m_path))
        return;
    try {
        *m_prefs = BPrefs::DecodeFile(readWholeFile(m_path, BPrefs::kMaxFileSize));
    } catch (const FileError&) {
        // Unreadable preferences count as empty, as missing ones do.
    }
}

BValue PrefsStore::value(const BValue& key)
{
    load();
    // BDict::value throws OutOfBoundsError when the key is absent; the value is returned by value,
    // so later changes to the store do not reach it.
    return m_prefs->value(key);
}

void PrefsStore::setValue(const BValue& key, const BValue& value)
{
    load();
    m_prefs->setValue(key, value);
}

bool PrefsStore::hasKey(const BValue& key)
{
    load();
    return m_prefs->hasKey(key);
}

void PrefsStore::remove(const BValue& key)
{
    load();
    m_prefs->remove(key);
}

const BDict& PrefsStore::dictionary()
{
    load();
    return *m_prefs;
}

void PrefsStore::save()
{
    // A store that was never loaded would write nothing but app_vers over a
    // good file.
    load();
    // app_vers is overwritten on every save with this build's code.
    m_prefs->setValue(QStringLiteral("app_vers"), BPrefs::AppVersionCode());
    const QByteArray bytes = BPrefs::EncodeFile(*m_prefs);
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder))
        throw FileError(
            QStringLiteral("The folder \"%1\" could not be created.").arg(QDir::toNativeSeparators(folder)));
    writeWholeFile(m_path, bytes);
}

// ---- The module ------------------------------------------------------------

namespace BPrefs {

PrefsStore& Store()
{
    // Built on the first call and shared by every module function after that.
    static PrefsStore store(PrefsFile());
    return store;
}

BValue Value(const BValue& key) { return Store().value(key); }
void Value(const BValue& key, const BValue& value) { Store().setValue(key, value); }
bool HasKey(const BValue& key) { return Store().hasKey(key); }
void Remove(const BValue& key) { Store().remove(key); }
void Save() { Store().save(); }

QString PrefsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
        + QLatin1String("/Kelvane Prefs");
}

// Packs by repeated multiply-and-add; for example, 1, 2, 3, 0 gives
// ((((1*64+2)*64+2)*2+0)*4+3)*256+0 = 8655616.
int32_t AppVersionCode(int32_t major, int32_t minor, int32_t stage, int32_t nonRelease)
{
    // Unsigned arithmetic wraps like the 32-bit integers of the packing,
    // without the undefined behaviour of a signed overflow.
    uint32_t code = uint32_t(major);
    code = code * 64 + uint32_t(minor);
    code = code * 64 + uint32_t(minor);
    code = code * 2 + 0;
    code = code * 4 + uint32_t(stage);
    code = code * 256 + uint32_t(nonRelease);
    return int32_t(code);
}

int32_t AppVersionCode()
{
    return AppVersionCode(KELVANE_VERSION_MAJOR, KELVANE_VERSION_MINOR, kReleaseStage, kNonRelease);
}

QByteArray GenerateKey()
{
    const QByteArray seed(kPrefsKeySeed, kSeedLength);
    // Each step hashes the chain so far plus a piece of the seed and grows k by 16 bytes, to 80
    // bytes after five steps; the key is a slice of that chain.
    QByteArray k = md5(seed + seed.left(2));
    k += md5(k + QByteArray::number(kSeedLength * kPrefsKeyMultiplier));
    k += md5(k + seed.mid(1, 4));
    k += md5(k + seed);
    k += md5(k + seed.right(6));
    return k.mid(kPrefsKeyOffset, kPrefsKeySlice1 + kPrefsKeySlice2 % kSeedLength);
}

BDict DecodeFile(const QByteArray& bytes)
{
    ByteReader header(bytes);
    const QByteArray mark = header.bytes(kMark.size());
    const uint16_t version = header.u16();
    const uint8_t flag = header.u8();
    // A short buffer, a different mark, or a version below 256 gives an empty dictionary rather
    // than an error.
    if (!header.ok() || !textEquals(QString::fromLatin1(mark), QString::fromLatin1(kMark))
        || version < kVersion)
        return {};
    QByteArray body = bytes.mid(kHeaderSize);
    // Any flag value other than 0x80 is read as a plain body.
    if (flag == kEnciphered)
        BDictionary::Decrypt(body, GenerateKey());
    try {
        // Finding no dictionary and finding a damaged one both end as empty preferences.
        return BDictionary::Convert(body).value_or(BDict());
    } catch (const DamagedFileError&) {
        return {};
    }
}

QByteArray EncodeFile(const BDict& prefs)
{
    QByteArray bytes = kMark;
    // The version goes out big-endian, then flag 0, so this writer always leaves the body plain.
    bytes.append(char(kVersion >> 8)).append(char(kVersion & 0xFF)).append(char(0));
    bytes.append(BDictionary::Convert(prefs));
    return bytes;
}

} // namespace BPrefs
