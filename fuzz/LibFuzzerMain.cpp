// One libFuzzer program per target; FUZZ_TARGET names its entry (see FuzzEntries.h).
#include "FuzzEntries.h"

#include <cstdio>
#include <cstdlib>

// The embedded database engine and Qt are not built with the sanitizers: their allocations are
// their own business, and they keep caches until the process ends.
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=0:alloc_dealloc_mismatch=0";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const velora::fuzz::Entry entry = [] {
        const velora::fuzz::Entry e = velora::fuzz::entryNamed(FUZZ_TARGET);
        if (!e) {
            std::fprintf(stderr, "unknown target %s\n", FUZZ_TARGET);
            std::abort();
        }
        return e;
    }();
    return entry(data, size);
}
