#pragma once

namespace Orvek::Platform {

/// In a build under AddressSanitizer, loads JACK's client library for good before the audio library probes it;
/// elsewhere does nothing. With no JACK server the audio library unloads it again, and what it allocated on
/// loading is reported at exit from a module LeakSanitizer can no longer name, so no suppression by library
/// reaches it. Kept loaded, its globals still hold those blocks. Only this library is kept: a plug-in that
/// leaks still fails.
void KeepJackClientLoaded();

} // namespace Orvek::Platform
