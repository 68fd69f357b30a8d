/*
 * Talks to the Newgrounds gateway by posting one JSON document per call and scanning the answer
 * text for a few fields, without building a JSON tree. Requests go through CallComponent, which
 * gets its body from RequestDocument and returns an empty string on failure. Initialize must come
 * first, since the session, medal, score and slot calls otherwise return without sending anything.
 * StartSession then stores the session id that later documents carry, and CheckSession uses it to
 * read the user and set the connected flag.
 */
#include "Networking/NewgroundsAPI.h"

#include <charconv>
#include <cstdio>
#include <utility>

#include "Logging/Logger.h"
#include "Networking/HTTPClient.h"

namespace Orvek::Networking {

namespace {

// Matched byte for byte, so a space after the colon would not count as success.
constexpr std::string_view kSuccessMarker = "\"success\":true";
constexpr int kMaxEscapedQuotes = 1000000;

/// Where the value of the first "key": (or "key":" with openQuote) begins; npos when the key is not there.
std::size_t ValueStart(std::string_view text, std::string_view key, bool openQuote)
{
    // The leading quote keeps "id" from matching the tail of a longer key such as "medal_id". In
    // {"id":7} the pattern is found at 1 and is 5 bytes long, so the result is 6, the index of the
    // 7. With openQuote, a numeric "id" is passed over in favour of the first one that holds a
    // string.
    std::string pattern;
    pattern.reserve(key.size() + 4);
    pattern += '"';
    pattern += key;
    pattern += "\":";
    if (openQuote) {
        pattern += '"';
    }
    const std::size_t at = text.find(pattern);
    return at == std::string_view::npos ? at : at + pattern.size();
}

std::string IdParameters(int32_t id) { return "{\"id\":" + std::to_string(id) + "}"; }

} // namespace

NewgroundsAPI::NewgroundsAPI() : m_Endpoint{PortalGatewayURL(), {}} {}

NewgroundsAPI::NewgroundsAPI(PortalEndpoint endpoint) : m_Endpoint(std::move(endpoint)) {}

void NewgroundsAPI::Initialize(const std::string& appId, const std::string& appKey)
{
    // Sends nothing; it only stores the credentials and opens the m_Initialized guards.
    m_AppId = appId;
    m_AppKey = appKey;
    m_Connected = false;
    m_Initialized = true;
    ORVEK_LOG_INFO(NET, "Newgrounds API initialized for app: %s", m_AppId.c_str());
}

std::string NewgroundsAPI::RequestDocument(const std::string& component, const std::string& parameters) const
{
    std::string document = "{\"app_id\":\"" + EscapeJson(m_AppId) + "\"";
    if (!m_SessionId.empty()) {
        document += ",\"session_id\":\"" + EscapeJson(m_SessionId) + "\"";
    }
    document += ",\"call\":{\"component\":\"" + EscapeJson(component) + "\"";
    // The parameters are spliced in as raw JSON, so callers must escape any text inside them
    // first. Exactly "{}" means none and leaves the member out.
    if (parameters != "{}") {
        document += ",\"parameters\":" + parameters;
    }
    document += "}}";
    return document;
}

std::string NewgroundsAPI::CallComponent(const std::string& component, const std::string& parameters)
{
    HTTPRequestOptions options;
    options.extraCaFile = m_Endpoint.extraCaFile;
    HTTPResponse response =
        HTTPClient::Post(m_Endpoint.gatewayUrl, RequestDocument(component, parameters), {}, options);
    if (!response.success) {
        // The fixed error text only: the document and the answer may carry the session's credential.
        ORVEK_LOG_ERROR(NET, "NG API call failed: %s - %s", component.c_str(), response.error.c_str());
        return {};
    }
    return std::move(response.body);
}

bool NewgroundsAPI::CallSucceeded(const std::string& component, const std::string& parameters)
{
    // A failed call yields an empty answer, which cannot hold the marker, so it also counts as
    // false.
    return CallComponent(component, parameters).find(kSuccessMarker) != std::string::npos;
}

void NewgroundsAPI::StartSession()
{
    if (!m_Initialized) {
        return;
    }
    const std::string answer = CallComponent("App.startSession", "{}");
    if (answer.empty()) {
        return;
    }
    // A failed call has already returned, keeping the earlier id and link; an answer without an id
    // clears the stored one, and CheckSession then refuses to ask.
    m_SessionId = ExtractString(answer, "id");
    m_PassportUrl = ExtractString(answer, "passport_url");
    // The id is the portal's bearer credential and the passport link carries it: neither goes to the log.
    if (!m_SessionId.empty()) {
        ORVEK_LOG_INFO(NET, "NG session started");
        if (!m_PassportUrl.empty()) {
            ORVEK_LOG_INFO(NET, "NG passport URL received");
        }
    }
}

bool NewgroundsAPI::CheckSession()
{
    if (!m_Initialized || m_SessionId.empty()) {
        return false;
    }
    const std::string answer = CallComponent("App.checkSession", "{}");
    if (answer.empty()) {
        return false;
    }
    m_UserName = ExtractString(answer, "name");
    m_UserId = ExtractInt(answer, "id");
    m_SessionExpired = ExtractBool(answer, "expired");
    // A missing "expired" reads as false, so in that case the user name alone decides.
    m_Connected = !m_UserName.empty() && !m_SessionExpired;
    if (m_Connected) {
        ORVEK_LOG_INFO(NET, "NG connected as: %s (id: %d)", m_UserName.c_str(), m_UserId);
    }
    return m_Connected;
}

bool NewgroundsAPI::UnlockMedal(int32_t medalId)
{
    if (!m_Initialized || !CallSucceeded("Medal.unlock", IdParameters(medalId))) {
        return false;
    }
    ORVEK_LOG_INFO(NET, "NG medal unlocked: %d", medalId);
    return true;
}

bool NewgroundsAPI::PostScore(int32_t boardId, int32_t score)
{
    if (!m_Initialized) {
        return false;
    }
    const std::string parameters = "{\"id\":" + std::to_string(boardId) + ",\"value\":" + std::to_string(score) + "}";
    if (!CallSucceeded("ScoreBoard.postScore", parameters)) {
        return false;
    }
    ORVEK_LOG_INFO(NET, "NG score posted: %d to board %d", score, boardId);
    return true;
}

bool NewgroundsAPI::SaveSlot(int32_t slotId, const std::string& data)
{
    if (!m_Initialized) {
        return false;
    }
    return CallSucceeded("CloudSave.setData",
                         "{\"id\":" + std::to_string(slotId) + ",\"data\":\"" + EscapeJson(data) + "\"}");
}

std::string NewgroundsAPI::LoadSlot(int32_t slotId)
{
    if (!m_Initialized) {
        return {};
    }
    // An empty result can mean no initialization, a failed call, a missing field or an empty slot.
    return ExtractString(CallComponent("CloudSave.loadSlot", IdParameters(slotId)), "data");
}

std::string NewgroundsAPI::EscapeJson(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size() + text.size() / 8 + 8);
    std::size_t run = 0; // start of the bytes still to copy unchanged
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative where char is signed and
        // get escaped as control characters.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\') {
            continue;
        }
        // Flushes the plain bytes before this one. For a"b the quote at 1 flushes a and moves run
        // to 2, and the append after the loop adds b.
        escaped.append(text.data() + run, i - run);
        run = i + 1;
        switch (byte) {
        case '\t': escaped += "\\t"; break;
        case '\n': escaped += "\\n"; break;
        case '\r': escaped += "\\r"; break;
        case '"': escaped += "\\\""; break;
        case '\\': escaped += "\\\\"; break;
        default: {
            char code[8];
            std::snprintf(code, sizeof(code), "\\u%04x", byte);
            escaped += code;
        }
        }
    }
    escaped.append(text.data() + run, text.size() - run);
    return escaped;
}

