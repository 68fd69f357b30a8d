/*
 * Splits request URLs, wraps POST and converts UTF-8 to UTF-16, the parts of the HTTP client that
 * need no system calls. A POST goes straight to DoRequest, which takes its URL apart with ParseURL
 * before connecting. Nothing here keeps state between calls, and bad input yields a default port
 * or a replacement character instead of an error.
 */
#include "Networking/HTTPClient.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "Logging/Logger.h"

namespace Orvek::Networking {

namespace {

/// The text after a URL's ":" read as a port, as the standard string-to-int conversion reads it: leading white
/// space and a sign allowed, stopping at the first non-digit. False without digits or outside 32 bits.
bool ReadPortNumber(const std::string& text, long long& number)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an ERANGE left by an earlier call
    // would reject a good number.
    errno = 0;
    number = std::strtoll(begin, &end, 10);
    // An end still at begin means no digits were read, as with an empty text; "80ab" passes as 80.
    return end != begin && errno != ERANGE && number >= std::numeric_limits<int32_t>::min() &&
           number <= std::numeric_limits<int32_t>::max();
}

} // namespace

ParsedURL HTTPClient::ParseURL(const std::string& url)
{
    ParsedURL parsed;
    std::string rest = url;
    if (rest.starts_with("https://")) {
        rest.erase(0, 8);
    } else if (rest.starts_with("http://")) {
        parsed.secure = false;
        parsed.port = 80;
        rest.erase(0, 7);
    }
    // The scheme must be gone by now, or its own slashes would end the host.
    // "localhost:8080/a?b=1" gives host "localhost:8080" and path "/a?b=1".
    const std::size_t slash = rest.find('/');
    if (slash != std::string::npos) {
        parsed.host = rest.substr(0, slash);
        parsed.path = rest.substr(slash);
    } else {
        parsed.host = rest;
        parsed.path.assign(1, '/');
    }
    const std::size_t colon = parsed.host.find(':');
    if (colon != std::string::npos) {
        const std::string portText = parsed.host.substr(colon + 1);
        long long number = 0;
        if (!ReadPortNumber(portText, number)) {
            ORVEK_LOG_WARN(NET, "HTTPClient: Invalid port '%s' in URL, defaulting to %u", portText.c_str(),
                           static_cast<unsigned>(parsed.port));
        } else if (number < 1 || number > 65535) {
            ORVEK_LOG_WARN(NET, "HTTPClient: Port %d out of range in URL, defaulting to %u", static_cast<int>(number),
                           static_cast<unsigned>(parsed.port));
        } else {
            parsed.port = static_cast<uint16_t>(number);
        }
        // Cuts the port text off even when it was rejected, so "localhost:99999" still leaves
        // "localhost".
        parsed.host.resize(colon);
    }
    return parsed;
}

HTTPResponse HTTPClient::Post(const std::string& url, const std::string& body, const HTTPHeaders& headers,
                              const HTTPRequestOptions& options)
{
    return DoRequest("POST", url, body, headers, options);
}

std::u16string Utf8ToWide(std::string_view text)
{
    std::u16string wide;
    // Enough for any input, since no sequence yields more units than it has bytes.
    wide.reserve(text.size());
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = byteAt(i);
        if (lead < 0x80) {
            wide.push_back(lead);
            ++i;
            continue;
        }
        // The length of the sequence and the range its second byte must lie in (no overlong forms, no
        // surrogates, nothing above U+10FFFF).
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // Stray continuation bytes, 0xC0, 0xC1 and anything above 0xF4 match no branch and leave
        // length 0.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        // A malformed sequence becomes one U+FFFD for its longest valid start.
        std::size_t valid = 1;
        // Keeps the lead's payload bits; each later byte adds six. E2 82 AC goes 0x2, 0x82,
        // 0x20AC.
        char32_t point = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        while (length != 0 && valid < length && i + valid < text.size()) {
            const unsigned char next = byteAt(i + valid);
            const unsigned char lower = valid == 1 ? low : 0x80;
            const unsigned char upper = valid == 1 ? high : 0xBF;
            if (next < lower || next > upper) {
                break;
            }
            point = (point << 6) | (next & 0x3F);
            ++valid;
        }
        if (length == 0 || valid < length) {
            wide.push_back(u'\uFFFD');
            // The byte that broke the sequence is not consumed but read again as a lead: E2 82 41
            // gives U+FFFD, then "A".
            i += valid;
            continue;
        }
        if (point >= 0x10000) {
            // Splits the remaining 20 bits into a surrogate pair: U+1F600 leaves 0xF600, giving
            // D83D DE00.
            point -= 0x10000;
            wide.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
            wide.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
        } else {
            wide.push_back(static_cast<char16_t>(point));
        }
        i += length;
    }
    return wide;
}

} // namespace Orvek::Networking
