// Strangers get a limiter each from a fixed table, so a flood of addresses costs a bounded amount of memory. The
// host's cookie is bound to the client's address and key: a client is admitted only when a second request brings
// it back, so one forged request costs the host one small answer and no slot.
#include "Networking/SessionSecurity.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Logging/HeldBackSuffix.h"
#include "Logging/Logger.h"
#include "Networking/BigEndian.h"
#include "Networking/NetworkSerializer.h"

namespace Orvek::Networking {

namespace {

// A stranger silent for longer than this loses its slot in PruneLimiters.
constexpr float kLimiterIdleSeconds = 10.0f;

/// An address as a limiter key: never 0, which marks a free slot.
uint64_t LimiterKey(const NetAddress& address)
{
    // Bit 63 keeps the key nonzero even for address 0 and port 0. The address sits above the 16
    // port bits, so two ports of one address get two limiters.
    return (uint64_t{1} << 63) | (uint64_t{address.address} << 16) | address.port;
}

/// The host's cookie period at a time of its clock.
uint32_t CookiePeriod(float clock) { return static_cast<uint32_t>(std::floor(clock / kCookiePeriodSeconds)); }

} // namespace

// Config is held by reference and must outlive this object, while the random source is moved in.
SessionSecurity::SessionSecurity(const NetworkConfig& config, SecureRandomSource random)
    : m_Config(config), m_Random(std::move(random))
{
}

// Must succeed before KeyAnswer or CookieValid mean anything, since both use the cookie secret set
// here. The limiter table is filled last, and its presence is what makes RateLimit treat this side
// as a host.
bool SessionSecurity::StartHost()
{
    m_Throttles = {};
    m_DropCounts = {};
    std::array<uint8_t, kSessionKeySize> secret{};
    if (!MakeX25519KeyPair(m_Random, m_KeyPair) || !GenerateSessionKey(m_Random, secret)) {
        return false;
    }
    m_CookieSecret.Set(secret.data(), secret.size());
    // HmacKey has been set by now, so the local copy of the secret is wiped rather than left on
    // the stack.
    EraseSecret(secret.data(), secret.size());
    ORVEK_LOG_INFO(NET, "NetworkSystem: Session key generated for HMAC authentication");
    // The two vectors run in parallel: m_LimiterKeys[i] says whose limiter m_Limiters[i] is. Their
    // size stays fixed until End, so a reference to a limiter is not moved by a later insert.
    m_Limiters.assign(kMaxUnknownSenders, UnknownSenderLimiter{});
    m_LimiterKeys.assign(kMaxUnknownSenders, 0);
    // Room for the full cap up front means push_back in FindOrMakeSenderRecord does not reallocate
    // during the session.
    m_SenderRecords.reserve(kMaxSenderRecords);
    return true;
}

// Makes no limiter table, which RateLimit reads as being a client. Dropping the cookie flag makes
// GetCookie return null until this join's host has given one.
bool SessionSecurity::StartJoin()
{
    m_Throttles = {};
    m_DropCounts = {};
    m_HasCookie = false;
    return MakeX25519KeyPair(m_Random, m_KeyPair);
}

// The drop counts are left alone and can still be read after the session; the next start clears
// them.
void SessionSecurity::End()
{
    m_Limiters.clear();
    m_LimiterKeys.clear();
    m_SenderRecords.clear();
    m_KeyPair.Erase();
    m_CookieSecret.Erase();
    EraseSecret(m_Cookie.data(), m_Cookie.size());
    m_HasCookie = false;
}

// The counter rises on each call, even when the warning is held back, so the counts stay exact
// while the log stays short.
bool SessionSecurity::CountDrop(DropReason reason, float clock, uint32_t& heldBefore)
{
    CountDrop(reason);
    return !HeldBack(static_cast<std::size_t>(reason), clock, heldBefore);
}

// Each kind has its own gate, so a flood of one warning does not silence another. With calls at
// 5.0, 5.3, 5.9 and 6.1 s, the first is written, the next two are held, and the last is written
// with heldBefore 2. When it returns true, heldBefore is left as the caller set it.
bool SessionSecurity::HeldBack(std::size_t kind, float clock, uint32_t& heldBefore)
{
    WarnThrottle& throttle = m_Throttles[kind];
    // A negative lastTime means this kind has not been written yet, so the first warning passes at
    // once, even at clock 0.
    if (throttle.lastTime >= 0.0f && clock - throttle.lastTime < 1.0f) {
        ++throttle.held;
        return true;
    }
    heldBefore = throttle.held;
    throttle.held = 0;
    throttle.lastTime = clock;
    return false;
}

// The pointer is into m_SenderRecords and may dangle or name another sender once a record is
// added, replaced or pruned.
const SenderRecord* SessionSecurity::FindSenderRecord(const NetAddress& address) const
{
    for (const SenderRecord& record : m_SenderRecords) {
        if (record.address == address) {
            return &record;
        }
    }
    return nullptr;
}

std::size_t SessionSecurity::GetUnknownSenderCount() const
{
    return static_cast<std::size_t>(
        std::count_if(m_LimiterKeys.begin(), m_LimiterKeys.end(), [](uint64_t key) { return key != 0; }));
}

// A ban is over at the moment clock reaches banUntil; the record itself may stay longer, until
// Prune or a replacement takes it.
bool SessionSecurity::IsBanned(const NetAddress& address, float clock) const
{
    const SenderRecord* record = m_SenderRecords.empty() ? nullptr : FindSenderRecord(address);
    return record != nullptr && record->banUntil > clock;
}

UnknownSenderLimiter& SessionSecurity::FindOrMakeLimiter(const NetAddress& from, float clock)
{
    const uint64_t key = LimiterKey(from);
    std::size_t slot = m_LimiterKeys.size();
    // The scan cannot stop at the first free slot: pruning leaves holes, and the sender's own key
    // may lie behind one. Stopping early would give it a second limiter with a new budget.
    for (std::size_t i = 0; i < m_LimiterKeys.size(); ++i) {
        if (m_LimiterKeys[i] == key) {
            m_Limiters[i].lastSeen = clock;
            return m_Limiters[i];
        }
        if (slot == m_LimiterKeys.size() && m_LimiterKeys[i] == 0) {
            slot = i;
        }
    }
    if (slot == m_LimiterKeys.size()) {
        // Full: the one seen longest ago makes room, so a flood of addresses cannot lock joins out.
        slot = 0;
        // Reached only with no free slot, so every lastSeen compared here belongs to a sender
        // still in the table.
        for (std::size_t i = 1; i < m_Limiters.size(); ++i) {
            if (m_Limiters[i].lastSeen < m_Limiters[slot].lastSeen) {
                slot = i;
            }
        }
        uint32_t held = 0;
        if (!HeldBack(kLimiterWarning, clock, held)) {
            ORVEK_LOG_WARN(NET,
                           "NetworkSystem: Unknown sender rate limiter map at capacity (%zu), replacing the oldest "
                           "entry%s",
                           m_Limiters.size(), HeldBackSuffix(held).text);
        }
    }
    m_LimiterKeys[slot] = key;
    // The whole entry is replaced, so nothing of the previous holder's buckets carries over to the
    // new sender.
    m_Limiters[slot] = UnknownSenderLimiter{from, {}, {}, clock};
    return m_Limiters[slot];
}

// A rate of 0 or less switches that budget off, and with both off no limiter is made at all. Pass
// both buckets for a peer or null for both: only packets is tested, and a null there replaces both
// pointers.
bool SessionSecurity::RateLimit(const NetAddress& from, TokenBucket* packets, TokenBucket* bytes, uint32_t length,
                                float clock)
{
    const float packetRate = m_Config.maxPacketsPerSecond;
    const float byteRate = m_Config.maxBytesPerSecond;
    if (packetRate <= 0.0f && byteRate <= 0.0f) {
        return true;
    }
    if (packets == nullptr) {
        if (m_LimiterKeys.empty()) {
            return true; // a client has no strangers: it hears only its host
        }
        UnknownSenderLimiter& limiter = FindOrMakeLimiter(from, clock);
        packets = &limiter.packetBucket;
        bytes = &limiter.byteBucket;
    }
    bool passed = true;
    if (packetRate > 0.0f) {
        packets->Configure(m_Config.burstPackets, packetRate, clock);
        passed = packets->TryConsume(1.0f, clock);
    }
    if (byteRate > 0.0f) {
        bytes->Configure(m_Config.burstBytes, byteRate, clock);
        // TryConsume stands left of && so that the byte budget is asked even when the packet
        // budget has refused already; the other order would skip it.
        passed = bytes->TryConsume(static_cast<float>(length), clock) && passed;
    }
    if (!passed) {
        // Counted without a log line, so going over the budget does not write to the log for each
        // datagram.
        CountDrop(DropReason::RateLimited);
    }
    return passed;
}

// The returned reference holds only until the records next change. A new record has windowStart 0,
// which RecordViolation takes as no window yet.
SenderRecord& SessionSecurity::FindOrMakeSenderRecord(const NetAddress& address, float clock)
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
    const auto worth = [clock](const SenderRecord& record) {
        // The large offset ranks running bans above plain violation times, so a ban is given up
        // only when each record holds one.
        return record.banUntil > clock ? record.banUntil + 1.0e9f : record.lastViolationTime;
    };
    auto oldest = std::min_element(m_SenderRecords.begin(), m_SenderRecords.end(),
                                   [&](const SenderRecord& a, const SenderRecord& b) { return worth(a) < worth(b); });
    *oldest = {address, 0, 0.0f, 0.0f, 0.0f};
    return *oldest;
}

