#include "Support/LocalHttpServer.h"

// winsock2.h before windows.h, which would bring the old winsock.h; wincrypt.h after it, which it needs.
#include <winsock2.h>

#include <windows.h>

#include <wincrypt.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "Platform/Utf8Path.h"

// WinHTTP trusts the system's store only, so the server's authority goes into the current user's root store while
// the server runs, as an installer would add one, and comes out again when it stops. Wine's schannel has no server
// side (AcceptSecurityContext answers SEC_E_UNSUPPORTED_FUNCTION), so TLS ends in a small relay on the Linux side,
// TlsRelay.py, which Wine starts as the Unix program it is; the relay hands the plain bytes to this process's own
// server, which reads the requests and writes the answers as on Linux.
namespace Orvek::Testing {

namespace {

using WineUnixFileName = char*(CDECL*)(const wchar_t*);

WineUnixFileName UnixFileNameCall()
{
    return reinterpret_cast<WineUnixFileName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
}

/// The Unix path of a Windows path under Wine; empty elsewhere or on failure.
std::string UnixPath(const std::filesystem::path& path)
{
    const WineUnixFileName call = UnixFileNameCall();
    char* unixPath = call != nullptr ? call(path.wstring().c_str()) : nullptr;
    if (unixPath == nullptr) {
        return {};
    }
    std::string result = unixPath;
    ::HeapFree(::GetProcessHeap(), 0, unixPath);
    return result;
}

std::vector<BYTE> Encode(const char* type, const void* value)
{
    DWORD size = 0;
    if (!::CryptEncodeObjectEx(X509_ASN_ENCODING, type, value, 0, nullptr, nullptr, &size)) {
        return {};
    }
    std::vector<BYTE> encoded(size);
    if (!::CryptEncodeObjectEx(X509_ASN_ENCODING, type, value, 0, nullptr, encoded.data(), &size)) {
        return {};
    }
    encoded.resize(size);
    return encoded;
}

std::vector<BYTE> EncodeName(const wchar_t* name)
{
    DWORD size = 0;
    if (!::CertStrToNameW(X509_ASN_ENCODING, name, CERT_X500_NAME_STR, nullptr, nullptr, &size, nullptr)) {
        return {};
    }
    std::vector<BYTE> encoded(size);
    if (!::CertStrToNameW(X509_ASN_ENCODING, name, CERT_X500_NAME_STR, nullptr, encoded.data(), &size, nullptr)) {
        return {};
    }
    return encoded;
}

/// A key pair of its own, in memory only: nothing is left in the prefix's key containers.
struct KeyPair {
    HCRYPTPROV provider = 0;
    DWORD usage = 0;             ///< AT_KEYEXCHANGE or AT_SIGNATURE
    std::vector<BYTE> publicKey; ///< a CERT_PUBLIC_KEY_INFO

    KeyPair() = default;
    KeyPair(const KeyPair&) = delete;
    KeyPair& operator=(const KeyPair&) = delete;
    ~KeyPair()
    {
        if (provider != 0) {
            ::CryptReleaseContext(provider, 0);
        }
    }

    bool Generate(DWORD keyUsage)
    {
        usage = keyUsage;
        HCRYPTKEY key = 0;
        if (!::CryptAcquireContextW(&provider, nullptr, MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) ||
            !::CryptGenKey(provider, usage, (2048u << 16) | CRYPT_EXPORTABLE, &key)) {
            return false;
        }
        ::CryptDestroyKey(key);
        DWORD size = 0;
        if (!::CryptExportPublicKeyInfo(provider, usage, X509_ASN_ENCODING, nullptr, &size)) {
            return false;
        }
        publicKey.resize(size);
        return ::CryptExportPublicKeyInfo(provider, usage, X509_ASN_ENCODING,
                                          reinterpret_cast<CERT_PUBLIC_KEY_INFO*>(publicKey.data()), &size) != 0;
    }

