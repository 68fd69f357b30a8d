#pragma once

namespace Orvek::Testing {

/// The codes the HTTP client's failure texts carry on this system ("WinHttpSendRequest failed: <code>"), for
/// the tests that expect them.
struct HttpFailureCodes {
    int cannotConnect; ///< nothing listens on the port
    int timedOut;      ///< the server stays silent past the stall limit
};

HttpFailureCodes ClientFailureCodes();

} // namespace Orvek::Testing
