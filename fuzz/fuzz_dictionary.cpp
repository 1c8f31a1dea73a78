// Reads any bytes as a dictionary record, as a preferences file and as a
// window state record. The preferences file is outside input: nothing may
// crash or read out of bounds, the only failure is DamagedFileError, and a
// dictionary that was read must write to bytes that read back to the same.

#include "BDictionary.h"
#include "BPrefs.h"
#include "FileAccess.h"
#include "WindowState.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_dictionary: %s\n", what);
        std::abort();
    }
}

// Bytes compared, not values: a NaN double reads back as itself but is not
// equal to itself.
void requireStable(const BDict& d)
{
    const QByteArray written = BDictionary::Convert(d);
    std::optional<BDict> back;
    try {
        back = BDictionary::Convert(written);
    } catch (const DamagedFileError&) {
        require(false, "a written dictionary was refused");
    }
    require(back.has_value(), "a written dictionary was not found");
    require(BDictionary::Convert(*back) == written, "a written dictionary did not read back the same");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        if (const std::optional<BDict> d = BDictionary::Convert(bytes))
            requireStable(*d);
    } catch (const DamagedFileError&) {}
    requireStable(BPrefs::DecodeFile(bytes));
    (void)decodeWindowState(bytes);
    return 0;
}