// Violations are counted in a window that opens with the first one and does not slide. With
// maxViolations 3, a window of 10 s and a ban of 60 s, violations at 100, 104 and 109 s ban the
// sender until 169 s. With violations at 100, 104 and 111 s, the last opens a new window and
// counts as 1.
bool SessionSecurity::RecordViolation(const NetAddress& address, const char* reason, float clock)
{
    if (m_Config.maxViolations == 0 || m_Config.violationWindowSeconds <= 0.0f) {
        return false;
    }
    SenderRecord& record = FindOrMakeSenderRecord(address, clock);
    if (record.windowStart <= 0.0f || clock - record.windowStart > m_Config.violationWindowSeconds) {
        record.windowStart = clock;
        record.violationCount = 0;
    }
    ++record.violationCount;
    record.lastViolationTime = clock;
    if (record.violationCount < static_cast<uint32_t>(std::max(m_Config.maxViolations, 0))) {
        return false;
    }
    // A negative banSeconds counts as 0, and such a ban is over as soon as it is set.
    record.banUntil = clock + std::max(m_Config.banSeconds, 0.0f);
    record.lastViolationTime = clock;
    // The count starts again, so after the ban a single further violation does not ban at once
    // unless the limit is 1.
    record.violationCount = 0;
    ORVEK_LOG_WARN(NET, "NetworkSystem: Banning sender (reason: %s)", reason);
    return true;
}

