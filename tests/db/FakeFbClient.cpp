// A library with the Firebird client's two entry points and nothing behind them, for the tests of
// the client's lookup: its isc_sqlcode answers -999, which tells it from the real client.
#include <cstdint>

#if defined(_WIN32)
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#else
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

FAKE_EXPORT void *fb_get_master_interface()
{
    return nullptr;
}

FAKE_EXPORT std::int32_t isc_sqlcode(const intptr_t *)
{
    return -999;
}
