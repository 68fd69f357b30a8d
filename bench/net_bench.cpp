// The session's receive path and the snapshot wire format, each beside a hand-written floor doing the same work.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "Networking/NetworkSerializer.h"
#include "Networking/NetworkSystem.h"
#include "Support/InMemoryNetwork.h"
#include "Support/KeyedPeers.h"

namespace {

using namespace Orvek::Networking;
using Orvek::Testing::InMemoryNetwork;
using Orvek::Testing::InMemoryTransport;
using Orvek::Testing::KeyedPeer;

constexpr int kPeers = 16;
// A multiple of kPeers, so each peer sends 256 / 16 = 16 datagrams per iteration and stepping the
// sequence by kDatagrams / kPeers leaves neither a gap nor a repeat.
constexpr int kDatagrams = 256;
constexpr uint16_t kHostPort = 7777;

// Peers differ only by port, 50000 to 50015, which is what the floor's lookup tells them apart by.
NetAddress PeerAddress(int peer) { return {InMemoryNetwork::kAddress, static_cast<uint16_t>(50000 + peer)}; }

// Goes through the session's own header writer, so the floor parses the same bytes. The writer
// appends to a vector, and its first 12 bytes are copied into a fixed array that can be copied
// into a datagram slot.
std::array<uint8_t, 12> PingHeader(uint16_t sequence)
{
    std::vector<uint8_t> bytes;
    WritePacketHeader(bytes, {static_cast<uint8_t>(NetMessageType::Ping), sequence, 0, 0, 1, 0});
    std::array<uint8_t, 12> header{};
    std::memcpy(header.data(), bytes.data(), 12);
    return header;
}

void BM_HostAnswers256Pings(benchmark::State& state)
{
    InMemoryNetwork network;
    NetworkSystem host([&network] { return network.MakeTransport(); });
    // One place more than the 16 peers that join; the floor sizes its peer table the same way.
    host.GetConfig().maxPlayers = kPeers + 1;
    host.HostGame(kHostPort, "Host");
    // The players join through the key exchange, so every ping is tagged and checked as in a session.
    std::vector<std::unique_ptr<KeyedPeer>> players;
    for (int peer = 0; peer < kPeers; ++peer) {
        players.push_back(std::make_unique<KeyedPeer>(network));
        // Leaving here keeps a run with fewer peers from being reported as a measurement.
        if (!players.back()->JoinHost(host, kHostPort, "P")) {
            state.SkipWithError("the peers were not admitted");
            return;
        }
    }
    uint16_t sequence = 1;
    for (auto _ : state) {
        // Building and tagging the pings is the players' work, so it stays outside the measured
        // time.
        state.PauseTiming();
        for (int i = 0; i < kDatagrams; ++i) {
            KeyedPeer& player = *players[static_cast<std::size_t>(i % kPeers)];
            // Datagram i comes from peer i % 16 with sequence + i / 16. In the first iteration
            // datagrams 0 to 15 carry 1 and datagrams 240 to 255 carry 16; the next iteration
            // starts at 17.
            player.Send(player.Tagged(NetMessageType::Ping, {}, {0, static_cast<uint16_t>(sequence + i / kPeers)}));
        }
        // The cast lets the number wrap from 65535 to 0, as a 16-bit header field does.
        sequence = static_cast<uint16_t>(sequence + kDatagrams / kPeers);
        // The host's earlier answers are thrown away while the clock is stopped, so they don't
        // pile up from one iteration to the next.
        for (auto& player : players) {
            player->Socket().DropWaiting();
        }
        state.ResumeTiming();
        // Time moves on as between frames, so the players' buckets refill.
        host.Update(0.1f);
    }
    // Counts datagrams rather than updates, so the reported rate is pings per second and compares
    // directly with the floors.
    state.SetItemsProcessed(state.iterations() * kDatagrams);
}
BENCHMARK(BM_HostAnswers256Pings)->Arg(kDatagrams);

/// The same work by hand: parse each header, find the peer in a fixed array, keep its sequence and ack bits,
/// write the 12-byte answer. With tagged set, each datagram also carries the session's trailer (auth sequence and
/// HMAC-SHA256 tag), checked with OpenSSL's HMAC and a replay test, and each answer gets one: the bare library
/// call beside the session's own tags, keyed once as the session keys each peer once.
void HandAnswersPings(benchmark::State& state, bool tagged)
{
    // What the floor keeps per peer. Bit 0 of receivedBits stands for remoteSequence itself and
    // bit n for the ping n before it. Both remoteSequence and lastAuthSequence start at 0, so the
    // first numbers sent, which are 1, count as new.
    struct Peer {
        NetAddress address;
        uint16_t localSequence = 0;
        uint16_t remoteSequence = 0;
        uint32_t receivedBits = 0;
        uint32_t lastAuthSequence = 0;
        uint32_t sendAuthSequence = 0;
    };
    static constexpr std::array<uint8_t, 32> kKey = {7,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                                     16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    // The header fills bytes 0 to 11, the auth sequence 12 to 15 and the tag 16 to 47.
    constexpr std::size_t kTaggedSize = 12 + kAuthTrailerSize;
    std::array<Peer, kPeers + 1> peers{};
    for (int peer = 0; peer < kPeers; ++peer) {
        peers[peer].address = PeerAddress(peer);
    }
    std::array<std::array<uint8_t, kTaggedSize>, kDatagrams> datagrams{};
    std::array<NetAddress, kDatagrams> senders{};
    // Sized for the larger, tagged answer. Untagged answers are packed 12 bytes apart at the
    // front.
    std::array<uint8_t, kTaggedSize * kDatagrams> answers{};
    std::array<uint32_t, kPeers> authSequences{};
    const std::size_t answerSize = tagged ? kTaggedSize : 12;
    uint16_t sequence = 1;
    int verified = 0;
    // The context keeps its own reference to the fetched algorithm, and both are released after
    // the loop.
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* context = EVP_MAC_CTX_new(mac);
    // A writable array because the parameter constructor takes a non-const char pointer. The
    // length 0 passed with it makes OpenSSL measure the string itself, and the array must outlive
    // the init call that reads it.
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    EVP_MAC_init(context, kKey.data(), kKey.size(), params);
    // The key stays set: each tag starts again from the kept pad states.
    const auto hmac = [context](const uint8_t* data, std::size_t size, uint8_t* out) {
        std::size_t length = 0;
        EVP_MAC_init(context, nullptr, 0, nullptr);
        EVP_MAC_update(context, data, size);
        EVP_MAC_final(context, out, &length, 32);
    };
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kDatagrams; ++i) {
            const auto header = PingHeader(static_cast<uint16_t>(sequence + i / kPeers));
            std::memcpy(datagrams[i].data(), header.data(), header.size());
            if (tagged) {
                uint8_t* trailer = datagrams[i].data() + 12;
                // Incremented before use, so each peer's first number is 1; a 0 would fail the
                // receiver's test against its initial 0.
                const uint32_t auth = ++authSequences[static_cast<std::size_t>(i % kPeers)];
                const uint32_t big = __builtin_bswap32(auth);
                std::memcpy(trailer, &big, 4);
                // The tag covers 16 bytes, the header and the auth sequence, so a change to either
                // makes the check fail.
                hmac(datagrams[i].data(), 16, trailer + 4);
            }
            senders[i] = PeerAddress(i % kPeers);
        }
        sequence = static_cast<uint16_t>(sequence + kDatagrams / kPeers);
        state.ResumeTiming();
        for (int i = 0; i < kDatagrams; ++i) {
            const uint8_t* d = datagrams[i].data();
            // The header is big-endian: bytes 1 and 2 holding 0x01 and 0x02 give 258.
            const uint16_t seq = static_cast<uint16_t>((d[1] << 8) | d[2]);
            const uint16_t payload = static_cast<uint16_t>((d[10] << 8) | d[11]);
            if (d[0] != 5 || payload != 0) {
                continue;
            }
            Peer* peer = nullptr;
            // A linear search: peer 0 is found at the first compare and peer 15 at the sixteenth.
            for (Peer& candidate : peers) {
                if (candidate.address == senders[i]) {
                    peer = &candidate;
                    break;
                }
            }
            if (peer == nullptr) {
                continue;
            }
            if (tagged) {
                uint8_t tag[32];
                hmac(d, 16, tag);
                uint32_t big = 0;
                std::memcpy(&big, d + 12, 4);
                const uint32_t auth = __builtin_bswap32(big);
                // CRYPTO_memcmp takes the same time wherever the tags differ. The auth sequence
                // must also rise: after 5, another 5 or a 4 is skipped and 6 passes. The stored
                // number moves only once both tests have passed.
                if (CRYPTO_memcmp(tag, d + 16, 32) != 0 || auth <= peer->lastAuthSequence) {
                    continue;
                }
                peer->lastAuthSequence = auth;
                ++verified;
            }
            // The signed 16-bit difference survives wrap-around: 2 after 65535 gives 3 and is
            // newer, while 65535 after 2 gives -3 and is not.
            const auto newer = static_cast<int16_t>(static_cast<uint16_t>(seq - peer->remoteSequence));
            if (newer > 0) {
                // A step of 1 turns bits 1 into binary 11, and a step of 2 gives 101. From 32 on
                // no old bit would remain, and shifting a 32-bit value that far is undefined, so
                // the bits restart at 1. An old or repeated sequence leaves them alone but still
                // gets an answer.
                peer->receivedBits = newer >= 32 ? 1u : (peer->receivedBits << newer) | 1u;
                peer->remoteSequence = seq;
            }
            uint8_t* out = answers.data() + answerSize * i;
            const uint16_t local = peer->localSequence++;
            out[0] = 6;
            out[1] = static_cast<uint8_t>(local >> 8);
            out[2] = static_cast<uint8_t>(local);
            // The ack fields are filled after the update above, so the answer already acknowledges
            // the ping it replies to.
            out[3] = static_cast<uint8_t>(peer->remoteSequence >> 8);
            out[4] = static_cast<uint8_t>(peer->remoteSequence);
            const uint32_t bits = peer->receivedBits;
            out[5] = static_cast<uint8_t>(bits >> 24);
            out[6] = static_cast<uint8_t>(bits >> 16);
            out[7] = static_cast<uint8_t>(bits >> 8);
            out[8] = static_cast<uint8_t>(bits);
            out[9] = 0;
            out[10] = 0;
            out[11] = 0;
            if (tagged) {
                const uint32_t big = __builtin_bswap32(++peer->sendAuthSequence);
                std::memcpy(out + 12, &big, 4);
                hmac(out, 16, out + 16);
            }
        }
        // Makes the answers count as used, so the compiler can't drop the writes that build them.
        benchmark::DoNotOptimize(answers.data());
        benchmark::ClobberMemory();
    }
    EVP_MAC_CTX_free(context);
    EVP_MAC_free(mac);
    // A rejected datagram skips the answer and would make the floor look faster, so one miss voids
    // the result.
    if (tagged && verified != static_cast<int>(state.iterations()) * kDatagrams) {
        state.SkipWithError("a datagram did not verify");
    }
    state.SetItemsProcessed(state.iterations() * kDatagrams);
}