void SessionSecurity::PruneLimiters(float clock)
{
    for (std::size_t i = 0; i < m_LimiterKeys.size(); ++i) {
        if (m_LimiterKeys[i] != 0 && clock - m_Limiters[i].lastSeen > kLimiterIdleSeconds) {
            // Clearing the key is enough to free the slot: the stale limiter is overwritten whole
            // when FindOrMakeLimiter hands the slot out.
            m_LimiterKeys[i] = 0;
        }
    }
}

// The payload is the host's public key, then the cookie, then the first kKeyEchoSize bytes of the
// client's key. Nothing is stored for the client: CookieValid computes the cookie again from the
// same address, key and period.
std::array<uint8_t, kKeyExchangePayloadSize>
SessionSecurity::KeyAnswer(const NetAddress& to, const uint8_t* clientPublicKey, float clock) const
{
    std::array<uint8_t, kKeyExchangePayloadSize> payload{};
    std::memcpy(payload.data(), m_KeyPair.publicKey.data(), kPublicKeySize);
    const auto cookie = MakeCookie(m_CookieSecret, to, clientPublicKey, CookiePeriod(clock));
    std::memcpy(payload.data() + kPublicKeySize, cookie.data(), kCookieSize);
    std::memcpy(payload.data() + kPublicKeySize + kCookieSize, clientPublicKey, kKeyEchoSize);
    return payload;
}