    /// The private key as PKCS #1 DER, which Wine's encoder does not write: built from the key blob's fields.
    std::vector<BYTE> PrivateKeyDer() const
    {
        HCRYPTKEY key = 0;
        if (!::CryptGetUserKey(provider, usage, &key)) {
            return {};
        }
        DWORD size = 0;
        std::vector<BYTE> blob;
        if (::CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, nullptr, &size)) {
            blob.resize(size);
            if (!::CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, blob.data(), &size)) {
                blob.clear();
            }
        }
        ::CryptDestroyKey(key);
        if (blob.size() < sizeof(BLOBHEADER) + sizeof(RSAPUBKEY)) {
            return {};
        }
        const auto* rsa = reinterpret_cast<const RSAPUBKEY*>(blob.data() + sizeof(BLOBHEADER));
        const std::size_t whole = rsa->bitlen / 8;
        const std::size_t half = rsa->bitlen / 16;
        // The blob's order: modulus, prime1, prime2, exponent1, exponent2, coefficient, private exponent, each
        // little-endian.
        const std::size_t lengths[] = {whole, half, half, half, half, half, whole};
        if (blob.size() < sizeof(BLOBHEADER) + sizeof(RSAPUBKEY) + 2 * whole + 5 * half) {
            return {};
        }
        std::vector<std::vector<BYTE>> fields; // big-endian, in the blob's order
        std::size_t at = sizeof(BLOBHEADER) + sizeof(RSAPUBKEY);
        for (const std::size_t length : lengths) {
            fields.emplace_back(blob.rbegin() + static_cast<std::ptrdiff_t>(blob.size() - at - length),
                                blob.rbegin() + static_cast<std::ptrdiff_t>(blob.size() - at));
            at += length;
        }
        std::vector<BYTE> exponent;
        for (DWORD e = rsa->pubexp; e != 0; e >>= 8) {
            exponent.insert(exponent.begin(), static_cast<BYTE>(e & 0xFF));
        }
        // RSAPrivateKey: version, n, e, d, p, q, d mod (p-1), d mod (q-1), q^-1 mod p.
        const std::vector<BYTE> zero{0};
        const std::vector<BYTE>* order[] = {&zero,      &fields[0], &exponent,  &fields[6], &fields[1],
                                            &fields[2], &fields[3], &fields[4], &fields[5]};
        std::vector<BYTE> body;
        for (const std::vector<BYTE>* value : order) {
            std::vector<BYTE> integer(*value);
            integer.erase(integer.begin(),
                          std::find_if(integer.begin(), integer.end() - 1, [](BYTE b) { return b != 0; }));
            if ((integer.front() & 0x80) != 0) {
                integer.insert(integer.begin(), 0);
            }
            AppendTagged(body, 0x02, integer);
        }
        std::vector<BYTE> der;
        AppendTagged(der, 0x30, body);
        return der;
    }

