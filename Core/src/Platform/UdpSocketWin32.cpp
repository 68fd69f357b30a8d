/*
 * Carries out the socket steps with Winsock, for the shared code in UdpSocket.cpp. StartLibrary
 * must succeed before the other steps can work. A SOCKET is narrowed to int when it is opened and
 * widened again by AsSocket at each call. Sends and receives pass no flag against waiting, so they
 * return at once only after SetNonBlocking has succeeded on the socket.
 */
#include "Platform/UdpSocketSteps.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "Platform/UdpSocket.h"

namespace Orvek::Platform::UdpSocketSteps {

namespace {

sockaddr_in MakeAddress(uint32_t address, uint16_t port)
{
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(port);
    // Already in network byte order, unlike the port, so it is stored unconverted.
    socketAddress.sin_addr.s_addr = address;
    return socketAddress;
}

// Winsock's handles are kernel handles, which stay below 2^32; the interface keeps them as int.
SOCKET AsSocket(int socket) { return static_cast<SOCKET>(static_cast<unsigned int>(socket)); }

} // namespace

bool StartLibrary()
{
    WSADATA data{};
    // Asks for Winsock 2.2. WSAStartup returns its error code directly, and each successful start
    // has to be paired with one WSACleanup.
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

void StopLibrary() { ::WSACleanup(); }

int Open()
{
    const SOCKET handle = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (handle == INVALID_SOCKET) {
        return kNoSocket;
    }
    // Without this a datagram the peer's port refused makes the next receive fail with WSAECONNRESET.
    BOOL reportReset = FALSE;
    // WSAIoctl requires this pointer when no overlapped structure is given, though the count is
    // not used. Its result is not checked either: the socket is returned even if the setting is
    // refused.
    DWORD returned = 0;
    ::WSAIoctl(handle, _WSAIOW(IOC_VENDOR, 12), &reportReset, sizeof(reportReset), nullptr, 0, &returned, nullptr,
               nullptr);
    // A handle with the top bit set, such as 0x80000000, becomes a negative int; AsSocket goes
    // through unsigned int, so it widens back to 0x80000000 without sign extension.
    return static_cast<int>(handle);
}

bool SetNonBlocking(int socket)
{
    // FIONBIO takes a value to read: nonzero turns waiting off, 0 would turn it on.
    u_long nonBlocking = 1;
    return ::ioctlsocket(AsSocket(socket), FIONBIO, &nonBlocking) == 0;
}

bool Bind(int socket, uint32_t address, uint16_t port)
{
    const sockaddr_in local = MakeAddress(address, port);
    return ::bind(AsSocket(socket), reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == 0;
}

bool LocalPort(int socket, uint16_t& outPort)
{
    sockaddr_in address{};
    int length = sizeof(address);
    if (::getsockname(AsSocket(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return false;
    }
    outPort = ntohs(address.sin_port);
    return true;
}

void Close(int socket) { ::closesocket(AsSocket(socket)); }

int64_t SendOnce(int socket, uint32_t address, uint16_t port, const uint8_t* data, std::size_t length)
{
    if (length > static_cast<std::size_t>(INT32_MAX)) {
        return -1; // more than the call's length can say
    }
    const sockaddr_in to = MakeAddress(address, port);
    return ::sendto(AsSocket(socket), reinterpret_cast<const char*>(data), static_cast<int>(length), 0,
                    reinterpret_cast<const sockaddr*>(&to), sizeof(to));
}

Received ReceiveOnce(int socket, uint32_t& outAddress, uint16_t& outPort, uint8_t* buffer, std::size_t capacity,
                     std::size_t& outLength)
{
    sockaddr_in from{};
    int fromLength = sizeof(from);
    // recvfrom takes an int length. An oversized capacity is clamped rather than refused, since a
    // UDP datagram is under 64 KB and fits anyway.
    const int room = capacity > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(capacity);
    const int received = ::recvfrom(AsSocket(socket), reinterpret_cast<char*>(buffer), room, 0,
                                    reinterpret_cast<sockaddr*>(&from), &fromLength);
    // SOCKET_ERROR is -1, so a result of 0 passes on as an empty datagram, which
    // ReceiveUdpDatagram then refuses.
    if (received == SOCKET_ERROR) {
        // Winsock reports an oversized datagram as an error of its own (and drops it): a cut one is never handed out.
        return ::WSAGetLastError() == WSAEWOULDBLOCK ? Received::Nothing : Received::Failed;
    }
    outAddress = from.sin_addr.s_addr;
    outPort = ntohs(from.sin_port);
    outLength = static_cast<std::size_t>(received);
    return Received::Datagram;
}

bool ParseAddress(const std::string& text, uint32_t& outAddress)
{
    in_addr address{};
    // Only 1 means success; malformed text gives 0.
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1) {
        return false;
    }
    outAddress = address.s_addr;
    return true;
}

std::string FormatAddress(uint32_t address)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr value{};
    value.s_addr = address;
    return ::inet_ntop(AF_INET, &value, text, sizeof(text)) != nullptr ? std::string(text) : std::string();
}

} // namespace Orvek::Platform::UdpSocketSteps
