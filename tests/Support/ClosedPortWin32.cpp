/*
 * Lets the system pick a loopback port by binding to port 0, within a Winsock start and cleanup of
 * its own.
 */
#include "Support/ClosedPort.h"

#include <winsock2.h>

namespace Orvek::Testing {

uint16_t ClosedTcpPort()
{
    WSADATA data{};
    // No socket call works before Winsock has started, so a failed start returns 0.
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        return 0;
    }
    const SOCKET probe = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(address);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::closesocket(probe);
    ::WSACleanup();
    return ntohs(address.sin_port);
}

} // namespace Orvek::Testing