// Without tags this leaves parsing, lookup, ack bits and the 12-byte answer; the gap to the tagged
// floor is the cost of HMAC.
void BM_HostAnswers256PingsFloor(benchmark::State& state) { HandAnswersPings(state, false); }
BENCHMARK(BM_HostAnswers256PingsFloor)->Arg(kDatagrams);

// The closer counterpart of BM_HostAnswers256Pings, whose pings are tagged as well.
void BM_HostAnswers256TaggedPingsFloor(benchmark::State& state) { HandAnswersPings(state, true); }
BENCHMARK(BM_HostAnswers256TaggedPingsFloor)->Arg(kDatagrams);

// Sets all three field bits, so an entry takes its full 49 bytes: 4 for the id, 1 for the mask, 4
// for the snapshot number and 40 for ten floats. The rotation has unit length, as 0.36 + 0.64 = 1.
SnapshotEntry Entry(uint32_t index)
{
    SnapshotEntry entry;
    entry.networkId = index + 1;
    entry.fieldMask = kSnapshotPosition | kSnapshotRotation | kSnapshotScale;
    entry.snapshotNumber = 77;
    entry.position = {1.0f * index, 2.0f, 3.0f};
    entry.rotation = {0.0f, 0.0f, 0.6f, 0.8f};
    entry.scale = {1.0f, 1.0f, 1.0f};
    return entry;
}