    static void AppendTagged(std::vector<BYTE>& out, BYTE tag, const std::vector<BYTE>& content)
    {
        out.push_back(tag);
        const std::size_t length = content.size();
        if (length < 0x80) {
            out.push_back(static_cast<BYTE>(length));
        } else {
            std::vector<BYTE> bytes;
            for (std::size_t l = length; l != 0; l >>= 8) {
                bytes.insert(bytes.begin(), static_cast<BYTE>(l & 0xFF));
            }
            out.push_back(static_cast<BYTE>(0x80 | bytes.size()));
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
        out.insert(out.end(), content.begin(), content.end());
    }
};

struct Extension {
    const char* oid;
    bool critical;
    std::vector<BYTE> value;
};

/// A certificate for subjectKey named subject, signed by signer as issuer, valid from an hour ago for a day.
std::vector<BYTE> SignCertificate(const KeyPair& subjectKey, const std::vector<BYTE>& subject, const KeyPair& signer,
                                  const std::vector<BYTE>& issuer, uint32_t serial, std::vector<Extension>& extensions)
{
    std::vector<CERT_EXTENSION> encoded;
    for (Extension& extension : extensions) {
        if (extension.value.empty()) {
            return {};
        }
        encoded.push_back({const_cast<char*>(extension.oid),
                           extension.critical,
                           {static_cast<DWORD>(extension.value.size()), extension.value.data()}});
    }
    CRYPT_ALGORITHM_IDENTIFIER algorithm{const_cast<char*>(szOID_RSA_SHA256RSA), {0, nullptr}};
    CERT_INFO info{};
    info.dwVersion = CERT_V3;
    BYTE serialBytes[5] = {static_cast<BYTE>(serial), static_cast<BYTE>(serial >> 8), static_cast<BYTE>(serial >> 16),
                           static_cast<BYTE>(serial >> 24), 0}; // little-endian, kept positive
    info.SerialNumber = {sizeof(serialBytes), serialBytes};
    info.SignatureAlgorithm = algorithm;
    info.Issuer = {static_cast<DWORD>(issuer.size()), const_cast<BYTE*>(issuer.data())};
    info.Subject = {static_cast<DWORD>(subject.size()), const_cast<BYTE*>(subject.data())};
    info.SubjectPublicKeyInfo = *reinterpret_cast<const CERT_PUBLIC_KEY_INFO*>(subjectKey.publicKey.data());
    info.cExtension = static_cast<DWORD>(encoded.size());
    info.rgExtension = encoded.data();
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    constexpr ULONGLONG kHour = 3600ull * 10000000ull;
    ULARGE_INTEGER time{};
    time.LowPart = now.dwLowDateTime;
    time.HighPart = now.dwHighDateTime;
    time.QuadPart -= kHour;
    info.NotBefore = {time.LowPart, time.HighPart};
    time.QuadPart += 25 * kHour;
    info.NotAfter = {time.LowPart, time.HighPart};
    DWORD size = 0;
    if (!::CryptSignAndEncodeCertificate(signer.provider, signer.usage, X509_ASN_ENCODING, X509_CERT_TO_BE_SIGNED,
                                         &info, &algorithm, nullptr, nullptr, &size)) {
        return {};
    }
    std::vector<BYTE> certificate(size);
    if (!::CryptSignAndEncodeCertificate(signer.provider, signer.usage, X509_ASN_ENCODING, X509_CERT_TO_BE_SIGNED,
                                         &info, &algorithm, nullptr, certificate.data(), &size)) {
        return {};
    }
    certificate.resize(size);
    return certificate;
}

bool WritePem(const std::filesystem::path& file, const char* label, const std::vector<BYTE>& der)
{
    DWORD size = 0;
    if (der.empty() ||
        !::CryptBinaryToStringA(der.data(), static_cast<DWORD>(der.size()), CRYPT_STRING_BASE64, nullptr, &size)) {
        return false;
    }
    std::string base64(size, '\0');
    if (!::CryptBinaryToStringA(der.data(), static_cast<DWORD>(der.size()), CRYPT_STRING_BASE64, base64.data(),
                                &size)) {
        return false;
    }
    // Wine counts the terminating zero in the size it returns.
    base64.resize(std::strlen(base64.c_str()));
    std::ofstream out(file, std::ios::binary);
    out << "-----BEGIN " << label << "-----\n" << base64 << "-----END " << label << "-----\n";
    return static_cast<bool>(out);
}

/// An authority of the tests: a key and its self-signed certificate.
struct Authority {
    KeyPair key;
    std::vector<BYTE> name;
    std::vector<BYTE> certificate;
    std::atomic<uint32_t> serials{1};

    /// A new authority, which no store holds.
    static std::shared_ptr<Authority> Make()
    {
        static std::atomic<unsigned> made{0};
        auto authority = std::make_shared<Authority>();
        // A name of its own: authorities of test processes side by side in one store stay apart.
        const std::wstring subject =
            L"CN=Orvek Test Authority " + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++made);
        authority->name = EncodeName(subject.c_str());
        if (!authority->key.Generate(AT_SIGNATURE) || authority->name.empty()) {
            return nullptr;
        }
        CERT_BASIC_CONSTRAINTS2_INFO isAuthority{TRUE, FALSE, 0};
        BYTE usageBits = CERT_KEY_CERT_SIGN_KEY_USAGE | CERT_CRL_SIGN_KEY_USAGE;
        CRYPT_BIT_BLOB usage{1, &usageBits, 0};
        std::vector<Extension> extensions{
            {szOID_BASIC_CONSTRAINTS2, true, Encode(X509_BASIC_CONSTRAINTS2, &isAuthority)},
            {szOID_KEY_USAGE, true, Encode(X509_KEY_USAGE, &usage)}};
        authority->certificate =
            SignCertificate(authority->key, authority->name, authority->key, authority->name, 1, extensions);
        return authority->certificate.empty() ? nullptr : authority;
    }

