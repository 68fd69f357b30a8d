#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Networking/NewgroundsAPI.h"
#include "Support/LocalHttpServer.h"

namespace Orvek::Testing {

/// A stand-in for the portal's gateway on a local HTTPS server: it answers each component with a canned
/// portal document, keeps cloud-save slots as sent (still escaped) and records every request document.
class PortalStub {
public:
    static constexpr const char* kSessionId = "sess-8f2c41";
    static constexpr const char* kPassportUrl = "https://passport.invalid/login/sess-8f2c41";

    bool Start();
    /// The gateway and authority a client under test uses.
    Networking::PortalEndpoint Endpoint() const;
    /// Replaces the answer to one component ("Medal.unlock").
    void Answer(const std::string& component, CannedAnswer answer);
    /// Every request body, oldest first.
    std::vector<std::string> Documents() const;
    LocalHttpServer& Server() { return m_Server; }

private:
    CannedAnswer Respond(const HttpRequestSeen& request);

    LocalHttpServer m_Server{LocalHttpServer::Transport::Tls};
    mutable std::mutex m_Mutex;
    std::map<std::string, CannedAnswer> m_Overrides;
    std::map<std::string, std::string> m_Slots; ///< slot id text -> escaped data
};

} // namespace Orvek::Testing