void BM_SnapshotWriteAndRead(benchmark::State& state)
{
    std::vector<SnapshotEntry> entries;
    for (uint32_t i = 0; i < 64; ++i) {
        entries.push_back(Entry(i));
    }
    std::vector<uint8_t> payload;
    payload.reserve(1400);
    std::vector<SnapshotEntry> read(64);
    std::size_t written = 0;
    std::size_t count = 0;
    for (auto _ : state) {
        payload.clear();
        // Gets 64 entries, more than one payload takes; the return value says how many were
        // written.
        count = WriteSnapshotPayload(payload, entries);
        uint32_t cursor = 0;
        const auto limit = static_cast<uint32_t>(payload.size());
        const uint16_t entriesRead = ReadU16(payload.data(), cursor, limit);
        // The count read from the payload sizes the span, which must not exceed the 64 slots in
        // read.
        ReadSnapshotEntries(payload.data(), cursor, limit, std::span(read).first(entriesRead));
        written = payload.size();
        benchmark::DoNotOptimize(read.data());
        benchmark::ClobberMemory();
    }
    // 2 bytes of count plus 27 * 49 bytes of entries make 1,325. A change to the format or the
    // size limit shows up here, and the floor's offsets and argument then need the same change.
    if (written != 1325 || count != static_cast<std::size_t>(state.range(0))) {
        state.SkipWithError("the payload is not 27 entries in 1,325 bytes");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SnapshotWriteAndRead)->Arg(27);

// Swaps to big-endian on a little-endian machine, so 1 becomes 00 00 00 01. The memcpy allows any
// alignment, which matters because entries are 49 bytes apart.
inline void PutU32(uint8_t* out, uint32_t value)
{
    const uint32_t big = __builtin_bswap32(value);
    std::memcpy(out, &big, 4);
}

inline uint32_t GetU32(const uint8_t* in)
{
    uint32_t big = 0;
    std::memcpy(&big, in, 4);
    return __builtin_bswap32(big);
}

// Sends the bit pattern, not a converted number: 1.0f goes out as 3F 80 00 00, and GetFloat
// restores the identical value.
inline void PutFloat(uint8_t* out, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    PutU32(out, bits);
}

inline float GetFloat(const uint8_t* in)
{
    const uint32_t bits = GetU32(in);
    float value = 0.0f;
    std::memcpy(&value, &bits, 4);
    return value;
}

/// The same bytes with memcpy and byte swaps into a fixed buffer, and back.
void BM_SnapshotWriteAndReadFloor(benchmark::State& state)
{
    // Must stay at 28 or below: 2 + 28 * 49 = 1,374 bytes fit the 1,400-byte buffer, and 29
    // entries would not.
    const auto count = static_cast<int>(state.range(0));
    std::vector<SnapshotEntry> entries;
    for (int i = 0; i < count; ++i) {
        entries.push_back(Entry(static_cast<uint32_t>(i)));
    }
    std::array<uint8_t, 1400> buffer{};
    std::vector<SnapshotEntry> read(static_cast<std::size_t>(count));
    for (auto _ : state) {
        uint8_t* out = buffer.data();
        out[0] = static_cast<uint8_t>(count >> 8);
        out[1] = static_cast<uint8_t>(count);
        out += 2;
        for (const SnapshotEntry& e : entries) {
            PutU32(out, e.networkId);
            out[4] = e.fieldMask;
            PutU32(out + 5, e.snapshotNumber);
            // This order fixes the layout, and the reading loop below must take the fields back in
            // the same order.
            const float fields[10] = {e.position.x, e.position.y, e.position.z, e.rotation.x, e.rotation.y,
                                      e.rotation.z, e.rotation.w, e.scale.x,    e.scale.y,    e.scale.z};
            for (int f = 0; f < 10; ++f) {
                // Field f starts at 9 + 4 * f, so the last one, at 45, ends exactly at the entry's
                // 49 bytes.
                PutFloat(out + 9 + 4 * f, fields[f]);
            }
            out += 49;
        }
        const uint8_t* in = buffer.data() + 2;
        // Taken from the buffer instead of count, so the reader depends on the written bytes as
        // the session's does.
        const int entriesRead = (buffer[0] << 8) | buffer[1];
        for (int i = 0; i < entriesRead; ++i, in += 49) {
            SnapshotEntry& e = read[static_cast<std::size_t>(i)];
            e.networkId = GetU32(in);
            e.fieldMask = in[4];
            e.snapshotNumber = GetU32(in + 5);
            e.position = {GetFloat(in + 9), GetFloat(in + 13), GetFloat(in + 17)};
            e.rotation = {GetFloat(in + 21), GetFloat(in + 25), GetFloat(in + 29), GetFloat(in + 33)};
            e.scale = {GetFloat(in + 37), GetFloat(in + 41), GetFloat(in + 45)};
        }
        benchmark::DoNotOptimize(read.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
// The same 27 entries that the session's writer is expected to fit, so both sides handle equal
// bytes.
BENCHMARK(BM_SnapshotWriteAndReadFloor)->Arg(27);

} // namespace

BENCHMARK_MAIN();