    /// The process's one trusted authority, in the current user's root store while a server holds it. One for the
    /// whole process: the chain checks read the root store once, so an authority added later is not seen.
    static std::shared_ptr<Authority> Trusted()
    {
        static std::mutex mutex;
        static std::shared_ptr<Authority> made;
        static std::weak_ptr<Authority> held;
        std::lock_guard lock(mutex);
        if (std::shared_ptr<Authority> holding = held.lock()) {
            return holding;
        }
        if (!made) {
            made = Make();
        }
        if (!made || !AddToRootStore(made->certificate)) {
            std::fprintf(stderr, "LocalHttpServer: adding the authority to the root store failed: %lu\n",
                         ::GetLastError());
            return nullptr;
        }
        // The last server to let go takes it out of the store again.
        std::shared_ptr<Authority> holding(made.get(), [](Authority* authority) {
            std::lock_guard lock(mutex);
            RemoveFromRootStore(authority->certificate);
        });
        held = holding;
        return holding;
    }

    // The registry's own store, not the system store over it: Wine deletes from that one only in memory.
    static bool AddToRootStore(const std::vector<BYTE>& certificate)
    {
        HCERTSTORE root =
            ::CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
        if (root == nullptr) {
            return false;
        }
        const bool added = ::CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, certificate.data(),
                                                              static_cast<DWORD>(certificate.size()),
                                                              CERT_STORE_ADD_REPLACE_EXISTING, nullptr) != 0;
        ::CertCloseStore(root, 0);
        return added;
    }

    static void RemoveFromRootStore(const std::vector<BYTE>& certificate)
    {
        HCERTSTORE root =
            ::CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
        PCCERT_CONTEXT mine = ::CertCreateCertificateContext(X509_ASN_ENCODING, certificate.data(),
                                                             static_cast<DWORD>(certificate.size()));
        if (root != nullptr && mine != nullptr) {
            PCCERT_CONTEXT found =
                ::CertFindCertificateInStore(root, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, mine, nullptr);
            // Deleting frees the context it is given.
            if (found == nullptr || !::CertDeleteCertificateFromStore(found)) {
                std::fprintf(stderr, "LocalHttpServer: the test authority stays in the root store\n");
            }
        }
        if (mine != nullptr) {
            ::CertFreeCertificateContext(mine);
        }
        if (root != nullptr) {
            ::CertCloseStore(root, 0);
        }
    }
};

SOCKET ListenOnLoopback(uint16_t& port)
{
    const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) {
        return INVALID_SOCKET;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(address);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener, 64) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::closesocket(listener);
        return INVALID_SOCKET;
    }
    port = ntohs(address.sin_port);
    return listener;
}

} // namespace

/// The system's side of the server: the listening socket, and with TLS the authority in the root store and the
/// relay in front.
struct LocalHttpServer::Tls {
    bool winsock = false;
    SOCKET listener = INVALID_SOCKET;
    std::shared_ptr<Authority> authority;
    std::filesystem::path relayFolder;
    uint16_t relayPort = 0;

    ~Tls()
    {
        StopRelay();
        if (listener != INVALID_SOCKET) {
            ::closesocket(listener);
        }
        if (winsock) {
            ::WSACleanup();
        }
    }

