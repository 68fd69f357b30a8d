#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The socket's sequences are shared (UdpSocket.cpp); these are the calls each system makes its own way. Addresses
// are IPv4 in network byte order, ports in host byte order, sockets as UdpSocket.h keeps them.
namespace Orvek::Platform::UdpSocketSteps {

/// Starts the system's socket library; false when it cannot start.
bool StartLibrary();
void StopLibrary();

/// A new IPv4 UDP socket, set up as this system needs it, or kNoSocket.
int Open();
/// Switches a live socket to non-blocking; false when the system refuses.
bool SetNonBlocking(int socket);
bool Bind(int socket, uint32_t address, uint16_t port);
/// The port the socket is bound to; false when it cannot be asked.
bool LocalPort(int socket, uint16_t& outPort);
/// Closes a live socket.
void Close(int socket);

/// One send of a datagram without waiting: the bytes the system took, or -1.
int64_t SendOnce(int socket, uint32_t address, uint16_t port, const uint8_t* data, std::size_t length);

/// How one receive ended.
enum class Received : uint8_t {
    Datagram, ///< a whole datagram of outLength bytes (0 for an empty one), with its sender
    Nothing,  ///< none was waiting
    Failed,   ///< an error, or a datagram longer than the buffer (the system has dropped it)
};
/// One receive without waiting. outAddress, outPort and outLength are set only for Received::Datagram.
Received ReceiveOnce(int socket, uint32_t& outAddress, uint16_t& outPort, uint8_t* buffer, std::size_t capacity,
                     std::size_t& outLength);

/// Dotted-decimal IPv4 text as an address; false when the text is no such address.
bool ParseAddress(const std::string& text, uint32_t& outAddress);
/// The dotted-decimal text of an address, or empty.
std::string FormatAddress(uint32_t address);

} // namespace Orvek::Platform::UdpSocketSteps
