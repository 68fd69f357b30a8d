#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace Orvek::Testing {

/// One request as the server read it.
struct HttpRequestSeen {
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers; ///< in the order received
    std::string body;

    /// Whether a header of that name (any case) arrived.
    bool HasHeader(std::string_view name) const;
    /// The first such header's value; empty when there is none.
    std::string Header(std::string_view name) const;
};

/// What the server sends back for a path.
struct CannedAnswer {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; ///< extra lines such as Location
    double stallSeconds = 0.0; ///< silence after the request before answering (cut short when the server stops)
};

/// A small HTTP/1.1 server on 127.0.0.1 and a port chosen by the system, answering canned responses one
/// connection at a time on its own thread. With TLS it serves a certificate for "127.0.0.1" and "localhost"
/// signed by an authority made when it starts. On Linux CaFile() names that authority's PEM file, for the
/// client's extra authority; on Windows, whose client trusts the system's store only, the authority is in the
/// current user's root store while the server runs, and CaFile() is empty.
class LocalHttpServer {
public:
    /// TlsUntrusted: TLS under an authority the system's store never holds (on Linux no authority of the server's
    /// is ever there, so it is Tls).
    enum class Transport { Tls, Plain, TlsUntrusted };

    explicit LocalHttpServer(Transport transport = Transport::Tls);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    /// Why no server can run on this system, for the tests to skip with; null where one can.
    static const char* UnavailableReason();

    /// Makes the certificates, binds and starts serving; false (with the reason on stderr) on failure.
    bool Start();
    /// Stops serving; called by the destructor.
    void Stop();

    uint16_t Port() const { return m_Port; }
    /// "https://127.0.0.1:<port>" (or "http://...") followed by path; on Windows a TLS server's is
    /// "https://localhost:<port>", as Wine checks a certificate's DNS names only.
    std::string Url(std::string_view path) const;
    /// The PEM file of the authority behind the server's certificate; empty without TLS and on Windows.
    const std::string& CaFile() const { return m_CaFile; }

    /// The answer for requests to path (the request line's target, query included); any other path gets 404.
    void Answer(const std::string& path, CannedAnswer answer);
    void Answer(const std::string& path, std::function<CannedAnswer(const HttpRequestSeen&)> answer);

    /// Every request read so far, oldest first.
    std::vector<HttpRequestSeen> Requests() const;
    /// The number of connections accepted, whether or not a request followed.
    std::size_t Connections() const { return m_Connections.load(); }

private:
    struct Tls;
    void Serve();
    void HandleConnection(int socket);
    /// Reads one request through read, records it and writes its answer through write.
    void Exchange(const std::function<long(char*, std::size_t)>& read,
                  const std::function<bool(std::string_view)>& write);

    Transport m_Transport;
    std::unique_ptr<Tls> m_Tls;
    std::string m_Folder;
    std::string m_CaFile;
    int m_Listener = -1;
    uint16_t m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::atomic<std::size_t> m_Connections{0};
    mutable std::mutex m_Mutex;
    std::map<std::string, std::function<CannedAnswer(const HttpRequestSeen&)>> m_Answers;
    std::vector<HttpRequestSeen> m_Requests;
    std::thread m_Thread;
};

} // namespace Orvek::Testing
