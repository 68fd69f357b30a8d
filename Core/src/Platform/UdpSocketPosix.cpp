#include "Platform/UdpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Platform/UdpSocketLibrary.h"
#include <cerrno>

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

} // namespace

// Linux sockets need no library start.
bool UdpSocketLibrary::Start() { return true; }

void UdpSocketLibrary::Stop() {}

int OpenUdpSocket()
{
    const int handle = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return handle >= 0 ? handle : kNoSocket;
}

bool SetUdpSocketNonBlocking(int socket)
{
    const int flags = socket != kNoSocket ? ::fcntl(socket, F_GETFL) : -1;
    return flags != -1 && ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool BindUdpSocket(int socket, uint16_t port)
{
    const sockaddr_in address = MakeAddress(htonl(INADDR_ANY), port);
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

uint16_t BoundUdpPort(int socket)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

void CloseUdpSocket(int socket)
{
    if (socket != kNoSocket) {
        ::close(socket);
    }
}

bool SendUdpDatagram(int socket, uint32_t address, uint16_t port, const uint8_t* data, std::size_t length)
{
    const sockaddr_in to = MakeAddress(address, port);
    const ssize_t sent =
        ::sendto(socket, data, length, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    return sent > 0;
}

int ReceiveUdpDatagram(int socket, uint32_t& address, uint16_t& port, uint8_t* buffer, std::size_t capacity)
{
    sockaddr_in from{};
    iovec part{buffer, capacity};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof(from);
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    const ssize_t received = ::recvmsg(socket, &message, MSG_DONTWAIT);
    if (received < 0) {
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
    // Linux cuts an oversized datagram to the buffer and says so only in the flags: a cut datagram is lost.
    if (received == 0 || (message.msg_flags & MSG_TRUNC) != 0) {
        return -1;
    }
    address = from.sin_addr.s_addr;
    port = ntohs(from.sin_port);
    return static_cast<int>(received);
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
