#include "Platform/AlsaLog.h"

namespace Orvek::Platform {

// No ALSA on Windows: nothing writes to stderr behind the log's back.
void RouteAlsaMessagesToLog() {}

} // namespace Orvek::Platform
