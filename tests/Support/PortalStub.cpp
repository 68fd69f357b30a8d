/*
 * Plays a web gateway for tests by answering each posted document according to its component name.
 * Start registers Respond as the handler before the server starts, so no request can arrive
 * without one. Respond prefers an answer set through Answer, then falls back to built-in replies,
 * and keeps cloud saves in m_Slots so that a later load returns what was stored. One mutex guards
 * both the overrides and the slots.
 */
#include "Support/PortalStub.h"

namespace Orvek::Testing {

namespace {

/// The text between `"key":` (with the opening quote for a string) and the next terminator byte.
std::string Field(const std::string& document, const std::string& key, char terminator)
{
    // With `"id":3,"data":"x"`, key id and terminator ',' give 3, while key data and terminator
    // '"' give x.
    const std::string pattern = "\"" + key + "\":" + (terminator == '"' ? "\"" : "");
    std::size_t at = document.find(pattern);
    if (at == std::string::npos) {
        return {};
    }
    at += pattern.size();
    // If the terminator is missing, the length is huge and substr stops at the document's end.
    return document.substr(at, document.find(terminator, at) - at);
}

CannedAnswer Ok(const std::string& result) { return {200, "{\"success\":true,\"result\":" + result + "}", {}, 0.0}; }

} // namespace

bool PortalStub::Start()
{
    m_Server.Answer("/gateway_v3.php", [this](const HttpRequestSeen& request) { return Respond(request); });
    return m_Server.Start();
}

Networking::PortalEndpoint PortalStub::Endpoint() const { return {m_Server.Url("/gateway_v3.php"), m_Server.CaFile()}; }

void PortalStub::Answer(const std::string& component, CannedAnswer answer)
{
    std::lock_guard lock(m_Mutex);
    m_Overrides[component] = std::move(answer);
}

std::vector<std::string> PortalStub::Documents() const
{
    std::vector<std::string> documents;
    for (const HttpRequestSeen& request : m_Server.Requests()) {
        documents.push_back(request.body);
    }
    return documents;
}

CannedAnswer PortalStub::Respond(const HttpRequestSeen& request)
{
    const std::string& document = request.body;
    const std::string component = Field(document, "component", '"');
    std::lock_guard lock(m_Mutex);
    // Overrides come first, so a test can replace a built-in reply or answer a component unknown
    // here.
    if (const auto found = m_Overrides.find(component); found != m_Overrides.end()) {
        return found->second;
    }
    if (component == "App.startSession") {
        return Ok(std::string("{\"data\":{\"session\":{\"id\":\"") + kSessionId + "\",\"passport_url\":\"" +
                  kPassportUrl + "\",\"expired\":false}}}");
    }
    if (component == "App.checkSession") {
        return Ok("{\"data\":{\"session\":{\"user\":{\"id\":42,\"name\":\"Ada\"},\"expired\": false}}}");
    }
    if (component == "Medal.unlock" || component == "ScoreBoard.postScore") {
        return Ok("{\"data\":{\"success\":true}}");
    }
    if (component == "CloudSave.setData") {
        const std::string id = Field(document, "id", ',');
        // The 8 is the length of the searched pattern, so start is the first byte of the data
        // itself.
        const std::size_t start = document.find("\"data\":\"") + 8;
        // The document ends with the data's closing quote and three braces.
        m_Slots[id] = document.substr(start, document.size() - 4 - start);
        return Ok("{\"data\":{\"slot\":{\"id\":" + id + "}}}");
    }
    if (component == "CloudSave.loadSlot") {
        // Here the id is the last field of its object, so a brace ends it rather than the comma
        // used when saving.
        const std::string id = Field(document, "id", '}');
        // The data was stored still escaped, so it goes back between quotes unchanged; a slot
        // never saved yields an empty string.
        return Ok("{\"data\":{\"slot\":{\"id\":" + id + ",\"data\":\"" + m_Slots[id] + "\"}}}");
    }
    return {200, "{\"success\":false,\"error\":{\"message\":\"unknown component\"}}", {}, 0.0};
}

} // namespace Orvek::Testing
