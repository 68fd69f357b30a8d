/*
 * Runs the server on POSIX sockets, with OpenSSL for the encrypted transports. Start creates a
 * throwaway authority and a server certificate signed by it, writes the authority's certificate
 * where a client can load it, binds a loopback port and launches the serving thread. That thread
 * takes connections one after another, does the TLS handshake where needed and passes a Channel's
 * read and write to Exchange. Stop ends the thread before the listener is closed, and the
 * destructor then removes the folder.
 */
#include "Support/LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace Orvek::Testing {

namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using CertPtr = std::unique_ptr<X509, CertDeleter>;

// Builds one extension from OpenSSL's text syntax and appends it to cert. The context names issuer
// and subject because values such as "hash" and "keyid" are computed from those certificates.
bool AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr) {
        return false;
    }
    const bool added = X509_add_ext(cert, extension, -1) == 1;
    // X509_add_ext stores a copy, so this one is freed whether or not adding worked.
    X509_EXTENSION_free(extension);
    return added;
}

/// A certificate for key named commonName, signed by issuerKey (itself when issuer is null), valid for a day.
CertPtr MakeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial,
                        const std::vector<std::pair<int, const char*>>& extensions)
{
    CertPtr cert(X509_new());
    // Versions count from zero, so 2 means X.509 v3, which extensions require.
    if (!cert || X509_set_version(cert.get(), 2) != 1) {
        return nullptr;
    }
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Starting an hour back puts a check made right away well inside the period, which spans 25
    // hours in total.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    // The key has to be in place before the extensions are added, as the "hash" identifier is
    // computed from it.
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(cert.get(), issuer != nullptr ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer != nullptr ? issuer : cert.get();
    for (const auto& [nid, value] : extensions) {
        if (!AddExtension(cert.get(), signer, nid, value)) {
            return nullptr;
        }
    }
    // Signing comes last because the signature covers every field set above. The issuerKey must
    // belong to issuer, or the chain will not verify.
    if (X509_sign(cert.get(), issuerKey, EVP_sha256()) == 0) {
        return nullptr;
    }
    return cert;
}

/// Reads or writes over the plain socket or its TLS session.
struct Channel {
    // Channel owns neither handle; HandleConnection frees the session and Serve closes the socket.
    // A null ssl selects the plain socket.
    int socket;
    SSL* ssl;

    long Read(char* buffer, std::size_t size) const
    {
        if (ssl != nullptr) {
            const int read = SSL_read(ssl, buffer, static_cast<int>(size));
            // End of stream, timeout and error all become -1, which Exchange takes as the end of
            // input.
            return read > 0 ? read : -1;
        }
        const ssize_t read = ::recv(socket, buffer, size, 0);
        return read > 0 ? static_cast<long>(read) : -1;
    }
    bool WriteAll(std::string_view data) const
    {
        while (!data.empty()) {
            long written = 0;
            if (ssl != nullptr) {
                // SSL_write takes an int length, so each call is capped at 1 MiB; a 3 MiB body
                // needs at least three rounds.
                const int chunk = static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20));
                written = SSL_write(ssl, data.data(), chunk);
            } else {
                written = static_cast<long>(::send(socket, data.data(), data.size(), MSG_NOSIGNAL));
            }
            if (written <= 0) {
                return false;
            }
            // A call may accept only part of the data, so the loop goes on with the rest.
            data.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }
};

} // namespace

// The context holds its own references to the server's key and certificate, so the order in which
// these are released does not matter.
struct LocalHttpServer::Tls {
    KeyPtr caKey;
    CertPtr caCert;
    KeyPtr serverKey;
    CertPtr serverCert;
    SSL_CTX* context = nullptr;
    ~Tls()
    {
        if (context != nullptr) {
            SSL_CTX_free(context);
        }
    }
};

LocalHttpServer::LocalHttpServer(Transport transport) : m_Transport(transport) {}

const char* LocalHttpServer::UnavailableReason() { return nullptr; }

LocalHttpServer::~LocalHttpServer()
{
    // The thread has to be finished before the rest is torn down. Removal uses the error_code
    // overload so that a failure does not throw out of the destructor.
    Stop();
    if (!m_Folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }
}

