#pragma once

#include <cstdint>
#include <string>

namespace Orvek::Networking {

/// The session's tunable settings, read from "config/network_settings.json" at every host and join. Values stay
/// from one load to the next; a file that cannot be used changes nothing.
struct NetworkConfig {
    uint16_t port = 7777;               ///< kept; hosting takes its port from its caller
    int32_t maxPlayers = 16;            ///< host included
    std::string serverIP = "127.0.0.1"; ///< kept; joining takes its address from its caller
    float syncRate = 0.05f;             ///< seconds between two rounds of entity snapshots
    // "rateLimit"
    float maxPacketsPerSecond = 200.0f;
    float maxBytesPerSecond = 131072.0f;
    float burstPackets = 50.0f;
    float burstBytes = 65536.0f;
    // "security"
    int32_t maxViolations = 10;
    float violationWindowSeconds = 10.0f;
    float banSeconds = 30.0f;
    bool kickOnViolation = true;
    // "interpolation"
    float interpDelay = 0.1f;
    float predictionCorrectionSpeed = 10.0f;

    /// The working directory joined with "config" and "network_settings.json".
    static std::string GetDefaultPath();

    /// Applies the keys the file holds (an empty path means the default one). False, with the record unchanged,
    /// when nothing is at the path (silently) or the file cannot be read, is no JSON or holds a value of the wrong
    /// kind (with a warning). Numbers beyond a whole-number field's range saturate.
    bool LoadFromFile(const std::string& path);
};

} // namespace Orvek::Networking
