#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Core/TokenBucket.h"
#include "Networking/NetworkConfig.h"
#include "Networking/NetworkSecurity.h"
#include "Networking/NetworkTransport.h"

namespace Orvek::Networking {

/// Why a datagram was refused: each reason has its own counter.
enum class DropReason : uint8_t {
    SizeMismatch,         ///< payloadSize is not what follows the header
    InvalidType,          ///< type 0 or above 21
    TooSmall,             ///< payload under the type's minimum
    TagTooShort,          ///< no room for an auth trailer
    TagMismatch,          ///< the tag does not verify under the sender's key
    Replay,               ///< an auth sequence seen already or older than the window
    Banned,               ///< from a banned address
    RateLimited,          ///< over the sender's packet or byte budget
    NotFromHost,          ///< a client's datagram from anyone but its host
    Unauthenticated,      ///< no key for the sender: a stranger's datagram that is no join request, a host's before the
                          ///< key exchange
    BadRequest,           ///< a join request without a name and a public key
    LowOrderKey,          ///< a public key whose shared secret is zero
    KeyExchangeIgnored,   ///< a key message that answers no request of ours, or comes after the join
    PeerRequest,          ///< a join request under a player's address with another key
    OwnershipRateLimited, ///< an ownership request within half a second of the player's last
    Count
};

/// What the session holds against a verified peer's address: its violations and its ban.
struct SenderRecord {
    NetAddress address;
    uint32_t violationCount = 0;
    float windowStart = 0.0f;
    float lastViolationTime = 0.0f;
    float banUntil = 0.0f; ///< 0 when never banned
};

/// A sender with no peer: the buckets that bound what it may send before it joins.
struct UnknownSenderLimiter {
    NetAddress address;
    TokenBucket packetBucket;
    TokenBucket byteBucket;
    float lastSeen = 0.0f;
};

/// The session's defences: its keys and cookies, the refusal counters and their throttled warnings, the
/// strangers' rate limiters and the verified senders' violations and bans. It sends nothing; times are seconds of
/// the session clock. Only a verified peer is charged and banned: a datagram that fails its tag may come from
/// anyone under any address, so charging its address would let a stranger ban a player.
class SessionSecurity {
public:
    /// Reads the limits from config (not owned), as they stand at each call.
    SessionSecurity(const NetworkConfig& config, SecureRandomSource random);

    /// A host's start: its key pair, its cookie secret and the strangers' table; false when the keys fail.
    bool StartHost();
    /// A client's start: its key pair for this join; false when it fails.
    bool StartJoin();
    /// Forgets the keys, the cookie and the sender tables.
    void End();

    // Refusals.

    /// Counts a refusal.
    void CountDrop(DropReason reason) { ++m_DropCounts[static_cast<std::size_t>(reason)]; }
    /// Counts a refusal; true when its warning is due, with the number held back since the last one.
    bool CountDrop(DropReason reason, float clock, uint32_t& heldBefore);
    uint32_t GetDropCount(DropReason reason) const { return m_DropCounts[static_cast<std::size_t>(reason)]; }

    // Rate limits, violations and bans.

    bool IsBanned(const NetAddress& address, float clock) const;
    /// Charges one datagram of length to a verified peer's buckets, or to the stranger from's limiter when they
    /// are null. False (counted) when it is over the budget.
    bool RateLimit(const NetAddress& from, TokenBucket* packets, TokenBucket* bytes, uint32_t length, float clock);
    /// Charges a verified peer's address one violation; true when that banned it (logged with reason).
    bool RecordViolation(const NetAddress& address, const char* reason, float clock);
    /// Once a second: frees idle limiters and records that mean nothing now; hasPeer tells a player's address.
    template <typename HasPeer>
    void Prune(float clock, HasPeer hasPeer);
    const SenderRecord* FindSenderRecord(const NetAddress& address) const;
    std::size_t GetSenderRecordCount() const { return m_SenderRecords.size(); }
    /// Strangers with a rate limiter now (at most kMaxUnknownSenders).
    std::size_t GetUnknownSenderCount() const;

    // Keys and cookies.

    /// The local key pair: the host's, or a client's for this join.
    const X25519KeyPair& GetKeyPair() const { return m_KeyPair; }
    /// The key message's payload the host answers a join request from to with.
    std::array<uint8_t, kKeyExchangePayloadSize> KeyAnswer(const NetAddress& to, const uint8_t* clientPublicKey,
                                                           float clock) const;
    /// Whether a join request from from under publicKey brings back a cookie of this period or the last.
    bool CookieValid(const NetAddress& from, const uint8_t* publicKey, const uint8_t* cookie, float clock) const;
    /// A client keeps the host's latest cookie for its next request.
    void KeepCookie(const uint8_t* cookie);
    /// The kept cookie, or null before the host gave one.
    const uint8_t* GetCookie() const { return m_HasCookie ? m_Cookie.data() : nullptr; }
    /// Checks a datagram's trailer under key and the sender's replay window; false (counted, logged) to drop.
    bool VerifyTrailer(const HmacKey& key, ReplayWindow& replay, const uint8_t* data, uint32_t length, float clock);

    static constexpr std::size_t kMaxUnknownSenders = 256;
    static constexpr std::size_t kMaxSenderRecords = 256;

private:
    /// Warnings about junk datagrams, each kind written at most once a second.
    struct WarnThrottle {
        float lastTime = -1.0f;
        uint32_t held = 0;
    };

    /// The once-a-second gate of a warning of kind (a DropReason, or kLimiterWarning).
    bool HeldBack(std::size_t kind, float clock, uint32_t& heldBefore);
    UnknownSenderLimiter& FindOrMakeLimiter(const NetAddress& from, float clock);
    SenderRecord& FindOrMakeSenderRecord(const NetAddress& address, float clock);
    void PruneLimiters(float clock);

    static constexpr std::size_t kLimiterWarning = static_cast<std::size_t>(DropReason::Count);
    static constexpr float kBanRecordSeconds = 60.0f;

    const NetworkConfig& m_Config;
    SecureRandomSource m_Random;
    std::array<WarnThrottle, kLimiterWarning + 1> m_Throttles{};
    std::array<uint32_t, static_cast<std::size_t>(DropReason::Count)> m_DropCounts{};
    X25519KeyPair m_KeyPair;                     ///< the host's for the session, a client's for this join
    HmacKey m_CookieSecret;                      ///< the host's
    std::array<uint8_t, kCookieSize> m_Cookie{}; ///< a client's: the host's latest cookie
    bool m_HasCookie = false;
    /// Strangers' limiters: a fixed table made at host, its keys (0: free) scanned for every stranger's datagram.
    std::vector<UnknownSenderLimiter> m_Limiters;
    std::vector<uint64_t> m_LimiterKeys;
    std::vector<SenderRecord> m_SenderRecords;
};

template <typename HasPeer>
void SessionSecurity::Prune(float clock, HasPeer hasPeer)
{
    PruneLimiters(clock);
    std::erase_if(m_SenderRecords, [&](const SenderRecord& record) {
        if (record.banUntil > 0.0f) {
            return record.banUntil < clock && clock - record.lastViolationTime > kBanRecordSeconds;
        }
        // Never banned: its count means nothing once its window is over and its player gone.
        return clock - record.windowStart > m_Config.violationWindowSeconds && !hasPeer(record.address);
    });
}

} // namespace Orvek::Networking
