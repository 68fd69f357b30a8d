#include "Networking/NewgroundsAPI.h"

#ifndef ORVEK_PORTAL_API_HOST
#define ORVEK_PORTAL_API_HOST ""
#endif

namespace Orvek::Networking {

const std::string& PortalGatewayURL()
{
    // The host is the build's choice (empty unless a build names one); a game cannot change it.
    // One literal: an empty host concatenated at run time trips GCC's bounds warning at -O2.
    static const std::string sURL = "https://" ORVEK_PORTAL_API_HOST "/gateway_v3.php";
    return sURL;
}

} // namespace Orvek::Networking
