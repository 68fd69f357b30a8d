// The cost of authentication: one datagram tagged on send and checked on receive, beside OpenSSL's one-shot
// HMAC-SHA256 of the same bytes twice; and the host's update with 256 authenticated pings from 16 players.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "Networking/BigEndian.h"
#include "Networking/NetworkSecurity.h"
#include "Networking/NetworkSystem.h"
#include "Support/InMemoryNetwork.h"
#include "Support/KeyedPeers.h"

namespace {

using namespace Orvek::Networking;
using Orvek::Testing::InMemoryNetwork;
using Orvek::Testing::KeyedPeer;

// Shared by sender and receiver, and by the floor, so all of them hash under the same key.
constexpr std::array<uint8_t, 32> kKey = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                          17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

/// Tag (sequence and HMAC appended), then the receiver's check: length, tag in constant time, replay window,
/// strip. Arg: the whole datagram's length.
void BM_TagAndCheck(benchmark::State& state)
{
    // Must be at least kAuthTrailerSize, or the unsigned subtraction below wraps, and at most
    // kMaxDatagramSize, the size of the array.
    const auto length = static_cast<uint32_t>(state.range(0));
    const uint32_t body = length - kAuthTrailerSize;
    // Each end has its own key object, set once before the loop, so key setup is not part of the
    // measured time.
    HmacKey sendKey;
    HmacKey receiveKey;
    sendKey.Set(kKey.data(), kKey.size());
    receiveKey.Set(kKey.data(), kKey.size());
    // Lives across iterations, so a sequence number used twice would be refused.
    ReplayWindow window;
    std::array<uint8_t, kMaxDatagramSize> datagram{};
    for (uint32_t i = 0; i < body; ++i) {
        datagram[i] = static_cast<uint8_t>(i * 7);
    }
    uint32_t sequence = 0;
    uint32_t accepted = 0;
    for (auto _ : state) {
        // The number goes in before tagging because the tag covers it. With length 48 the body is
        // 12 bytes, the number takes 12 to 15, the tag is computed over the first 16 bytes and
        // lands at 16 to 47.
        Store32(datagram.data() + body, sequence++);
        sendKey.Tag(datagram.data(), body + 4, datagram.data() + body + 4);

        uint32_t received = length;
        uint8_t tag[kTagSize];
        // Tested before the subtractions that follow, which would wrap on a datagram shorter than
        // its trailer.
        if (received >= kPacketHeaderSize + kAuthTrailerSize) {
            receiveKey.Tag(datagram.data(), received - kTagSize, tag);
            // The order matters: the replay window is consulted only once the tag matches, so a
            // datagram with a wrong tag can't affect it.
            if (ConstantTimeEqual(tag, datagram.data() + received - kTagSize, kTagSize) &&
                window.Check(Load32(datagram.data() + received - kAuthTrailerSize)) == ReplayVerdict::New) {
                received -= kAuthTrailerSize;
                // Reads the stripped length, so the compiler can't discard the strip as unused.
                accepted += received > 0 ? 1 : 0;
            }
        }
        benchmark::DoNotOptimize(accepted);
        benchmark::ClobberMemory();
    }
    // A refused datagram skips work and would flatter the time, so every iteration has to be
    // accepted.
    if (accepted != state.iterations()) {
        state.SkipWithError("a datagram did not verify");
    }
    // Counts each datagram once, trailer included, although its bytes are hashed on both ends.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
// 48 is a 12-byte body with its 36-byte trailer; 1397 leaves a body of 1361 bytes.
BENCHMARK(BM_TagAndCheck)->Arg(48)->Arg(1397);

/// OpenSSL's one-shot HMAC-SHA256 of the same bytes, once for the sender and once for the receiver.
void BM_TagAndCheckFloor(benchmark::State& state)
{
    const auto length = static_cast<uint32_t>(state.range(0));
    const uint32_t body = length - kAuthTrailerSize;
    std::array<uint8_t, kMaxDatagramSize> datagram{};
    for (uint32_t i = 0; i < body; ++i) {
        datagram[i] = static_cast<uint8_t>(i * 7);
    }
    uint8_t tag[32];
    unsigned int tagLength = 0;
    for (auto _ : state) {
        // The one-shot call sets up the key each time, unlike the key objects above. The tag goes
        // into the datagram itself, right behind the bytes it covers.
        HMAC(EVP_sha256(), kKey.data(), kKey.size(), datagram.data(), body + 4, datagram.data() + body + 4, &tagLength);
        // The same input length as the first call, since length - kTagSize equals body + 4. Its
        // result goes to a separate buffer and is not compared.
        HMAC(EVP_sha256(), kKey.data(), kKey.size(), datagram.data(), length - kTagSize, tag, &tagLength);
        benchmark::DoNotOptimize(tag);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TagAndCheckFloor)->Arg(48)->Arg(1397);

/// The portable block function beside the one the CPU picked, for the record.
void BM_SHA256Transform(benchmark::State& state)
{
    // Carried from one call to the next, so each block depends on the one before and the calls
    // form a chain. The zero start is not a real hash state, but only the time matters here.
    uint32_t stateWords[8] = {};
    std::array<uint8_t, 64> block{};
    const bool extensions = state.range(0) == 1;
    // The extension path must not run on a CPU without those instructions, so it is skipped before
    // the loop. The portable run gets past this test on any CPU.
    if (extensions && !SHA256::HasShaExtensions()) {
        state.SkipWithError("no SHA extensions on this CPU");
        return;
    }
    for (auto _ : state) {
        if (extensions) {
            SHA256::TransformShaExtensions(stateWords, block.data());
        } else {
            SHA256::TransformPortable(stateWords, block.data());
        }
        benchmark::DoNotOptimize(stateWords);
    }
    state.SetBytesProcessed(state.iterations() * 64);
}
// 0 runs the portable function and 1 the one using SHA extensions.
BENCHMARK(BM_SHA256Transform)->Arg(0)->Arg(1);

constexpr int kPlayers = 16;
constexpr int kDatagrams = 256;
constexpr uint16_t kHostPort = 7777;

/// The host's update taking 256 tagged pings from 16 joined players and answering each with a tagged pong.
void BM_HostAnswers256AuthenticatedPings(benchmark::State& state)
{
    InMemoryNetwork network;
    NetworkSystem host([&network] { return network.MakeTransport(); });
    host.GetConfig().maxPlayers = kPlayers + 1;
    host.GetConfig().maxPacketsPerSecond = 0.0f; // every iteration runs at the same clock
    // The loop updates with 0.0f, so an allowance that refills with time would run dry; each
    // iteration alone brings 256 * 48 = 12,288 bytes.
    host.GetConfig().maxBytesPerSecond = 0.0f;
    host.HostGame(kHostPort, "Host");
    std::vector<std::unique_ptr<KeyedPeer>> players;
    for (int i = 0; i < kPlayers; ++i) {
        players.push_back(std::make_unique<KeyedPeer>(network));
        if (!players.back()->JoinHost(host, kHostPort, "P")) {
            state.SkipWithError("a player could not join");
            return;
        }
    }
    uint16_t sequence = 1;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kDatagrams; ++i) {
            KeyedPeer& player = *players[static_cast<std::size_t>(i % kPlayers)];
            // Player i % 16 sends sequence + i / 16, so each player's 16 pings have consecutive
            // numbers that continue in the next iteration.
            player.Send(player.Tagged(NetMessageType::Ping, {}, {0, static_cast<uint16_t>(sequence + i / kPlayers)}));
        }
        sequence = static_cast<uint16_t>(sequence + kDatagrams / kPlayers);
        // Clears the pongs of the previous update outside the measured time.
        for (auto& player : players) {
            player->Socket().DropWaiting();
        }
        state.ResumeTiming();
        host.Update(0.0f);
    }
    // The counters are read after the loop and cover the whole run, so one ping refused for its
    // tag or as a replay voids the result.
    if (host.GetSecurity().GetDropCount(DropReason::TagMismatch) +
            host.GetSecurity().GetDropCount(DropReason::Replay) !=
        0) {
        state.SkipWithError("a ping did not verify");
    }
    state.SetItemsProcessed(state.iterations() * kDatagrams);
}
BENCHMARK(BM_HostAnswers256AuthenticatedPings)->Arg(kDatagrams);

} // namespace

BENCHMARK_MAIN();