std::string NewgroundsAPI::ExtractString(std::string_view text, std::string_view key)
{
    std::size_t i = ValueStart(text, key, true);
    if (i == std::string_view::npos) {
        return {};
    }
    // One pass finds the closing quote and unescapes: a backslash takes the byte after it, so a quote ends the
    // value exactly when an even number of backslashes stands before it.
    std::string value;
    int escapedQuotes = 0;
    while (true) {
        const std::size_t run = i;
        while (i < text.size() && text[i] != '"' && text[i] != '\\') {
            ++i;
        }
        value.append(text.data() + run, i - run);
        if (i >= text.size()) {
            return {}; // unterminated
        }
        if (text[i] == '"') {
            return value;
        }
        if (i + 1 >= text.size()) {
            return {};
        }
        switch (text[i + 1]) {
        case '"':
            // The count covers one call; passing the limit discards the whole value instead of
            // returning a truncated one.
            if (++escapedQuotes > kMaxEscapedQuotes) {
                ORVEK_LOG_WARN(NET, "ExtractString iteration limit reached for key '%.*s'",
                               static_cast<int>(key.size()), key.data());
                return {};
            }
            value += '"';
            break;
        case '\\': value += '\\'; break;
        case 'n': value += '\n'; break;
        case 'r': value += '\r'; break;
        case 't': value += '\t'; break;
        default:
            // Any other escape (\u0041 among them) reaches the caller as sent; the next byte is read normally.
            value += '\\';
            // Steps over the backslash alone. The byte after it is neither a quote nor a backslash
            // here, so the plain run can take it without ending the value.
            ++i;
            continue;
        }
        // Consumes both bytes of the escape; otherwise an escaped quote would be taken for the
        // closing one.
        i += 2;
    }
}

bool NewgroundsAPI::ExtractBool(std::string_view text, std::string_view key)
{
    std::size_t i = ValueStart(text, key, false);
    if (i == std::string_view::npos) {
        return false;
    }
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    // A missing key, null or a quoted "true" all give false. At the end of the text substr yields
    // an empty view and does not throw.
    return text.substr(i).starts_with("true");
}

int32_t NewgroundsAPI::ExtractInt(std::string_view text, std::string_view key)
{
    std::size_t i = ValueStart(text, key, false);
    if (i == std::string_view::npos) {
        return 0;
    }
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    const std::size_t begin = i;
    while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '-')) {
        ++i;
    }
    int32_t number = 0;
    // Works on the bounded range, as a string_view need not be null-terminated. 42 followed by a
    // comma gives 42; an empty run, as before a quoted value, and an overflow such as 3000000000
    // both report an error and become 0.
    const auto [end, error] = std::from_chars(text.data() + begin, text.data() + i, number);
    (void)end;
    return error == std::errc() ? number : 0;
}

} // namespace Orvek::Networking
