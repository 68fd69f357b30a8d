#pragma once

namespace Orvek::Platform {

/// ALSA's own messages (the probing of absent sound cards, a missing sequencer) go to the log at DEBUG instead
/// of stderr. Process-wide; safe to call more than once.
void RouteAlsaMessagesToLog();

} // namespace Orvek::Platform
