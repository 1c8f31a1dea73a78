// The byte cipher over any data and password (the first byte of the input
// gives the password's length): deciphering must give back exactly what
// was enciphered, and the key is never empty.

#include "BDictionary.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t passwordLength = std::min<size_t>(data[0], size - 1);
    const QByteArray password(reinterpret_cast<const char*>(data + 1), qsizetype(passwordLength));
    const QByteArray plain(reinterpret_cast<const char*>(data + 1 + passwordLength),
                           qsizetype(size - 1 - passwordLength));
    const QByteArray key = BDictionary::EncryptionKey(password);
    if (key.size() != std::max<qsizetype>(64, password.size())) {
        std::fprintf(stderr, "fuzz_cipher: key of the wrong length\n");
        std::abort();
    }
    QByteArray work = plain;
    BDictionary::Encrypt(work, password);
    BDictionary::Decrypt(work, password);
    if (work != plain) {
        std::fprintf(stderr, "fuzz_cipher: deciphering did not undo enciphering\n");
        std::abort();
    }
    return 0;
}
