// The byte cipher of BDictionary (see BDictionary.h): obfuscation only.

#include "BDictionary.h"
#include "ObfuscationSettings.h"

#include <QCryptographicHash>

namespace {

// Compile-time test that each character before the terminating NUL passes test. An empty string
// passes.
constexpr bool allOf(const char* s, bool (*test)(char))
{
    for (; *s; ++s)
        if (!test(*s))
            return false;
    return true;
}
constexpr bool isLower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool isAlnum(char c) { return isLower(c) || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

using namespace ObfuscationSettings;
// sizeof counts the terminating NUL, so 10 means nine characters and 6 means five. A setting of
// the wrong shape stops the build instead of producing a different key.
static_assert(sizeof(kCipherSuffix) == 10 && allOf(kCipherSuffix, isLower),
              "KELVANE_CIPHER_SUFFIX must be nine lower-case letters");
static_assert(sizeof(kCipherText1) == 6 && allOf(kCipherText1, isAlnum),
              "KELVANE_CIPHER_TEXT1 must be five letters or digits");
static_assert(sizeof(kCipherText2) == 6 && allOf(kCipherText2, isAlnum),
              "KELVANE_CIPHER_TEXT2 must be five letters or digits");
static_assert(kCipherMultiplier1 >= 10 && kCipherMultiplier1 <= 99,
              "KELVANE_CIPHER_MULTIPLIER1 must have two digits");
static_assert(kCipherMultiplier2 >= 10 && kCipherMultiplier2 <= 99,
              "KELVANE_CIPHER_MULTIPLIER2 must have two digits");

QByteArray md5(const QByteArray& text) { return QCryptographicHash::hash(text, QCryptographicHash::Md5); }

QByteArray decimal(qint64 n) { return QByteArray::number(n); }

} // namespace

namespace BDictionary {

// A password of 64 bytes or more is the key itself. A shorter one becomes four 16-byte MD5
// digests, 64 bytes in all. The first two digests are taken over s and the last two over their
// concatenation t.
QByteArray EncryptionKey(const QByteArray& password)
{
    const qint64 length = password.size();
    if (length >= 64)
        return password;
    QByteArray s = password;
    // The suffix only lengthens s. length keeps the password's own size, so the decimal texts
    // below use the unpadded length.
    if (length < 12)
        s += kCipherSuffix;
    const QByteArray t = md5(s + decimal(length * kCipherMultiplier1)) + md5(s + kCipherText1);
    return t + md5(t + decimal(length * kCipherMultiplier2)) + md5(t + kCipherText2);
}

namespace {
template <class Shift>
QByteArray& shiftBytes(QByteArray& data, const QByteArray& password, Shift shift)
{
    // The key is at least 64 bytes long, even for an empty password, so k is never zero and j can
    // always wrap.
    const QByteArray key = EncryptionKey(password);
    const qsizetype k = key.size();
    char* d = data.data();
    // j runs through the key cyclically, so byte i is shifted by key[i mod k].
    for (qsizetype i = 0, j = 0; i < data.size(); ++i, ++j) {
        if (j == k)
            j = 0;
        d[i] = char(shift(uint8_t(d[i]), uint8_t(key[j])));
    }
    return data;
}
} // namespace

QByteArray& Encrypt(QByteArray& data, const QByteArray& password)
{
    // Arithmetic wraps modulo 256 through uint8_t. An even key byte subtracts and an odd one adds:
    // for d=10 and k=20 the result is 246.
    return shiftBytes(data, password,
                      [](uint8_t d, uint8_t k) { return uint8_t(k % 2 == 0 ? d - k : d + k); });
}

QByteArray& Decrypt(QByteArray& data, const QByteArray& password)
{
    // This mirrors Encrypt, so the same password restores the data: 246 plus 20 is 266, which
    // wraps to 10. Both functions change data in place and return it.
    return shiftBytes(data, password,
                      [](uint8_t d, uint8_t k) { return uint8_t(k % 2 == 0 ? d + k : d - k); });
}

} // namespace BDictionary
