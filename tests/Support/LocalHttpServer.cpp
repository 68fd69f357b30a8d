/*
 * Carries one HTTP request and its answer per connection, over whatever read and write callbacks
 * it is handed. Exchange collects bytes until a blank line ends the head, has ParseHead split it,
 * reads the body up to the declared length, logs the request and sends what was registered for its
 * path. The answer table and the request log are shared with the test's threads under m_Mutex,
 * while m_Stop cuts a stalled answer short.
 */
#include "Support/LocalHttpServer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>

// The HTTP side of the local test server, alike on every system; each system's half accepts the connections and
// carries the bytes (in TLS or not).
namespace Orvek::Testing {

namespace {

constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
constexpr std::size_t kMaxBodyBytes = 64 * 1024 * 1024;

// Taking both end iterators makes texts of different length unequal without reading past the
// shorter one.
bool SameLetters(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // The casts matter because tolower is undefined for negative values, which a plain char
        // above 127 may be.
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

/// Parses the request line and header lines; false for anything malformed.
bool ParseHead(const std::string& head, HttpRequestSeen& request, std::size_t& contentLength)
{
    std::size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const std::size_t space = requestLine.find(' ');
    // When no first space exists, space + 1 wraps to 0 and this search is harmless; both results
    // are checked together below.
    const std::size_t space2 = requestLine.find(' ', space + 1);
    if (space == std::string::npos || space2 == std::string::npos) {
        return false;
    }
    request.method = requestLine.substr(0, space);
    // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, so this takes 6 characters from 4:
    // "/a?x=1", query included.
    request.path = requestLine.substr(space + 1, space2 - space - 1);
    contentLength = 0;
    // The head ends with its last line's CRLF, so the loop stops once nothing follows the line end
    // just found.
    while (lineEnd != std::string::npos && lineEnd + 2 < head.size()) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::string value = line.substr(colon + 1);
        // A value of spaces only gives npos here, which erases it all and leaves an empty value.
        value.erase(0, value.find_first_not_of(' '));
        request.headers.emplace_back(line.substr(0, colon), value);
        if (SameLetters(request.headers.back().first, "Content-Length")) {
            contentLength = std::strtoull(value.c_str(), nullptr, 10);
        }
    }
    return contentLength <= kMaxBodyBytes;
}

const char* Reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

} // namespace

bool HttpRequestSeen::HasHeader(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (SameLetters(key, name)) {
            return true;
        }
    }
    return false;
}

std::string HttpRequestSeen::Header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (SameLetters(key, name)) {
            return value;
        }
    }
    return {};
}

void LocalHttpServer::Answer(const std::string& path, CannedAnswer answer)
{
    // The lambda keeps its own copy and returns a fresh one each time, so the same answer serves
    // repeated requests.
    Answer(path, [answer = std::move(answer)](const HttpRequestSeen&) { return answer; });
}

void LocalHttpServer::Answer(const std::string& path, std::function<CannedAnswer(const HttpRequestSeen&)> answer)
{
    std::lock_guard lock(m_Mutex);
    // Registering a path again replaces its earlier answer.
    m_Answers[path] = std::move(answer);
}

std::vector<HttpRequestSeen> LocalHttpServer::Requests() const
{
    std::lock_guard lock(m_Mutex);
    return m_Requests;
}

void LocalHttpServer::Exchange(const std::function<long(char*, std::size_t)>& read,
                               const std::function<bool(std::string_view)>& write)
{
    std::string data;
    char buffer[16384];
    std::size_t headEnd = std::string::npos;
    // The search covers all data again after each read, so a separator split between two reads is
    // still found. The size is checked before reading, so data can pass the limit by up to one
    // buffer.
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos && data.size() < kMaxHeaderBytes) {
        const long got = read(buffer, sizeof(buffer));
        if (got <= 0) {
            break;
        }
        data.append(buffer, static_cast<std::size_t>(got));
    }
    HttpRequestSeen request;
    std::size_t contentLength = 0;
    // Adding 2 keeps the CRLF of the last header line and drops the blank line.
    bool complete = headEnd != std::string::npos && ParseHead(data.substr(0, headEnd + 2), request, contentLength);
    if (complete) {
        // The reads may have run past the head, so the body starts with what is already here.
        request.body = data.substr(headEnd + 4);
        while (request.body.size() < contentLength) {
            const long got = read(buffer, sizeof(buffer));
            if (got <= 0) {
                complete = false;
                break;
            }
            request.body.append(buffer, static_cast<std::size_t>(got));
        }
        // Drops bytes received beyond Content-Length.
        request.body.resize(std::min(request.body.size(), contentLength));
    }
    if (complete) {
        std::function<CannedAnswer(const HttpRequestSeen&)> answerFor;
        {
            // The request is logged before it is answered, so a client holding its answer finds it
            // in Requests(). The callback is copied out and run after the lock is released, so it
            // may itself call Answer or Requests without deadlock.
            std::lock_guard lock(m_Mutex);
            m_Requests.push_back(request);
            const auto found = m_Answers.find(request.path);
            if (found != m_Answers.end()) {
                answerFor = found->second;
            }
        }
        CannedAnswer answer = answerFor ? answerFor(request) : CannedAnswer{404, "not found", {}, 0.0};
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(answer.stallSeconds);
        while (!m_Stop && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!m_Stop) {
            std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " + Reason(answer.status) +
                               "\r\nContent-Length: " + std::to_string(answer.body.size()) +
                               "\r\nConnection: close\r\n";
            for (const auto& [name, value] : answer.headers) {
                head += name + ": " + value + "\r\n";
            }
            head += "\r\n";
            if (write(head)) {
                write(answer.body);
            }
        }
    }
}

} // namespace Orvek::Testing
