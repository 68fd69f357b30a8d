#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The platform's datagram sockets, behind the few calls the multiplayer transport needs. Addresses are IPv4 in
// network byte order, ports in host byte order. The transport switches every socket it keeps to non-blocking.
namespace Orvek::Platform {

/// A closed socket: 0 is a valid descriptor here.
inline constexpr int kNoSocket = -1;

/// Takes one reference on the process's socket library, starting it when nobody held one (a no-op start on
/// Linux, where no such library exists). False when the library cannot start.
bool AcquireSocketLibrary();
/// Gives one reference back; the library stops when the count falls to 0 or below.
void ReleaseSocketLibrary();
/// How many references are held now.
int SocketLibraryUsers();

/// A new IPv4 UDP socket, or kNoSocket.
int OpenUdpSocket();
/// Makes receives and sends on the socket return at once instead of waiting; false when the system refuses.
bool SetUdpSocketNonBlocking(int socket);
/// Binds to every local interface on port (0: a free port the system picks).
bool BindUdpSocket(int socket, uint16_t port);
/// The port the socket is bound to, or 0 when it cannot be asked.
uint16_t BoundUdpPort(int socket);
void CloseUdpSocket(int socket);

/// Sends one datagram without waiting; true when the platform took more than 0 bytes.
bool SendUdpDatagram(int socket, uint32_t address, uint16_t port, const uint8_t* data, std::size_t length);
/// Takes one waiting datagram: its length, 0 when none waits, -1 on an error or for a datagram longer than
/// capacity (that datagram is lost; a cut one is never handed out). A zero-length datagram is no datagram: it is
/// consumed and the call returns -1. address and port are written only for a datagram handed out.
int ReceiveUdpDatagram(int socket, uint32_t& address, uint16_t& port, uint8_t* buffer, std::size_t capacity);

/// Dotted-decimal IPv4 text in network byte order, or 0 when the text is no such address (no host names).
uint32_t ParseIPv4Address(const std::string& text);
/// The dotted-decimal text of an address in network byte order.
std::string FormatIPv4Address(uint32_t address);

} // namespace Orvek::Platform
