#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Orvek::Networking {

/// The parts of a request URL. A parse always leaves a path that begins with "/".
struct ParsedURL {
    std::string host;
    std::string path;
    uint16_t port = 443;
    bool secure = true; ///< TLS ("https://" or no scheme)
};

/// What one request gave back.
struct HTTPResponse {
    bool success = false;                                 ///< a complete body with a status from 200 to 299
    int32_t statusCode = 0;                               ///< 0 when no status arrived
    std::string body;                                     ///< the raw bytes, NULs included
    std::unordered_map<std::string, std::string> headers; ///< left empty by this client
    std::string error;                                    ///< empty, or why the request failed
};

/// Request header lines, sent in the map's order.
using HTTPHeaders = std::map<std::string, std::string>;

/// Limits and trust of one request. The defaults are the client's own; tests shorten the time-outs and add the
/// authority of their local server. Nothing here can switch a certificate check off.
struct HTTPRequestOptions {
    long connectTimeoutMs = 10000; ///< name resolution and connect
    long stallSeconds = 10;        ///< a send or receive that moves no byte for this long fails
    long totalTimeoutMs = 40000;   ///< the whole request
    std::string extraCaFile;       ///< a PEM file of one more authority to trust; empty for the system's only
};

/// A small synchronous HTTP(S) client: each request makes its own connection, runs to its end on the calling
/// thread and keeps nothing afterwards. Bodies are capped at 16 MiB.
class HTTPClient {
public:
    /// Splits a URL into host, port, path and scheme. Never fails: a malformed port keeps the scheme's default
    /// with a warning.
    static ParsedURL ParseURL(const std::string& url);

    /// POSTs body to url with the given header lines; a non-empty body without a "Content-Type" header is sent
    /// as "application/json".
    static HTTPResponse Post(const std::string& url, const std::string& body, const HTTPHeaders& headers = {},
                             const HTTPRequestOptions& options = {});
};

/// Runs one request with the given method; see HTTPClient::Post.
HTTPResponse DoRequest(const std::string& method, const std::string& url, const std::string& body,
                       const HTTPHeaders& headers, const HTTPRequestOptions& options = {});

/// UTF-8 to UTF-16, each malformed sequence becoming U+FFFD, for the platforms whose calls take wide text.
std::u16string Utf8ToWide(std::string_view text);

} // namespace Orvek::Networking
