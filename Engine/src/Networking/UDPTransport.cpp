/*
 * Owns one UDP socket and drives it through the Platform socket functions. Bind takes a reference
 * on the socket library, then creates, configures and binds a socket, and stores the handle only
 * when every step has worked. From then on m_Open lets SendTo and ReceiveFrom through, until Close
 * gives back both the socket and the library reference.
 */
#include "Networking/UDPTransport.h"

#include "Logging/Logger.h"
#include "Platform/UdpSocket.h"

namespace Orvek::Networking {

UDPTransport::~UDPTransport()
{
    // The qualified name makes it plain that this class's own Close runs, as virtual calls in a
    // destructor do not reach further down.
    UDPTransport::Close();
    // A failed bind keeps its reference for the next one; nobody binds this transport again.
    if (m_HoldsLibrary) {
        Platform::ReleaseSocketLibrary();
    }
}

bool UDPTransport::Bind(uint16_t port)
{
    // The old socket goes first, so a failed rebind leaves the transport closed.
    if (m_Open) {
        Close();
    }
    // After a failed bind the reference is still held, and a retry must not take a second one.
    if (!m_HoldsLibrary) {
        if (!Platform::AcquireSocketLibrary()) {
            ORVEK_LOG_ERROR(NET, "UDPTransport: WSAStartup failed");
            return false;
        }
        m_HoldsLibrary = true;
    }
    const int handle = Platform::OpenUdpSocket();
    if (handle == Platform::kNoSocket) {
        ORVEK_LOG_ERROR(NET, "UDPTransport: Failed to create socket");
        return false;
    }
    // The session polls once per frame on the main thread: a receive must never wait.
    if (!Platform::SetUdpSocketNonBlocking(handle)) {
        ORVEK_LOG_ERROR(NET, "UDPTransport: Failed to set non-blocking");
        Platform::CloseUdpSocket(handle);
        return false;
    }
    if (!Platform::BindUdpSocket(handle, port)) {
        ORVEK_LOG_ERROR(NET, "UDPTransport: Failed to bind to port %u", static_cast<unsigned>(port));
        Platform::CloseUdpSocket(handle);
        return false;
    }
    m_Socket = handle;
    // Port 0 lets the system choose, so the real port is read back from the socket.
    m_Port = Platform::BoundUdpPort(handle);
    m_Open = true;
    ORVEK_LOG_INFO(NET, "UDPTransport: Bound to port %u", static_cast<unsigned>(m_Port));
    return true;
}

bool UDPTransport::SendTo(const NetAddress& to, const uint8_t* data, int32_t length)
{
    // A negative length would turn into a huge size in the cast below.
    if (!m_Open || length < 0) {
        return false;
    }
    return Platform::SendUdpDatagram(m_Socket, to.address, to.port, data, static_cast<std::size_t>(length));
}

int32_t UDPTransport::ReceiveFrom(NetAddress& from, uint8_t* buffer, int32_t capacity)
{
    if (!m_Open || capacity <= 0) {
        return -1;
    }
    return Platform::ReceiveUdpDatagram(m_Socket, from.address, from.port, buffer, static_cast<std::size_t>(capacity));
}

void UDPTransport::Close()
{
    if (!m_Open) {
        return;
    }
    Platform::CloseUdpSocket(m_Socket);
    m_Socket = Platform::kNoSocket;
    m_Port = 0;
    m_Open = false;
    if (m_HoldsLibrary) {
        Platform::ReleaseSocketLibrary();
        m_HoldsLibrary = false;
    }
    ORVEK_LOG_INFO(NET, "UDPTransport: Socket closed");
}

uint32_t ParseIPv4(const std::string& text) { return Platform::ParseIPv4Address(text); }

} // namespace Orvek::Networking
