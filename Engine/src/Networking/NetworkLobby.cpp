// The lobby: one line per player with its ready flag, kept by the host and sent whole to every client.
#include <algorithm>

#include "Networking/NetworkSystem.h"

namespace Orvek::Networking {

namespace {

} // namespace

// The local line changes at once. A host then broadcasts the whole lobby, while a client sends its
// host one byte and has its own copy replaced by the next lobby state.
void NetworkSystem::SetReady(bool ready)
{
    for (LobbyPlayer& player : m_Lobby) {
        if (player.playerId == m_LocalPlayerId) {
            player.ready = ready;
        }
    }
    if (m_Role == NetworkRole::Host) {
        BroadcastLobbyState();
    } else if (m_Role == NetworkRole::Client && !m_Peers.empty()) {
        const uint8_t flag = ready ? 1 : 0;
        SendPacket(m_Peers.front().address, NetMessageType::LobbyReady, &flag, 1);
    }
}

// The line to change is found through the sender's address, not through an id in the payload, so a
// message can only set the flag of the player it came from.
void NetworkSystem::HandleLobbyReady(const NetAddress& from, const uint8_t* payload, uint32_t size)
{
    if (m_Role != NetworkRole::Host) {
        return;
    }
    const NetworkPeer* sender = FindConnectedPeer(from);
    if (sender == nullptr) {
        return;
    }
    uint32_t cursor = 0;
    const bool ready = ReadU8(payload, cursor, size) != 0;
    for (LobbyPlayer& player : m_Lobby) {
        if (player.playerId == sender->playerId) {
            player.ready = ready;
        }
    }
    BroadcastLobbyState();
}

void NetworkSystem::BroadcastLobbyState()
{
    // The count travels as one byte, so a lobby of 300 lines would be sent as its first 255.
    const std::size_t count = std::min<std::size_t>(m_Lobby.size(), 255);
    m_PayloadBuffer.clear();
    WriteU8(m_PayloadBuffer, static_cast<uint8_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const LobbyPlayer& player = m_Lobby[i];
        WriteU8(m_PayloadBuffer, player.playerId);
        WriteString(m_PayloadBuffer, player.name);
        WriteU8(m_PayloadBuffer, player.ready ? 1 : 0);
        WriteU8(m_PayloadBuffer, player.isHost ? 1 : 0);
    }
    // kNoPlayerId leaves nobody out, so the player whose flag changed gets the new state as well.
    SendPacketToAll(NetMessageType::LobbyState, m_PayloadBuffer.data(), m_PayloadBuffer.size(), kNoPlayerId);
}

// Replaces the whole list instead of merging. The fields are read in the order BroadcastLobbyState
// writes them, and the two must change together.
void NetworkSystem::HandleLobbyState(const uint8_t* payload, uint32_t size)
{
    if (m_Role != NetworkRole::Client) {
        return;
    }
    m_Lobby.clear();
    uint32_t cursor = 0;
    const uint8_t count = ReadU8(payload, cursor, size);
    // The count alone is not enough to go by: the loop also ends once the payload is used up.
    for (uint32_t read = 0; read < count && cursor < size; ++read) {
        LobbyPlayer player;
        player.playerId = ReadU8(payload, cursor, size);
        player.name = ReadString(payload, cursor, size);
        player.ready = ReadU8(payload, cursor, size) != 0;
        player.isHost = ReadU8(payload, cursor, size) != 0;
        m_Lobby.push_back(std::move(player));
    }
}

} // namespace Orvek::Networking
