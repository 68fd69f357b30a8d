/*
 * Pins JACK's client library in memory through dlopen's no-delete flag, and only in
 * AddressSanitizer builds; otherwise the function body is empty.
 */
#include "Platform/JackClient.h"

#if defined(__SANITIZE_ADDRESS__)
#define ORVEK_KEEP_JACK_LOADED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVEK_KEEP_JACK_LOADED 1
#endif
#endif

#if defined(ORVEK_KEEP_JACK_LOADED)
#include <dlfcn.h>
#endif

namespace Orvek::Platform {

void KeepJackClientLoaded()
{
#if defined(ORVEK_KEEP_JACK_LOADED)
    dlopen("libjack.so.0", RTLD_LAZY | RTLD_NODELETE);
#endif
}

} // namespace Orvek::Platform
