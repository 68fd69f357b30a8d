#include "Support/LocalHttpServer.h"

#include <cstdio>

// The server makes its certificates and speaks TLS through OpenSSL, which the Windows build does not have; the
// tests that need it skip there, and WinHTTP trusts only the system's store anyway.
namespace Orvek::Testing {

struct LocalHttpServer::Tls {};

bool HttpRequestSeen::HasHeader(std::string_view) const { return false; }

std::string HttpRequestSeen::Header(std::string_view) const { return {}; }

LocalHttpServer::LocalHttpServer(Transport transport) : m_Transport(transport) {}

LocalHttpServer::~LocalHttpServer() = default;

const char* LocalHttpServer::UnavailableReason()
{
    return "the local HTTPS test server needs OpenSSL, which the Windows build does not have";
}

bool LocalHttpServer::Start()
{
    std::fprintf(stderr, "LocalHttpServer: %s\n", UnavailableReason());
    return false;
}

void LocalHttpServer::Stop() {}

std::string LocalHttpServer::Url(std::string_view path) const { return "https://127.0.0.1:0" + std::string(path); }

void LocalHttpServer::Answer(const std::string&, CannedAnswer) {}

void LocalHttpServer::Answer(const std::string&, std::function<CannedAnswer(const HttpRequestSeen&)>) {}

std::vector<HttpRequestSeen> LocalHttpServer::Requests() const { return {}; }

} // namespace Orvek::Testing
