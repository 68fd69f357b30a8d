// Per-sender rate limits, violations and bans. Only a verified peer is charged and banned: a datagram that fails
// its tag may come from anyone under any address, so charging its address would let a stranger ban a player.
// Strangers get a limiter each from a fixed table, so a flood of addresses costs a bounded amount of memory.
#include <algorithm>

#include "Logging/Logger.h"
#include "Networking/HeldBackSuffix.h"
#include "Networking/NetworkSystem.h"

namespace Orvek::Networking {

namespace {

constexpr float kLimiterIdleSeconds = 10.0f;
constexpr float kBanRecordSeconds = 60.0f;

/// An address as a limiter key: never 0, which marks a free slot.
uint64_t LimiterKey(const NetAddress& address)
{
    return (uint64_t{1} << 63) | (uint64_t{address.address} << 16) | address.port;
}

} // namespace

const SenderRecord* NetworkSystem::FindSenderRecord(const NetAddress& address) const
{
    for (const SenderRecord& record : m_SenderRecords) {
        if (record.address == address) {
            return &record;
        }
    }
    return nullptr;
}

std::size_t NetworkSystem::GetUnknownSenderCount() const
{
    return static_cast<std::size_t>(
        std::count_if(m_LimiterKeys.begin(), m_LimiterKeys.end(), [](uint64_t key) { return key != 0; }));
}

bool NetworkSystem::IsBanned(const NetAddress& address) const
{
    const SenderRecord* record = m_SenderRecords.empty() ? nullptr : FindSenderRecord(address);
    return record != nullptr && record->banUntil > m_Clock;
}

UnknownSenderLimiter& NetworkSystem::FindOrMakeLimiter(const NetAddress& from)
{
    const uint64_t key = LimiterKey(from);
    std::size_t slot = m_LimiterKeys.size();
    for (std::size_t i = 0; i < m_LimiterKeys.size(); ++i) {
        if (m_LimiterKeys[i] == key) {
            m_Limiters[i].lastSeen = m_Clock;
            return m_Limiters[i];
        }
        if (slot == m_LimiterKeys.size() && m_LimiterKeys[i] == 0) {
            slot = i;
        }
    }
    if (slot == m_LimiterKeys.size()) {
        // Full: the one seen longest ago makes room, so a flood of addresses cannot lock joins out.
        slot = 0;
        for (std::size_t i = 1; i < m_Limiters.size(); ++i) {
            if (m_Limiters[i].lastSeen < m_Limiters[slot].lastSeen) {
                slot = i;
            }
        }
        uint32_t held = 0;
        if (!HeldBack(kLimiterWarning, held)) {
            ORVEK_LOG_WARN(NET,
                           "NetworkSystem: Unknown sender rate limiter map at capacity (%zu), replacing the oldest "
                           "entry%s",
                           m_Limiters.size(), HeldBackSuffix(held).text);
        }
    }
    m_LimiterKeys[slot] = key;
    m_Limiters[slot] = UnknownSenderLimiter{from, {}, {}, m_Clock};
    return m_Limiters[slot];
}

bool NetworkSystem::RateLimitPacket(const NetAddress& from, NetworkPeer* peer, uint32_t length)
{
    const float packetRate = m_Config.maxPacketsPerSecond;
    const float byteRate = m_Config.maxBytesPerSecond;
    if (packetRate <= 0.0f && byteRate <= 0.0f) {
        return true;
    }
    if (peer == nullptr && m_LimiterKeys.empty()) {
        return true; // a client has no strangers: it hears only its host
    }
    TokenBucket* packets = nullptr;
    TokenBucket* bytes = nullptr;
    if (peer != nullptr) {
        packets = &peer->packetBucket;
        bytes = &peer->byteBucket;
    } else {
        UnknownSenderLimiter& limiter = FindOrMakeLimiter(from);
        packets = &limiter.packetBucket;
        bytes = &limiter.byteBucket;
    }
    bool passed = true;
    if (packetRate > 0.0f) {
        packets->Configure(m_Config.burstPackets, packetRate, m_Clock);
        passed = packets->TryConsume(1.0f, m_Clock);
    }
    if (byteRate > 0.0f) {
        bytes->Configure(m_Config.burstBytes, byteRate, m_Clock);
        passed = bytes->TryConsume(static_cast<float>(length), m_Clock) && passed;
    }
    if (passed) {
        return true;
    }
    CountDrop(DropReason::RateLimited);
    if (peer != nullptr) {
        RecordViolation(from, "rate limit exceeded");
    }
    return false;
}

SenderRecord& NetworkSystem::FindOrMakeSenderRecord(const NetAddress& address)
{
    for (SenderRecord& record : m_SenderRecords) {
        if (record.address == address) {
            return record;
        }
    }
    if (m_SenderRecords.size() < kMaxSenderRecords) {
        m_SenderRecords.push_back({address, 0, 0.0f, 0.0f, 0.0f});
        return m_SenderRecords.back();
    }
    // Full: a record without a running ban makes room first, the one of the oldest violation; else the ban that
    // ends first.
    const float now = m_Clock;
    const auto worth = [now](const SenderRecord& record) {
        return record.banUntil > now ? record.banUntil + 1.0e9f : record.lastViolationTime;
    };
    auto oldest = std::min_element(m_SenderRecords.begin(), m_SenderRecords.end(),
                                   [&](const SenderRecord& a, const SenderRecord& b) { return worth(a) < worth(b); });
    *oldest = {address, 0, 0.0f, 0.0f, 0.0f};
    return *oldest;
}

void NetworkSystem::RecordViolation(const NetAddress& address, const char* reason)
{
    if (m_Config.maxViolations == 0 || m_Config.violationWindowSeconds <= 0.0f) {
        return;
    }
    SenderRecord& record = FindOrMakeSenderRecord(address);
    if (record.windowStart <= 0.0f || m_Clock - record.windowStart > m_Config.violationWindowSeconds) {
        record.windowStart = m_Clock;
        record.violationCount = 0;
    }
    ++record.violationCount;
    record.lastViolationTime = m_Clock;
    if (record.violationCount >= static_cast<uint32_t>(std::max(m_Config.maxViolations, 0))) {
        BanSender(address, reason);
    }
}

void NetworkSystem::BanSender(const NetAddress& address, const char* reason)
{
    SenderRecord& record = FindOrMakeSenderRecord(address);
    record.banUntil = m_Clock + std::max(m_Config.banSeconds, 0.0f);
    record.lastViolationTime = m_Clock;
    record.violationCount = 0;
    ORVEK_LOG_WARN(NET, "NetworkSystem: Banning sender (reason: %s)", reason);
    if (!m_Config.kickOnViolation) {
        return;
    }
    if (m_Role == NetworkRole::Host) {
        if (NetworkPeer* peer = FindPeer(address)) {
            SendPacketTo(peer, address, NetMessageType::Disconnect, nullptr, 0);
            HandleDisconnect(address);
        }
    } else if (m_Role == NetworkRole::Client) {
        DisconnectSender(reason);
    }
}

void NetworkSystem::DisconnectSender(const char* reason)
{
    ORVEK_LOG_WARN(NET, "NetworkSystem: Disconnecting due to protocol violation (%s)", reason);
    Disconnect();
}

void NetworkSystem::PruneSenderTables()
{
    for (std::size_t i = 0; i < m_LimiterKeys.size(); ++i) {
        if (m_LimiterKeys[i] != 0 && m_Clock - m_Limiters[i].lastSeen > kLimiterIdleSeconds) {
            m_LimiterKeys[i] = 0;
        }
    }
    std::erase_if(m_SenderRecords, [this](const SenderRecord& record) {
        if (record.banUntil > 0.0f) {
            return record.banUntil < m_Clock && m_Clock - record.lastViolationTime > kBanRecordSeconds;
        }
        // Never banned: its count means nothing once its window is over and its player gone.
        return m_Clock - record.windowStart > m_Config.violationWindowSeconds && FindPeer(record.address) == nullptr;
    });
}

void NetworkSystem::ClearSenderTables()
{
    m_Limiters.clear();
    m_LimiterKeys.clear();
    m_SenderRecords.clear();
}

} // namespace Orvek::Networking