    /// Makes the authority and the server's certificate, trusts the authority when asked and starts the relay in
    /// front of backendPort; false (with the reason on stderr) on failure.
    bool Start(uint16_t backendPort, bool trusted)
    {
        std::shared_ptr<Authority> signer = trusted ? Authority::Trusted() : Authority::Make();
        KeyPair serverKey;
        if (!signer || !serverKey.Generate(AT_KEYEXCHANGE)) {
            std::fprintf(stderr, "LocalHttpServer: making the keys failed: %lu\n", ::GetLastError());
            return false;
        }
        const std::vector<BYTE> serverName = EncodeName(L"CN=127.0.0.1");
        CERT_BASIC_CONSTRAINTS2_INFO isLeaf{FALSE, FALSE, 0};
        BYTE serverUsageBits = CERT_DIGITAL_SIGNATURE_KEY_USAGE | CERT_KEY_ENCIPHERMENT_KEY_USAGE;
        CRYPT_BIT_BLOB serverUsage{1, &serverUsageBits, 0};
        char* purposes[] = {const_cast<char*>(szOID_PKIX_KP_SERVER_AUTH)};
        CERT_ENHKEY_USAGE purpose{1, purposes};
        BYTE loopback[] = {127, 0, 0, 1};
        CERT_ALT_NAME_ENTRY names[2]{};
        names[0].dwAltNameChoice = CERT_ALT_NAME_IP_ADDRESS;
        names[0].IPAddress = {sizeof(loopback), loopback};
        names[1].dwAltNameChoice = CERT_ALT_NAME_DNS_NAME;
        names[1].pwszDNSName = const_cast<wchar_t*>(L"localhost");
        CERT_ALT_NAME_INFO alternativeNames{2, names};
        std::vector<Extension> serverExtensions{
            {szOID_BASIC_CONSTRAINTS2, true, Encode(X509_BASIC_CONSTRAINTS2, &isLeaf)},
            {szOID_KEY_USAGE, true, Encode(X509_KEY_USAGE, &serverUsage)},
            {szOID_ENHANCED_KEY_USAGE, false, Encode(X509_ENHANCED_KEY_USAGE, &purpose)},
            {szOID_SUBJECT_ALT_NAME2, false, Encode(X509_ALTERNATE_NAME, &alternativeNames)}};
        const std::vector<BYTE> serverCertificate =
            SignCertificate(serverKey, serverName, signer->key, signer->name, ++signer->serials, serverExtensions);
        if (serverCertificate.empty()) {
            std::fprintf(stderr, "LocalHttpServer: signing the certificates failed: %lu\n", ::GetLastError());
            return false;
        }

        std::error_code error;
        static std::atomic<unsigned> started{0};
        relayFolder = std::filesystem::temp_directory_path(error) /
                      (L"orvek-https-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++started));
        std::filesystem::remove_all(relayFolder, error);
        if (!std::filesystem::create_directories(relayFolder, error) ||
            !WritePem(relayFolder / "server.pem", "CERTIFICATE", serverCertificate) ||
            !WritePem(relayFolder / "server-key.pem", "RSA PRIVATE KEY", serverKey.PrivateKeyDer()) ||
            !std::ofstream(relayFolder / "running")) {
            std::fprintf(stderr, "LocalHttpServer: writing the relay's files failed\n");
            return false;
        }
        authority = std::move(signer);
        std::wstring command = L"\"" ORVEK_TEST_PYTHON_W L"\" \"" ORVEK_TEST_TLS_RELAY_W L"\" \"";
        const std::string folder = UnixPath(relayFolder);
        command += Platform::WideFromUtf8(folder) + L"\" " + std::to_wstring(backendPort);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        if (folder.empty() || !::CreateProcessW(ORVEK_TEST_PYTHON_W, command.data(), nullptr, nullptr, FALSE, 0,
                                                nullptr, nullptr, &startup, &process)) {
            std::fprintf(stderr, "LocalHttpServer: starting the TLS relay failed: %lu\n", ::GetLastError());
            return false;
        }
        if (process.hProcess != nullptr) {
            ::CloseHandle(process.hProcess);
            ::CloseHandle(process.hThread);
        }
        // The relay names its port once it listens.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::error_code ignored;
        while (std::chrono::steady_clock::now() < until && !std::filesystem::exists(relayFolder / "ended", ignored)) {
            std::ifstream portFile(relayFolder / "port");
            unsigned port = 0;
            if (portFile >> port && port != 0 && port <= 65535) {
                relayPort = static_cast<uint16_t>(port);
                return true;
            }
            ::Sleep(10);
        }
        std::fprintf(stderr, "LocalHttpServer: the TLS relay did not start\n");
        return false;
    }

    void StopRelay()
    {
        if (relayFolder.empty()) {
            return;
        }
        // The relay ends when its "running" file goes; Wine gives no handle to a Unix process.
        std::error_code ignored;
        std::filesystem::remove(relayFolder / "running", ignored);
        for (int i = 0; i < 200 && !std::filesystem::exists(relayFolder / "ended", ignored); ++i) {
            ::Sleep(10);
        }
        std::filesystem::remove_all(relayFolder, ignored);
        relayFolder.clear();
    }
};

LocalHttpServer::LocalHttpServer(Transport transport) : m_Transport(transport) {}

LocalHttpServer::~LocalHttpServer() { Stop(); }

const char* LocalHttpServer::UnavailableReason()
{
    if (UnixFileNameCall() == nullptr) {
        return "the local HTTPS test server's TLS relay runs only under Wine";
    }
    return nullptr;
}

bool LocalHttpServer::Start()
{
    m_Tls = std::make_unique<Tls>();
    WSADATA data{};
    m_Tls->winsock = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    uint16_t port = 0;
    m_Tls->listener = m_Tls->winsock ? ListenOnLoopback(port) : INVALID_SOCKET;
    if (m_Tls->listener == INVALID_SOCKET) {
        std::fprintf(stderr, "LocalHttpServer: bind failed\n");
        return false;
    }
    m_Port = port;
    if (m_Transport != Transport::Plain) {
        if (!m_Tls->Start(port, m_Transport == Transport::Tls)) {
            return false;
        }
        m_Port = m_Tls->relayPort;
    }
    m_Thread = std::thread([this] { Serve(); });
    return true;
}

void LocalHttpServer::Stop()
{
    m_Stop = true;
    if (m_Thread.joinable()) {
        m_Thread.join();
    }
    m_Tls.reset();
}

std::string LocalHttpServer::Url(std::string_view path) const
{
    // Wine's name check matches a certificate's DNS names only, never its IP addresses.
    return (m_Transport != Transport::Plain ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(m_Port) +
           std::string(path);
}

void LocalHttpServer::Serve()
{
    while (!m_Stop) {
        fd_set waiting;
        FD_ZERO(&waiting);
        FD_SET(m_Tls->listener, &waiting);
        timeval tick{0, 20000};
        if (::select(0, &waiting, nullptr, nullptr, &tick) <= 0) {
            continue;
        }
        const SOCKET socket = ::accept(m_Tls->listener, nullptr, nullptr);
        if (socket == INVALID_SOCKET) {
            continue;
        }
        ++m_Connections;
        // A silent or vanished client must not hold the server for ever.
        const DWORD limitMs = 5000;
        ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limitMs), sizeof(limitMs));
        ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limitMs), sizeof(limitMs));
        HandleConnection(static_cast<int>(socket));
        ::closesocket(socket);
    }
}

void LocalHttpServer::HandleConnection(int handle)
{
    const auto socket = static_cast<SOCKET>(handle);
    Exchange(
        [socket](char* buffer, std::size_t size) {
            const int got = ::recv(socket, buffer, static_cast<int>(size), 0);
            return got > 0 ? static_cast<long>(got) : -1L;
        },
        [socket](std::string_view data) {
            while (!data.empty()) {
                const int chunk = static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20));
                const int sent = ::send(socket, data.data(), chunk, 0);
                if (sent <= 0) {
                    return false;
                }
                data.remove_prefix(static_cast<std::size_t>(sent));
            }
            return true;
        });
}

} // namespace Orvek::Testing
