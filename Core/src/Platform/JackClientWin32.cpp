#include "Platform/JackClient.h"

namespace Orvek::Platform {

// The audio library probes no JACK client on Windows.
void KeepJackClientLoaded() {}

} // namespace Orvek::Platform
