/*
 * Carries out the socket steps with the POSIX calls, for the shared code in UdpSocket.cpp. Sockets
 * are plain descriptors held as int, so they pass through unchanged. Sends and receives ask not to
 * wait on each call, whether or not SetNonBlocking was used. Failures come back as false, -1 or
 * Received::Failed.
 */
#include "Platform/UdpSocketSteps.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "Platform/UdpSocket.h"

namespace Orvek::Platform::UdpSocketSteps {

namespace {

sockaddr_in MakeAddress(uint32_t address, uint16_t port)
{
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(port);
    // The address is already in network byte order and is stored as it is; only the port needs
    // htons.
    socketAddress.sin_addr.s_addr = address;
    return socketAddress;
}

} // namespace

// Linux sockets need no library start.
bool StartLibrary() { return true; }

void StopLibrary() {}

int Open()
{
    // SOCK_CLOEXEC closes the descriptor when the process runs another program, which would
    // otherwise inherit the socket.
    const int handle = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return handle >= 0 ? handle : kNoSocket;
}

bool SetNonBlocking(int socket)
{
    // The current flags are read first because F_SETFL replaces the whole set; writing O_NONBLOCK
    // alone would drop the others.
    const int flags = ::fcntl(socket, F_GETFL);
    return flags != -1 && ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool Bind(int socket, uint32_t address, uint16_t port)
{
    const sockaddr_in local = MakeAddress(address, port);
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == 0;
}

bool LocalPort(int socket, uint16_t& outPort)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return false;
    }
    outPort = ntohs(address.sin_port);
    return true;
}

void Close(int socket) { ::close(socket); }

int64_t SendOnce(int socket, uint32_t address, uint16_t port, const uint8_t* data, std::size_t length)
{
    const sockaddr_in to = MakeAddress(address, port);
    return ::sendto(socket, data, length, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
}

Received ReceiveOnce(int socket, uint32_t& outAddress, uint16_t& outPort, uint8_t* buffer, std::size_t capacity,
                     std::size_t& outLength)
{
    sockaddr_in from{};
    // recvmsg is used because it returns message flags, which the truncation test below depends
    // on.
    iovec part{buffer, capacity};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof(from);
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    const ssize_t received = ::recvmsg(socket, &message, MSG_DONTWAIT);
    if (received < 0) {
        // POSIX lets the two codes differ, so both are tested for "none waiting".
        return errno == EAGAIN || errno == EWOULDBLOCK ? Received::Nothing : Received::Failed;
    }
    // Linux cuts an oversized datagram to the buffer and says so only in the flags: a cut datagram is lost.
    if ((message.msg_flags & MSG_TRUNC) != 0) {
        return Received::Failed;
    }
    outAddress = from.sin_addr.s_addr;
    outPort = ntohs(from.sin_port);
    outLength = static_cast<std::size_t>(received);
    return Received::Datagram;
}

bool ParseAddress(const std::string& text, uint32_t& outAddress)
{
    in_addr address{};
    // inet_pton returns 1 for a good address and 0 for malformed text, so the test is for exactly
    // 1.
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
