#include "Platform/UdpSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "Platform/UdpSocketLibrary.h"

namespace Orvek::Platform {

namespace {

sockaddr_in MakeAddress(uint32_t address, uint16_t port)
{
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(port);
    socketAddress.sin_addr.s_addr = address;
    return socketAddress;
}

// Winsock's handles are kernel handles, which stay below 2^32; the interface keeps them as int.
SOCKET AsSocket(int socket) { return static_cast<SOCKET>(static_cast<unsigned int>(socket)); }

} // namespace

bool UdpSocketLibrary::Start()
{
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

void UdpSocketLibrary::Stop() { ::WSACleanup(); }

int OpenUdpSocket()
{
    const SOCKET handle = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (handle == INVALID_SOCKET) {
        return kNoSocket;
    }
    // Without this a datagram the peer's port refused makes the next receive fail with WSAECONNRESET.
    BOOL reportReset = FALSE;
    DWORD returned = 0;
    ::WSAIoctl(handle, _WSAIOW(IOC_VENDOR, 12), &reportReset, sizeof(reportReset), nullptr, 0, &returned, nullptr,
               nullptr);
    return static_cast<int>(handle);
}

bool SetUdpSocketNonBlocking(int socket)
{
    u_long nonBlocking = 1;
    return socket != kNoSocket && ::ioctlsocket(AsSocket(socket), FIONBIO, &nonBlocking) == 0;
}

bool BindUdpSocket(int socket, uint16_t port)
{
    const sockaddr_in address = MakeAddress(htonl(INADDR_ANY), port);
    return ::bind(AsSocket(socket), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

uint16_t BoundUdpPort(int socket)
{
    sockaddr_in address{};
    int length = sizeof(address);
    if (::getsockname(AsSocket(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

void CloseUdpSocket(int socket)
{
    if (socket != kNoSocket) {
        ::closesocket(AsSocket(socket));
    }
}

bool SendUdpDatagram(int socket, uint32_t address, uint16_t port, const uint8_t* data, std::size_t length)
{
    if (length > static_cast<std::size_t>(INT32_MAX)) {
        return false;
    }
    const sockaddr_in to = MakeAddress(address, port);
    const int sent = ::sendto(AsSocket(socket), reinterpret_cast<const char*>(data), static_cast<int>(length), 0,
                              reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    return sent > 0;
}

int ReceiveUdpDatagram(int socket, uint32_t& address, uint16_t& port, uint8_t* buffer, std::size_t capacity)
{
    sockaddr_in from{};
    int fromLength = sizeof(from);
    const int room = capacity > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(capacity);
    const int received = ::recvfrom(AsSocket(socket), reinterpret_cast<char*>(buffer), room, 0,
                                    reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (received == SOCKET_ERROR) {
        // Winsock reports an oversized datagram as an error of its own (and drops it): a cut one is never handed out.
        return ::WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
    }
    if (received == 0) {
        return -1;
    }
    address = from.sin_addr.s_addr;
    port = ntohs(from.sin_port);
    return received;
}

uint32_t ParseIPv4Address(const std::string& text)
{
    in_addr address{};
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1 ? address.s_addr : 0;
}

std::string FormatIPv4Address(uint32_t address)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr value{};
    value.s_addr = address;
    return ::inet_ntop(AF_INET, &value, text, sizeof(text)) != nullptr ? std::string(text) : std::string();
}

} // namespace Orvek::Platform
