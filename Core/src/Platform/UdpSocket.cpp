/*
 * Puts the shared rules for UDP sockets on top of the per-system calls in UdpSocketSteps, turning
 * their outcomes into plain values. A process-wide count starts the socket library for its first
 * user and stops it after its last. Take a reference before opening a socket and give it back
 * after closing it, because Winsock calls fail without a started library.
 */
#include "Platform/UdpSocket.h"

#include <atomic>

#include "Platform/UdpSocketSteps.h"

namespace Orvek::Platform {

namespace {

std::atomic<int> sSocketLibraryUsers{0};

/// Every local interface: INADDR_ANY, 0 in either byte order.
constexpr uint32_t kEveryInterface = 0;

} // namespace

bool AcquireSocketLibrary()
{
    // The test and the start are two steps: transports bind on one thread only.
    if (sSocketLibraryUsers.load() == 0 && !UdpSocketSteps::StartLibrary()) {
        // No reference was counted, so a failed acquire needs no release.
        return false;
    }
    sSocketLibraryUsers.fetch_add(1);
    return true;
}

void ReleaseSocketLibrary()
{
    // fetch_sub returns the old count, hence the extra 1: an old count of 1 gives 0 and stops the
    // library.
    if (sSocketLibraryUsers.fetch_sub(1) - 1 <= 0) {
        UdpSocketSteps::StopLibrary();
        // A release too many leaves -1 here; back at 0, the next acquire starts the library again.
        sSocketLibraryUsers.exchange(0);
    }
}

int SocketLibraryUsers() { return sSocketLibraryUsers.load(); }

int OpenUdpSocket() { return UdpSocketSteps::Open(); }

bool SetUdpSocketNonBlocking(int socket) { return socket != kNoSocket && UdpSocketSteps::SetNonBlocking(socket); }

bool BindUdpSocket(int socket, uint16_t port) { return UdpSocketSteps::Bind(socket, kEveryInterface, port); }

uint16_t BoundUdpPort(int socket)
{
    uint16_t port = 0;
    return UdpSocketSteps::LocalPort(socket, port) ? port : 0;
}

void CloseUdpSocket(int socket)
{
    if (socket != kNoSocket) {
        UdpSocketSteps::Close(socket);
    }
}

bool SendUdpDatagram(int socket, uint32_t address, uint16_t port, const uint8_t* data, std::size_t length)
{
    return UdpSocketSteps::SendOnce(socket, address, port, data, length) > 0;
}

int ReceiveUdpDatagram(int socket, uint32_t& address, uint16_t& port, uint8_t* buffer, std::size_t capacity)
{
    // The sender is kept in locals so that the caller's address and port stay untouched unless a
    // datagram is handed out.
    uint32_t fromAddress = 0;
    uint16_t fromPort = 0;
    std::size_t length = 0;
    switch (UdpSocketSteps::ReceiveOnce(socket, fromAddress, fromPort, buffer, capacity, length)) {
    case UdpSocketSteps::Received::Nothing: return 0;
    case UdpSocketSteps::Received::Failed: return -1;
    case UdpSocketSteps::Received::Datagram: break;
    }
    // An empty datagram carries nothing a caller could take for a message: it is consumed and refused.
    if (length == 0) {
        return -1;
    }
    address = fromAddress;
    port = fromPort;
    return static_cast<int>(length);
}

uint32_t ParseIPv4Address(const std::string& text)
{
    uint32_t address = 0;
    return UdpSocketSteps::ParseAddress(text, address) ? address : 0;
}

std::string FormatIPv4Address(uint32_t address) { return UdpSocketSteps::FormatAddress(address); }

} // namespace Orvek::Platform