// A cookie lives between one and two periods: one made late in period 7 passes through all of
// period 8 and fails from period 9. A request without a cookie is simply not valid yet.
bool SessionSecurity::CookieValid(const NetAddress& from, const uint8_t* publicKey, const uint8_t* cookie,
                                  float clock) const
{
    if (cookie == nullptr) {
        return false;
    }
    const uint32_t period = CookiePeriod(clock);
    const auto current = MakeCookie(m_CookieSecret, from, publicKey, period);
    // In period 0 the subtraction wraps to the largest uint32_t; the period > 0 test below keeps
    // that result from counting.
    const auto previous = MakeCookie(m_CookieSecret, from, publicKey, period - 1);
    // Both are compared whole, so the time says nothing of which matched.
    const bool isCurrent = ConstantTimeEqual(current.data(), cookie, kCookieSize);
    const bool isPrevious = period > 0 && ConstantTimeEqual(previous.data(), cookie, kCookieSize);
    return isCurrent || isPrevious;
}

// Copies exactly kCookieSize bytes, so the caller must have checked the length. A later cookie
// replaces the earlier one.
void SessionSecurity::KeepCookie(const uint8_t* cookie)
{
    std::memcpy(m_Cookie.data(), cookie, kCookieSize);
    m_HasCookie = true;
}

// The trailer is a 32-bit sequence followed by the tag, at the very end of the datagram. The
// checks run in the order size, tag, sequence, so the replay window is shown only sequences that
// the key's holder signed.
bool SessionSecurity::VerifyTrailer(const HmacKey& key, ReplayWindow& replay, const uint8_t* data, uint32_t length,
                                    float clock)
{
    uint32_t held = 0;
    // This must come first: length is unsigned, and the subtractions below would wrap on a shorter
    // datagram.
    if (length < kPacketHeaderSize + kAuthTrailerSize) {
        if (CountDrop(DropReason::TagTooShort, clock, held)) {
            ORVEK_LOG_WARN(NET, "NetworkSystem: Packet too small for auth tag, dropping%s", HeldBackSuffix(held).text);
        }
        return false;
    }
    uint8_t tag[kTagSize];
    // The tag covers everything before itself, the trailer's sequence included, so a changed
    // sequence fails here.
    key.Tag(data, length - kTagSize, tag);
    if (!ConstantTimeEqual(tag, data + length - kTagSize, kTagSize)) {
        if (CountDrop(DropReason::TagMismatch, clock, held)) {
            ORVEK_LOG_WARN(NET, "NetworkSystem: HMAC verification failed, dropping packet%s",
                           HeldBackSuffix(held).text);
        }
        return false;
    }
    const uint32_t sequence = Load32(data + length - kAuthTrailerSize);
    switch (replay.Check(sequence)) {
    case ReplayVerdict::New: return true;
    case ReplayVerdict::RepeatOfLast:
        // A network that sends a datagram twice delivers the copy right after it: no attack, and nothing new.
        CountDrop(DropReason::Replay);
        ORVEK_LOG_DEBUG(NET, "NetworkSystem: Duplicate datagram (seq=%u), dropping packet", sequence);
        return false;
    case ReplayVerdict::Replayed:
        if (CountDrop(DropReason::Replay, clock, held)) {
            ORVEK_LOG_WARN(NET, "NetworkSystem: Replay detected (seq=%u), dropping packet%s", sequence,
                           HeldBackSuffix(held).text);
        }
        return false;
    }
    return false;
}

} // namespace Orvek::Networking
