#include "Networking/HTTPClient.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <mutex>
#include <strings.h>
#include <utility>
#include <vector>

#include "Logging/Logger.h"

namespace Orvek::Networking {

namespace {

constexpr std::size_t kMaxBodyBytes = 16u * 1024u * 1024u;
constexpr const char* kUserAgent = "OrvekEngine/1.0";

struct BodySink {
    std::string& body;
    bool truncated = false;
};

size_t AppendChunk(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<BodySink*>(user);
    const size_t bytes = size * count;
    sink->body.append(data, bytes);
    if (sink->body.size() > kMaxBodyBytes) {
        // Keeps the chunk that crossed the cap; a short count makes curl end the transfer.
        sink->truncated = true;
        return 0;
    }
    return bytes;
}

void StartCurlOnce()
{
    static std::once_flag sStarted;
    std::call_once(sStarted, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

/// Header lines in the order given, a later line replacing an earlier one of the same name (names compare
/// without regard to case, as HTTP does).
class HeaderLines {
public:
    void Set(const std::string& name, const std::string& value)
    {
        for (auto& line : m_Lines) {
            if (strcasecmp(line.first.c_str(), name.c_str()) == 0) {
                line = {name, value};
                return;
            }
        }
        m_Lines.emplace_back(name, value);
    }
    bool Has(const char* name) const
    {
        for (const auto& line : m_Lines) {
            if (strcasecmp(line.first.c_str(), name) == 0) {
                return true;
            }
        }
        return false;
    }
    /// Keeps curl from adding a header of its own under name.
    void Suppress(const std::string& name) { m_Suppressed.push_back(name); }
    /// The list curl sends, or false when it cannot be made. An empty value is written "Name;", curl's form for
    /// a header sent without one; a suppressed name is written "Name:".
    bool Build(std::unique_ptr<curl_slist, ListDeleter>& list) const
    {
        auto append = [&list](const std::string& text) {
            curl_slist* grown = curl_slist_append(list.get(), text.c_str());
            if (grown == nullptr) {
                return false;
            }
            (void)list.release(); // grown is the same list, or its first node
            list.reset(grown);
            return true;
        };
        for (const auto& [name, value] : m_Lines) {
            if (!append(value.empty() ? name + ";" : name + ": " + value)) {
                return false;
            }
        }
        for (const std::string& name : m_Suppressed) {
            if (!append(name + ":")) {
                return false;
            }
        }
        return true;
    }

private:
    std::vector<std::pair<std::string, std::string>> m_Lines;
    std::vector<std::string> m_Suppressed;
};

/// Failures where curl refused the request itself rather than the network failing it.
bool IsRefusedRequest(CURLcode code)
{
    return code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_NOT_BUILT_IN ||
           code == CURLE_BAD_FUNCTION_ARGUMENT || code == CURLE_UNKNOWN_OPTION || code == CURLE_OUT_OF_MEMORY;
}

/// Every option of one request; false when curl refuses one.
bool Configure(CURL* curl, const std::string& method, const std::string& fullUrl, bool secure, const std::string& body,
               curl_slist* headers, BodySink& sink, const HTTPRequestOptions& options)
{
    bool ok = true;
    auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(curl, option, value) == CURLE_OK; };
    set(CURLOPT_URL, fullUrl.c_str());
    set(CURLOPT_USERAGENT, kUserAgent);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    // Certificate and name checks are set on every request, so neither a build default nor the environment can
    // lower them; an extra authority only adds trust.
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    set(CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    if (!options.extraCaFile.empty()) {
        set(CURLOPT_CAINFO, options.extraCaFile.c_str());
    }
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, 10L);
    // A secure request never continues in plain text.
    set(CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    set(CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, options.stallSeconds);
    set(CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
    if (method == "POST") {
        set(CURLOPT_POST, 1L);
    } else {
        set(CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (method == "POST" || !body.empty()) {
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        set(CURLOPT_POSTFIELDS, body.data());
    }
    set(CURLOPT_HTTPHEADER, headers);
    set(CURLOPT_WRITEFUNCTION, &AppendChunk);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&sink));
    return ok;
}

} // namespace

HTTPResponse DoRequest(const std::string& method, const std::string& url, const std::string& body,
                       const HTTPHeaders& headers, const HTTPRequestOptions& options)
{
    HTTPResponse response;
    const ParsedURL parsed = HTTPClient::ParseURL(url);
    StartCurlOnce();
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) {
        response.error = "WinHttpOpen failed";
        return response;
    }
    if (parsed.host.empty()) {
        // Nothing to resolve: fails as an unreachable host does, before anything is sent.
        response.error = "WinHttpSendRequest failed: " + std::to_string(static_cast<int>(CURLE_COULDNT_RESOLVE_HOST));
        return response;
    }

    HeaderLines lines;
    for (const auto& [name, value] : headers) {
        lines.Set(name, value);
    }
    const bool callerNamedContentType = headers.contains("Content-Type");
    if (method == "POST" && !body.empty() && !callerNamedContentType) {
        lines.Set("Content-Type", "application/json");
    }
    // curl would add a form Content-Type of its own to a POST, and an Expect line to a large one.
    for (const char* added : {"Content-Type", "Expect"}) {
        if (!lines.Has(added)) {
            lines.Suppress(added);
        }
    }
    std::unique_ptr<curl_slist, ListDeleter> list;
    if (!lines.Build(list)) {
        response.error = "WinHttpOpenRequest failed";
        return response;
    }

    const std::string fullUrl = std::string(parsed.secure ? "https://" : "http://") + parsed.host + ":" +
                                std::to_string(parsed.port) + parsed.path;
    BodySink sink{response.body};
    if (!Configure(curl.get(), method, fullUrl, parsed.secure, body, list.get(), sink, options)) {
        response.error = "WinHttpOpenRequest failed";
        return response;
    }

    const CURLcode result = curl_easy_perform(curl.get());
    if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && sink.truncated)) {
        long sentBytes = 0;
        curl_easy_getinfo(curl.get(), CURLINFO_REQUEST_SIZE, &sentBytes);
        const std::string code = std::to_string(static_cast<int>(result));
        if (sentBytes == 0 && IsRefusedRequest(result)) {
            response.error = "WinHttpOpenRequest failed";
        } else if (sentBytes == 0 || result == CURLE_SEND_ERROR) {
            response.error = "WinHttpSendRequest failed: " + code;
        } else {
            response.error = "WinHttpReceiveResponse failed: " + code;
        }
        response.body.clear();
        return response;
    }
    long status = 0;
    if (curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) {
        response.statusCode = static_cast<int32_t>(status);
    }
    response.success = response.statusCode >= 200 && response.statusCode <= 299;
    if (sink.truncated) {
        ORVEK_LOG_WARN(NET, "HTTP response exceeds 16MB limit, truncating");
        response.success = false;
        response.error = "Response truncated at 16MB limit";
        ORVEK_LOG_WARN(NET, "HTTP response truncated at 16MB, marking as unsuccessful");
    }
    return response;
}

} // namespace Orvek::Networking
