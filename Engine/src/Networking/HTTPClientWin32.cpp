#include "Networking/HTTPClient.h"

// clang-format off
#include <windows.h>
#include <winhttp.h>
// clang-format on

#include <string>
#include <vector>

#include "Logging/Logger.h"

namespace Orvek::Networking {

namespace {

constexpr std::size_t kMaxBodyBytes = 16u * 1024u * 1024u;
constexpr const wchar_t* kUserAgent = L"OrvekEngine/1.0";

/// Closes a WinHTTP handle on every path out.
struct InternetHandle {
    HINTERNET handle = nullptr;
    ~InternetHandle()
    {
        if (handle != nullptr) {
            ::WinHttpCloseHandle(handle);
        }
    }
};

std::wstring Wide(std::string_view text)
{
    const std::u16string wide = Utf8ToWide(text);
    return std::wstring(wide.begin(), wide.end());
}

/// Header lines in the map's order, a later name replacing an earlier one without regard to case.
std::wstring HeaderBlock(const HTTPHeaders& headers, const std::string& method, const std::string& body)
{
    std::vector<std::pair<std::string, std::string>> lines;
    const auto set = [&lines](const std::string& name, const std::string& value) {
        for (auto& line : lines) {
            if (::_stricmp(line.first.c_str(), name.c_str()) == 0) {
                line = {name, value};
                return;
            }
        }
        lines.emplace_back(name, value);
    };
    for (const auto& [name, value] : headers) {
        set(name, value);
    }
    if (method == "POST" && !body.empty() && !headers.contains("Content-Type")) {
        set("Content-Type", "application/json");
    }
    std::wstring block;
    for (const auto& [name, value] : lines) {
        // A line break inside a name or value would start a header of the caller's making.
        if (name.find_first_of("\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos) {
            continue;
        }
        block += Wide(name + ": " + value + "\r\n");
    }
    return block;
}

std::string Failed(const char* call) { return std::string(call) + " failed: " + std::to_string(::GetLastError()); }

} // namespace

HTTPResponse DoRequest(const std::string& method, const std::string& url, const std::string& body,
                       const HTTPHeaders& headers, const HTTPRequestOptions& options)
{
    HTTPResponse response;
    const ParsedURL parsed = HTTPClient::ParseURL(url);
    if (!options.extraCaFile.empty()) {
        // WinHTTP trusts the system's store only; adding an authority for one request is not offered, and
        // lowering the check in its place is not an option.
        response.error = "WinHttpOpenRequest failed";
        ORVEK_LOG_WARN(NET, "HTTPClient: an extra certificate authority is not supported on Windows");
        return response;
    }
    InternetHandle session;
    session.handle =
        ::WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (session.handle == nullptr) {
        response.error = "WinHttpOpen failed";
        return response;
    }
    if (parsed.host.empty()) {
        // Nothing to resolve: fails as an unreachable host does, before anything is sent.
        response.error = "WinHttpSendRequest failed: " + std::to_string(ERROR_WINHTTP_NAME_NOT_RESOLVED);
        return response;
    }
    const int stallMs = static_cast<int>(options.stallSeconds * 1000);
    ::WinHttpSetTimeouts(session.handle, static_cast<int>(options.connectTimeoutMs),
                         static_cast<int>(options.connectTimeoutMs), stallMs, stallMs);

    InternetHandle connection;
    connection.handle = ::WinHttpConnect(session.handle, Wide(parsed.host).c_str(), parsed.port, 0);
    if (connection.handle == nullptr) {
        response.error = "WinHttpConnect failed";
        return response;
    }
    InternetHandle request;
    request.handle =
        ::WinHttpOpenRequest(connection.handle, Wide(method).c_str(), Wide(parsed.path).c_str(), nullptr,
                             WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, parsed.secure ? WINHTTP_FLAG_SECURE : 0);
    if (request.handle == nullptr) {
        response.error = "WinHttpOpenRequest failed";
        return response;
    }
    // A secure request never continues in plain text (the certificate checks are WinHTTP's defaults, never lowered).
    // The wait for the response's headers has a limit of its own (90 s by default), apart from the receive one.
    DWORD headersMs = static_cast<DWORD>(stallMs);
    ::WinHttpSetOption(request.handle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headersMs, sizeof(headersMs));
    DWORD redirects = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
    ::WinHttpSetOption(request.handle, WINHTTP_OPTION_REDIRECT_POLICY, &redirects, sizeof(redirects));

    const std::wstring block = HeaderBlock(headers, method, body);
    if (body.size() > 0xFFFFFFFFu) {
        response.error = "WinHttpSendRequest failed: " + std::to_string(ERROR_INVALID_PARAMETER);
        return response;
    }
    const auto bodySize = static_cast<DWORD>(body.size());
    if (!::WinHttpSendRequest(request.handle, block.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : block.c_str(),
                              block.empty() ? 0 : static_cast<DWORD>(-1L),
                              body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(body.data()), bodySize,
                              bodySize, 0)) {
        response.error = Failed("WinHttpSendRequest");
        return response;
    }
    if (!::WinHttpReceiveResponse(request.handle, nullptr)) {
        response.error = Failed("WinHttpReceiveResponse");
        return response;
    }
    DWORD status = 0;
    DWORD statusSize = sizeof(status);
    if (::WinHttpQueryHeaders(request.handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                              WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize, WINHTTP_NO_HEADER_INDEX)) {
        response.statusCode = static_cast<int32_t>(status);
    }
    bool truncated = false;
    for (;;) {
        DWORD available = 0;
        if (!::WinHttpQueryDataAvailable(request.handle, &available)) {
            response.error = Failed("WinHttpReceiveResponse");
            response.body.clear();
            return response;
        }
        if (available == 0) {
            break;
        }
        const std::size_t start = response.body.size();
        response.body.resize(start + available);
        DWORD read = 0;
        if (!::WinHttpReadData(request.handle, response.body.data() + start, available, &read)) {
            response.error = Failed("WinHttpReceiveResponse");
            response.body.clear();
            return response;
        }
        response.body.resize(start + read);
        if (response.body.size() > kMaxBodyBytes) {
            truncated = true; // keeps the chunk that crossed the cap, as on the other systems
            break;
        }
    }
    response.success = response.statusCode >= 200 && response.statusCode <= 299;
    if (truncated) {
        ORVEK_LOG_WARN(NET, "HTTP response exceeds 16MB limit, truncating");
        response.success = false;
        response.error = "Response truncated at 16MB limit";
        ORVEK_LOG_WARN(NET, "HTTP response truncated at 16MB, marking as unsuccessful");
    }
    return response;
}

} // namespace Orvek::Networking
