#include "Support/HttpFailureCodes.h"

namespace Orvek::Testing {

// libcurl's CURLE_COULDNT_CONNECT and CURLE_OPERATION_TIMEDOUT.
HttpFailureCodes ClientFailureCodes() { return {7, 28}; }

} // namespace Orvek::Testing
