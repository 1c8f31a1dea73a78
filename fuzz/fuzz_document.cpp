// Reads any bytes as a game document. Documents are outside input: the
// reader must never crash or read out of bounds, its only failure is
// DamagedFileError, and whatever it accepts must write back to bytes that
// read again to the very same bytes.

#include "FileAccess.h"
#include "GameDocument.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_document: %s\n", what);
        std::abort();
    }
}

// A seed like a new window's: two roles' worth of slots, filled.
GameDocument seedDocument()
{
    GameDocument d;
    d.MatrixText1.resize(2, 2);
    d.MatrixText2.resize(2, 2);
    d.Variable = {"a", "b", "", "", "", "Z"};
    d.Mutation.Info = QStringLiteral("seed");
    return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const GameDocument seed = seedDocument();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    GameDocument read;
    try {
        read = decodeGameDocument(bytes, seed);
    } catch (const DamagedFileError&) {
        return 0;
    }
    const QByteArray written = encodeGameDocument(read);
    GameDocument again;
    try {
        again = decodeGameDocument(written, seed);
    } catch (const DamagedFileError&) {
        require(false, "a written document was refused");
    }
    require(encodeGameDocument(again) == written, "a written document did not read back the same");
    return 0;
}
