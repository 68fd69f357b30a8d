#include "Networking/NewgroundsAPI.h"

#ifndef ORVEK_PORTAL_API_HOST
#define ORVEK_PORTAL_API_HOST ""
#endif

namespace Orvek::Networking {

const std::string& PortalGatewayURL()
{
    // The host is the build's choice (empty unless a build names one); a game cannot change it.
    static const std::string sURL = std::string("https://") + ORVEK_PORTAL_API_HOST + "/gateway_v3.php";
    return sURL;
}

} // namespace Orvek::Networking
