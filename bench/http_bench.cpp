// The HTTP client against a local plain-text server, and the portal client's text escaping and scanning, each
// beside a floor: the bare libcurl request with the same options, and plain loops doing the same text work.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <string>

#include "Networking/HTTPClient.h"
#include "Networking/NewgroundsAPI.h"
#include "Support/LocalHttpServer.h"

namespace {

using Orvek::Networking::HTTPClient;
using Orvek::Networking::NewgroundsAPI;

// Starts the server on first use and shares it between the benchmarks. It is never deleted, so it
// stays up until the process ends, and the answer is registered before any caller can get the
// address.
Orvek::Testing::LocalHttpServer& Server()
{
    static Orvek::Testing::LocalHttpServer* sServer = [] {
        auto* server = new Orvek::Testing::LocalHttpServer(Orvek::Testing::LocalHttpServer::Transport::Plain);
        server->Start();
        server->Answer("/gateway_v3.php",
                       Orvek::Testing::CannedAnswer{200, R"({"success":true,"result":{}})", {}, 0.0});
        return server;
    }();
    return *sServer;
}

// Pads the text so the finished body has exactly the requested size: for 1024 the loop stops at
// 1020 characters and the ending adds 4. A size smaller than the fixed parts gives a longer body
// without padding.
std::string JsonBody(std::size_t bytes)
{
    std::string body =
        "{\"app_id\":\"4711:abc\",\"call\":{\"component\":\"CloudSave.setData\",\"parameters\":{\"data\":\"";
    while (body.size() + 4 < bytes) {
        body += 'x';
    }
    return body + "\"}}}";
}

void BM_HttpPost(benchmark::State& state)
{
    const std::string url = Server().Url("/gateway_v3.php");
    const std::string body = JsonBody(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto response = HTTPClient::Post(url, body);
        // A failed request ends the run with an error, so quick failures are never reported as
        // fast requests.
        if (!response.success) {
            state.SkipWithError("request failed");
            break;
        }
        benchmark::DoNotOptimize(response.body.data());
    }
}
BENCHMARK(BM_HttpPost)->Arg(1024)->Unit(benchmark::kMicrosecond);

// Called by libcurl for each piece of the answer, which may come in several and has no terminating
// zero. Returning any count other than the one received would abort the transfer.
size_t AppendTo(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

void BM_HttpPostFloor(benchmark::State& state)
{
    const std::string url = Server().Url("/gateway_v3.php");
    const std::string body = JsonBody(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // Each round creates and destroys its own handle, and open connections belong to the
        // handle, so the cost of connecting is part of every measurement.
        CURL* curl = curl_easy_init();
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
        // A header name with nothing after the colon removes that header, so libcurl does not ask
        // the server for permission and wait before sending a larger body.
        headers = curl_slist_append(headers, "Expect:");
        std::string received;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "OrvekEngine/1.0");
        // The setter takes variable arguments and cannot convert them, so numbers must be passed
        // as long, hence the L suffixes and the cast below.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
        // Gives up after 10 seconds below one byte per second, on top of the 10 second limit for
        // connecting and 40 seconds for the whole request.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 10L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 40000L);
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        // libcurl keeps only the pointer, so the body must outlive the request. The explicit size
        // saves it from measuring the text.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendTo);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, static_cast<void*>(&received));
        const CURLcode result = curl_easy_perform(curl);
        // The header list is not copied by libcurl, so it can be freed only once the request is
        // over. Cleaning up before checking the result covers the failing path too.
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        if (result != CURLE_OK) {
            state.SkipWithError("request failed");
            break;
        }
        benchmark::DoNotOptimize(received.data());
    }
}
BENCHMARK(BM_HttpPostFloor)->Arg(1024)->Unit(benchmark::kMicrosecond);

/// Save text dense with what needs escaping.
std::string SaveText(std::size_t bytes)
{
    // Of the 40 characters here, 7 need escaping: two quotes, two backslashes, two newlines and a
    // tab. Each becomes two, so a repeat grows to 47. The final cut to size may fall in the middle
    // of a line.
    const std::string pattern = "name=\"Ada\"\npath=C:\\saves\\slot1\tcoins=17\n";
    std::string text;
    text.reserve(bytes);
    while (text.size() < bytes) {
        text += pattern;
    }
    text.resize(bytes);
    return text;
}

void BM_EscapeJson(benchmark::State& state)
{
    const std::string text = SaveText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string escaped = NewgroundsAPI::EscapeJson(text);
        benchmark::DoNotOptimize(escaped.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_EscapeJson)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

void BM_EscapeJsonFloor(benchmark::State& state)
{
    const std::string text = SaveText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string escaped;
        // Twice the input covers every two-character escape. A six-character code could outgrow
        // it, but this text contains none.
        escaped.reserve(text.size() * 2);
        for (const char c : text) {
            switch (c) {
            case '\t': escaped += "\\t"; break;
            case '\n': escaped += "\\n"; break;
            case '\r': escaped += "\\r"; break;
            case '"': escaped += "\\\""; break;
            case '\\': escaped += "\\\\"; break;
            default:
                // Without the cast, bytes above 127 would be negative where char is signed and
                // would wrongly count as control characters.
                if (static_cast<unsigned char>(c) < 0x20) {
                    char code[8];
                    std::snprintf(code, sizeof(code), "\\u%04x", static_cast<unsigned char>(c));
                    escaped += code;
                } else {
                    escaped += c;
                }
            }
        }
        benchmark::DoNotOptimize(escaped.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_EscapeJsonFloor)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// The key "data" appears twice, first holding an object and then the escaped save text, so a
// search for the string has to get past the first.
std::string SlotResponse(std::size_t bytes)
{
    return "{\"success\":true,\"result\":{\"data\":{\"slot\":{\"id\":1,\"data\":\"" +
           NewgroundsAPI::EscapeJson(SaveText(bytes)) + "\"}}}}";
}

void BM_ExtractString(benchmark::State& state)
{
    const std::string response = SlotResponse(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string value = NewgroundsAPI::ExtractString(response, "data");
        benchmark::DoNotOptimize(value.data());
    }
    // Throughput counts the decoded save text, not the longer escaped response; the floor does the
    // same.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ExtractString)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

void BM_ExtractStringFloor(benchmark::State& state)
{
    const std::string response = SlotResponse(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // Including the opening quote of the value in the search passes over the outer "data",
        // which is followed by a brace. The 8 is the length of the searched text, so i lands on
        // the first character of the value.
        std::size_t i = response.find("\"data\":\"") + 8;
        std::string value;
        value.reserve(response.size());
        while (i < response.size() && response[i] != '"') {
            if (response[i] == '\\' && i + 1 < response.size()) {
                const char e = response[++i];
                value += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
            } else {
                value += response[i];
            }
            ++i;
        }
        benchmark::DoNotOptimize(value.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ExtractStringFloor)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
