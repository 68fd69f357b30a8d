#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Networking/PortalControl.h"

namespace Orvek::Networking {

/// Where the portal client sends its calls. The default is the process-wide gateway; tests point it at a
/// local server and trust that server's authority.
struct PortalEndpoint {
    std::string gatewayUrl;
    std::string extraCaFile; ///< empty: the system's authorities only
};

/// "https://" + the build's portal host + "/gateway_v3.php", built once per process.
const std::string& PortalGatewayURL();

/// The web-game portal's gateway API: sessions, medals, score boards and cloud-save slots. Each call is one
/// blocking HTTPS POST of a small JSON document; the few values read back come from bounded text scans. Used from
/// one thread. No log line holds the key, the session id, a request document or a response body.
class NewgroundsAPI final : public IPortalControl {
public:
    NewgroundsAPI();
    explicit NewgroundsAPI(PortalEndpoint endpoint);

    /// Keeps the app id and key, marks the client usable and not connected; the session fields stay.
    void Initialize(const std::string& appId, const std::string& appKey) override;
    /// Asks for a session; on an answer, takes its id and passport URL.
    void StartSession() override;
    /// Asks whether the session belongs to a signed-in, unexpired user; false without a session id.
    bool CheckSession() override;
    bool UnlockMedal(int32_t medalId) override;
    bool PostScore(int32_t boardId, int32_t score) override;
    bool SaveSlot(int32_t slotId, const std::string& data) override;
    /// The slot's data; empty for an empty slot and on every failure alike.
    std::string LoadSlot(int32_t slotId) override;

    /// Sends one component call; the response body when the request succeeded, else empty (and logged).
    /// parameters is a JSON object's text, "{}" for none.
    std::string CallComponent(const std::string& component, const std::string& parameters);

    bool IsConnected() const override { return m_Connected; }
    bool IsInitialized() const { return m_Initialized; }
    const std::string& GetUserName() const override { return m_UserName; }
    int32_t GetUserId() const { return m_UserId; }
    const std::string& GetPassportUrl() const override { return m_PassportUrl; }

    /// JSON string escaping without the surrounding quotes; bytes from 0x20 up pass unchanged.
    static std::string EscapeJson(std::string_view text);
    /// The string value of the first "key":"..." in text, unescaped; empty when there is none.
    static std::string ExtractString(std::string_view text, std::string_view key);
    /// Whether the first "key": in text is followed (after spaces) by true.
    static bool ExtractBool(std::string_view text, std::string_view key);
    /// The number after the first "key": in text; 0 when none is there.
    static int32_t ExtractInt(std::string_view text, std::string_view key);

private:
    /// The call's request document: app id, the session id when there is one, the component and its parameters.
    std::string RequestDocument(const std::string& component, const std::string& parameters) const;
    /// Calls component and tells whether the answer holds the success marker.
    bool CallSucceeded(const std::string& component, const std::string& parameters);

    PortalEndpoint m_Endpoint;
    std::string m_AppId;
    std::string m_AppKey; ///< kept, never sent
    std::string m_SessionId;
    std::string m_UserName;
    int32_t m_UserId = 0;
    bool m_SessionExpired = false;
    std::string m_PassportUrl;
    bool m_Connected = false;
    bool m_Initialized = false;
};

} // namespace Orvek::Networking