// Call once per object: m_Stop stays true after Stop, so a thread started later would leave its
// loop at once. After a failure, the destructor releases whatever was already made.
bool LocalHttpServer::Start()
{
    // A client that hangs up mid-answer must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    if (m_Transport != Transport::Plain) {
        m_Tls = std::make_unique<Tls>();
        m_Tls->caKey.reset(EVP_EC_gen("P-256"));
        m_Tls->serverKey.reset(EVP_EC_gen("P-256"));
        if (!m_Tls->caKey || !m_Tls->serverKey) {
            std::fprintf(stderr, "LocalHttpServer: key generation failed\n");
            return false;
        }
        // A null issuer together with the authority's own key makes this certificate self-signed.
        m_Tls->caCert = MakeCertificate(m_Tls->caKey.get(), "Orvek Test Authority", nullptr, m_Tls->caKey.get(), 1,
                                        {{NID_basic_constraints, "critical,CA:TRUE"},
                                         {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                         {NID_subject_key_identifier, "hash"}});
        if (!m_Tls->caCert) {
            std::fprintf(stderr, "LocalHttpServer: authority certificate failed\n");
            return false;
        }
        // The alternative names cover both the address that Url returns and "localhost". Serial 2
        // keeps it distinct from the authority's 1, since an issuer's serials must be unique.
        m_Tls->serverCert =
            MakeCertificate(m_Tls->serverKey.get(), "127.0.0.1", m_Tls->caCert.get(), m_Tls->caKey.get(), 2,
                            {{NID_basic_constraints, "critical,CA:FALSE"},
                             {NID_key_usage, "critical,digitalSignature"},
                             {NID_ext_key_usage, "serverAuth"},
                             {NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                             {NID_authority_key_identifier, "keyid"}});
        if (!m_Tls->serverCert) {
            std::fprintf(stderr, "LocalHttpServer: server certificate failed\n");
            return false;
        }
        // This must be a writable array, because mkdtemp replaces the X characters in place.
        char folderTemplate[] = "/tmp/orvek-https-XXXXXX";
        if (::mkdtemp(folderTemplate) == nullptr) {
            return false;
        }
        m_Folder = folderTemplate;
        m_CaFile = m_Folder + "/authority.pem";
        FILE* file = std::fopen(m_CaFile.c_str(), "wb");
        // Only the authority's certificate reaches the disk; both private keys stay in memory.
        if (file == nullptr || PEM_write_X509(file, m_Tls->caCert.get()) != 1) {
            if (file != nullptr) {
                std::fclose(file);
            }
            return false;
        }
        std::fclose(file);
        m_Tls->context = SSL_CTX_new(TLS_server_method());
        if (m_Tls->context == nullptr || SSL_CTX_use_certificate(m_Tls->context, m_Tls->serverCert.get()) != 1 ||
            SSL_CTX_use_PrivateKey(m_Tls->context, m_Tls->serverKey.get()) != 1) {
            std::fprintf(stderr, "LocalHttpServer: TLS context failed\n");
            return false;
        }
    }

    m_Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_Listener < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one, and getsockname below reads the choice back into
    // address.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(m_Listener, 64) != 0 ||
        ::getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("LocalHttpServer: bind");
        ::close(m_Listener);
        m_Listener = -1;
        return false;
    }
    m_Port = ntohs(address.sin_port);
    // Started last, since the thread reads m_Listener and m_Tls without a lock. The socket is
    // already listening, so a client may connect as soon as Start returns.
    m_Thread = std::thread([this] { Serve(); });
    return true;
}

// Joining before closing keeps the descriptor valid while Serve polls it. A second call does
// nothing more, as the thread is no longer joinable and the listener is -1.
void LocalHttpServer::Stop()
{
    m_Stop = true;
    if (m_Thread.joinable()) {
        m_Thread.join();
    }
    if (m_Listener >= 0) {
        ::close(m_Listener);
        m_Listener = -1;
    }
}

// Meaningful only after Start succeeded, as the port is 0 until then. The path is appended as it
// is, so it needs its leading slash.
std::string LocalHttpServer::Url(std::string_view path) const
{
    return std::string(m_Transport != Transport::Plain ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_Port) +
           std::string(path);
}

void LocalHttpServer::Serve()
{
    while (!m_Stop) {
        pollfd waiting{m_Listener, POLLIN, 0};
        // The 20 ms limit lets the loop notice m_Stop even when nobody connects.
        if (::poll(&waiting, 1, 20) <= 0) {
            continue;
        }
        const int socket = ::accept4(m_Listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            continue;
        }
        // Counted before the handshake, so a client that rejects the certificate shows up here but
        // not in Requests().
        ++m_Connections;
        // A silent or vanished client must not hold the server for ever.
        timeval limit{5, 0};
        ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
        HandleConnection(socket);
        ::close(socket);
    }
}

void LocalHttpServer::HandleConnection(int socket)
{
    SSL* ssl = nullptr;
    if (m_Tls) {
        ssl = SSL_new(m_Tls->context);
        if (ssl == nullptr || SSL_set_fd(ssl, socket) != 1 || SSL_accept(ssl) != 1) {
            // The client refused the certificate or spoke no TLS: no request arrived.
            ERR_clear_error();
            // Accepts null, so this also covers a failed SSL_new. The socket stays open for Serve
            // to close.
            SSL_free(ssl);
            return;
        }
    }
    const Channel channel{socket, ssl};
    Exchange([&channel](char* buffer, std::size_t size) { return channel.Read(buffer, size); },
             [&channel](std::string_view data) { return channel.WriteAll(data); });
    if (ssl != nullptr) {
        // Sends the closing alert without waiting for the client's, so the client can tell a
        // finished answer from a cut one.
        SSL_shutdown(ssl);
        SSL_free(ssl);
        // OpenSSL's error queue belongs to the thread, so leftovers would otherwise carry over to
        // the next connection.
        ERR_clear_error();
    }
}

} // namespace Orvek::Testing
