/*
 * Drives the keyed join handshake and the authentication of datagrams over an in-memory network,
 * with real hosts and clients as well as hand-built datagrams. A join takes four steps: an
 * untagged request, a key message carrying a cookie, the request again with that cookie, and a
 * tagged accept. After that, traffic between the two sides carries a trailer made with their keys.
 * The later tests put forged, replayed, cut or misaddressed datagrams into a socket and check a
 * drop counter together with the state that must stay put. A datagram lies in its socket until the
 * owner's Update reads it, so tests copy it before that call.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Networking/BigEndian.h"
#include "Networking/NetworkSystem.h"
#include "Platform/SecureRandom.h"
#include "SessionFixture.h"
#include "Support/InMemoryNetwork.h"
#include "Support/KeyedPeers.h"
#include "Support/LogCapture.h"

namespace Orvek::Networking {
namespace {

using Testing::InMemoryTransport;
using Testing::JoinRequestPayload;
using Testing::KeyedPeer;
using Testing::LogCapture;
using Testing::Plain;

using Authentication = Session;

/// The datagram that waits index-th in socket.
std::vector<uint8_t> Waiting(InMemoryTransport* socket, std::size_t index) { return socket->CopyWaiting(index); }

TEST_F(Authentication, AJoinIsRequestKeyRequestWithCookieThenTaggedAccept)
{
    LogCapture log;
    NetworkSystem& host = Host();
    NetworkSystem& client = Join("Guest");
    InMemoryTransport* hostSocket = network.At(kHostPort);
    // The tests count on the first client socket being given port 40000, which is how they find
    // it.
    const NetAddress clientAddress{Testing::InMemoryNetwork::kAddress, 40000};
    InMemoryTransport* clientSocket = network.At(clientAddress.port);
    ASSERT_NE(clientSocket, nullptr);

    // The copy leaves the datagram in the queue, so its bytes can be examined here and still be
    // handled by the host's next Update. For "Guest" the length is 12 header bytes, 1 for the
    // name's length, 5 for the name and 32 for the key, 50 in total.
    const auto request = Waiting(hostSocket, 0);
    ASSERT_EQ(request.size(), 12u + 1u + 5u + 32u) << "name and key, untagged";
    EXPECT_EQ(request[0], 1);
    host.Update(0.05f);
    EXPECT_EQ(host.GetPlayerCount(), 1) << "a request without a cookie takes no slot";
    const auto answer = Waiting(clientSocket, 0);
    // 68 is the 12-byte header, the host's 32-byte key at offset 12, the 16-byte cookie at 44 and,
    // at 60, the first 8 bytes of the client's key as the echo. Later tests rely on these offsets.
    ASSERT_EQ(answer.size(), 68u) << "the host's key, the cookie and the echo, untagged";
    EXPECT_EQ(answer[0], 21);
    // The answer must stay below one and a half times the request: 68 * 2 = 136 against 50 * 3 =
    // 150. A larger ratio would let a request under a borrowed address turn a little traffic into
    // much more.
    EXPECT_LT(answer.size() * 2, request.size() * 3) << "no amplification";
    EXPECT_EQ(std::memcmp(answer.data() + 12, host.GetSecurity().GetKeyPair().publicKey.data(), 32), 0);
    EXPECT_EQ(std::memcmp(answer.data() + 12 + 48, client.GetSecurity().GetKeyPair().publicKey.data(), 8), 0);

    client.Update(0.05f);
    EXPECT_TRUE(log.Contains("NetworkSystem: Received session key from host, authentication enabled"));
    const auto second = Waiting(hostSocket, 0);
    ASSERT_EQ(second.size(), request.size() + 16u) << "the request again, with the cookie";
    host.Update(0.05f);
    EXPECT_EQ(host.GetPlayerCount(), 2);
    const auto accept = Waiting(clientSocket, 0);
    // The trailer takes 36 bytes, so with the header a tagged datagram is at least 48 bytes long.
    // The tests of cut datagrams build on that number.
    ASSERT_EQ(accept.size(), 12u + 1u + 36u) << "the accept, tagged";
    EXPECT_EQ(accept[0], 2);
    client.Update(0.05f);
    EXPECT_TRUE(client.IsConnected());
    EXPECT_TRUE(log.Contains("NetworkSystem: Connected to host, assigned player id 1"));
    EXPECT_TRUE(log.Contains("NetworkSystem: Session key generated for HMAC authentication"));

    Step(1.5f);
    EXPECT_TRUE(client.IsConnected());
    EXPECT_GT(host.GetPing(), 0.0f) << "tagged pings and pongs go both ways";
    // No mismatch on either side means that host and client arrived at matching keys, since the
    // pings above travelled under them.
    EXPECT_EQ(host.GetSecurity().GetDropCount(DropReason::TagMismatch) +
                  client.GetSecurity().GetDropCount(DropReason::TagMismatch),
              0u);
}

TEST_F(Authentication, ACookieOnlyAdmitsItsAddressAndKeyForTwoPeriods)
{
    NetworkSystem& host = Host();
    // A bare transport has no client logic behind it, so the host's answers stay in its queue to
    // be counted and nothing reacts to them.
    InMemoryTransport joiner(network);
    ASSERT_TRUE(joiner.Bind(0));
    InMemoryTransport other(network);
    ASSERT_TRUE(other.Bind(0));
    KeyedPeer keys(network);
    KeyedPeer otherKeys(network);
    InMemoryTransport* hostSocket = network.At(kHostPort);
    // Updating by 0.0 seconds reads the queue without moving the clock, so the cookie does not age
    // while the wrong requests are tried.
    const auto deliver = [&](const NetAddress& from, const std::vector<uint8_t>& datagram) {
        hostSocket->Deliver(from, datagram.data(), static_cast<int32_t>(datagram.size()));
        host.Update(0.0f);
    };
    deliver(joiner.Address(), Plain(NetMessageType::ConnectionRequest, JoinRequestPayload("J", keys.PublicKey())));
    const auto answer = joiner.CopyWaiting(0);
    ASSERT_EQ(answer.size(), 68u);
    joiner.DropWaiting();
    // This points into answer, which must stay unchanged for as long as the cookie is used, down
    // to withCookie.
    const uint8_t* cookie = answer.data() + 12 + 32;

    // A row changes one of the two things the cookie is bound to and keeps the other, so a failure
    // shows which of them went unchecked.
    const struct {
        const char* what;
        NetAddress from;
        const uint8_t* key;
        InMemoryTransport* answered;
    } wrong[] = {
        {"another address", other.Address(), keys.PublicKey(), &other},
        {"another key", joiner.Address(), otherKeys.PublicKey(), &joiner},
    };
    for (const auto& w : wrong) {
        deliver(w.from, Plain(NetMessageType::ConnectionRequest, JoinRequestPayload("J", w.key, cookie)));
        EXPECT_EQ(host.GetPlayerCount(), 1) << w.what;
        ASSERT_EQ(w.answered->Waiting(), 1u) << w.what << ": answered with a fresh key message";
        // Offset 44 holds the new cookie. It must differ from the first one because it was made
        // for another address or another key.
        EXPECT_NE(std::memcmp(w.answered->CopyWaiting(0).data() + 44, cookie, 16), 0) << w.what;
        w.answered->DropWaiting();
    }

    // Good through the next period, not the one after.
    const auto withCookie = Plain(NetMessageType::ConnectionRequest, JoinRequestPayload("J", keys.PublicKey(), cookie));
    // The request is queued after 9.9 seconds but judged in the next update, 10.1 seconds after
    // its cookie was issued, and is then treated like one without a cookie. The late peer below
    // returns its cookie after 5.0 seconds and gets in.
    host.Update(9.9f);
    hostSocket->Deliver(joiner.Address(), withCookie.data(), static_cast<int32_t>(withCookie.size()));
    host.Update(0.2f);
    EXPECT_EQ(host.GetPlayerCount(), 1) << "two periods old";
    EXPECT_EQ(joiner.Waiting(), 1u) << "answered with a fresh key message";
    joiner.DropWaiting();

    KeyedPeer late(network);
    ASSERT_TRUE(late.Socket().Bind(0));
    const auto lateFirst = Plain(NetMessageType::ConnectionRequest, JoinRequestPayload("L", late.PublicKey()));
    hostSocket->Deliver(late.Address(), lateFirst.data(), static_cast<int32_t>(lateFirst.size()));
    host.Update(0.0f);
    const auto lateAnswer = late.Socket().CopyWaiting(0);
    ASSERT_EQ(lateAnswer.size(), 68u);
    late.Socket().DropWaiting();
    host.Update(5.0f); // into the next period
    const auto lateRequest =
        Plain(NetMessageType::ConnectionRequest, JoinRequestPayload("L", late.PublicKey(), lateAnswer.data() + 44));
    hostSocket->Deliver(late.Address(), lateRequest.data(), static_cast<int32_t>(lateRequest.size()));
    host.Update(0.0f);
    EXPECT_EQ(host.GetPlayerCount(), 2) << "last period's cookie still admits";
}

TEST_F(Authentication, RequestsThatCannotJoinAreDroppedUnanswered)
{
    NetworkSystem& host = Host();
    InMemoryTransport joiner(network);
    ASSERT_TRUE(joiner.Bind(0));
    InMemoryTransport* hostSocket = network.At(kHostPort);
    const auto deliver = [&](const std::vector<uint8_t>& datagram) {
        hostSocket->Deliver(joiner.Address(), datagram.data(), static_cast<int32_t>(datagram.size()));
        host.Update(0.0f);
    };
    KeyedPeer keys(network);
    std::vector<uint8_t> cutKey = JoinRequestPayload("K", keys.PublicKey());
    // Removing one byte leaves 31 of the key's 32 bytes.
    cutKey.pop_back();
    const struct {
        const char* what;
        std::vector<uint8_t> datagram;
        DropReason reason;
    } requests[] = {
        // A player built without the key exchange asks with its name alone: it cannot pass, and hears nothing.
        {"name only", Plain(NetMessageType::ConnectionRequest, Name("Old")), DropReason::BadRequest},
        {"empty name", Plain(NetMessageType::ConnectionRequest, JoinRequestPayload("", keys.PublicKey())),
         DropReason::BadRequest},
        {"key cut short", Plain(NetMessageType::ConnectionRequest, cutKey), DropReason::BadRequest},
        {"not a request", Plain(NetMessageType::LobbyReady, {1}), DropReason::Unauthenticated},
        {"a key message", Plain(NetMessageType::SessionKeyExchange, std::vector<uint8_t>(56, 1)),
         DropReason::Unauthenticated},
    };
    for (const auto& r : requests) {
        // Three rows share BadRequest, so the counter is compared with its value just before the
        // row and not with a fixed number.
        const uint32_t before = host.GetSecurity().GetDropCount(r.reason);
        deliver(r.datagram);
        EXPECT_EQ(host.GetSecurity().GetDropCount(r.reason), before + 1) << r.what;
        EXPECT_EQ(joiner.Waiting(), 0u) << r.what;
        EXPECT_EQ(host.GetPlayerCount(), 1) << r.what;
    }
    EXPECT_EQ(host.GetSecurity().GetSenderRecordCount(), 0u) << "strangers are never charged";

    // A low-order key gets its cookie like any other, and then no admission.
    std::vector<uint8_t> lowOrder(32, 0);
    deliver(Plain(NetMessageType::ConnectionRequest, JoinRequestPayload("Z", lowOrder.data())));
    const auto answer = joiner.CopyWaiting(0);
    ASSERT_EQ(answer.size(), 68u);
    joiner.DropWaiting();
    // The key is judged once a valid cookie has come back: the first request got the ordinary
    // 68-byte answer, while this one is counted as LowOrderKey and gets neither a slot nor a
    // reply.
    deliver(Plain(NetMessageType::ConnectionRequest, JoinRequestPayload("Z", lowOrder.data(), answer.data() + 44)));
    EXPECT_EQ(host.GetSecurity().GetDropCount(DropReason::LowOrderKey), 1u);
    EXPECT_EQ(host.GetPlayerCount(), 1);
    EXPECT_EQ(joiner.Waiting(), 0u);
}

TEST_F(Authentication, AFullHostRefusesWithATaggedReject)
{
    // The host itself takes the single slot, so the first client to ask is already one too many.
    NetworkSystem& host = Host(1);
    LogCapture log;
    NetworkSystem& client = Join("One");
    Step(0.2f);
    EXPECT_TRUE(log.Contains("NetworkSystem: Connection rejected: Server full"));
    EXPECT_EQ(client.GetRole(), NetworkRole::None);
    // To tag the reject, the host needs keys for a client it will not keep, and the peer entry has
    // to be gone afterwards. The tag matters because a client that holds keys drops an untagged
    // reject as too short.
    EXPECT_TRUE(host.GetPeers().empty()) << "the refused client keeps no keys on the host";
}

TEST_F(Authentication, AFailingRandomSourceStartsNoSession)
{
    // The source signals failure by its return value and leaves the cause in error. The log prints
    // that cause in hexadecimal: 0x0B is 11, the value of EAGAIN on Linux.
    const SecureRandomSource failing = [](uint8_t*, std::size_t, int& error) {
        error = EAGAIN;
        return false;
    };
    for (const bool hosting : {true, false}) {
        // A new system for either role keeps the failed hosting attempt from influencing the join.
        NetworkSystem system([this] { return network.MakeTransport(); }, failing);
        LogCapture log;
        EXPECT_FALSE(hosting ? system.HostGame(kHostPort, "H") : system.JoinGame("127.0.0.1", kHostPort, "C"));
        EXPECT_TRUE(log.Contains(std::string(Platform::SecureRandomCallName()) +
                                 " failed (status=0x0000000B) — cannot generate secure session key"));
        EXPECT_EQ(system.GetRole(), NetworkRole::None);
        // A socket left behind would keep its port taken. The port checked depends on the role:
        // the host's own, or the first one handed to a client.
        EXPECT_EQ(network.At(hosting ? kHostPort : 40000), nullptr) << "no socket left bound";
        EXPECT_FALSE(log.Contains("Hosting on port"));
    }
}

TEST_F(Authentication, AKeyMessageIsTakenOnlyAsTheAnswerToOurRequestBeforeTheJoin)
{
    // A client whose host is played by hand.
    KeyedPeer fakeHost(network);
    // Binding before the client joins gives the client's request a socket to arrive in at the
    // host's address.
    ASSERT_TRUE(fakeHost.Socket().Bind(kHostPort));
    NetworkSystem& client = Join("C");
    InMemoryTransport* clientSocket = network.At(40000);
    ASSERT_NE(clientSocket, nullptr);
    LogCapture log;
    const auto deliver = [&](const std::vector<uint8_t>& datagram) {
        clientSocket->Deliver(kHostAddress, datagram.data(), static_cast<int32_t>(datagram.size()));
        client.Update(0.0f);
    };
    // Builds the 56-byte payload of a key message: the host's 32-byte key, filler up to byte 48
    // where the cookie goes, then the first 8 bytes of the client's key as the echo.
    std::vector<uint8_t> answer(fakeHost.PublicKey(), fakeHost.PublicKey() + 32);
    answer.resize(48, 0xC0);
    answer.insert(answer.end(), client.GetSecurity().GetKeyPair().publicKey.begin(),
                  client.GetSecurity().GetKeyPair().publicKey.begin() + 8);

    auto wrongEcho = answer;
    // The echo fills bytes 48 to 55, so index 50 spoils the echo alone and leaves the host's key
    // as it was.
    wrongEcho[50] ^= 1;
    deliver(Plain(NetMessageType::SessionKeyExchange, wrongEcho));
    EXPECT_EQ(client.GetSecurity().GetDropCount(DropReason::KeyExchangeIgnored), 1u)
        << "answers somebody else's request";
    EXPECT_FALSE(log.Contains("Received session key"));
    deliver(Plain(NetMessageType::LobbyState, {0}));
    EXPECT_EQ(client.GetSecurity().GetDropCount(DropReason::Unauthenticated), 1u) << "nothing else before the key";

    auto lowOrder = answer;
    std::fill(lowOrder.begin(), lowOrder.begin() + 32, 0);
    // Turning this key down must leave the client still joining and not end the attempt, because
    // AdmitClient below completes the same join.
    deliver(Plain(NetMessageType::SessionKeyExchange, lowOrder));
    EXPECT_TRUE(log.Contains("NetworkSystem: Received zero session key (host CSPRNG failure?), rejecting"));
    EXPECT_FALSE(client.IsConnected());

    ASSERT_TRUE(fakeHost.AdmitClient(client, kHostPort, 4)) << "the real answer still gets through";
    EXPECT_EQ(client.GetLocalPlayerId(), 4);
    // The same answer would have been taken before the join. Now the keys are set, and replacing
    // them would cut the client off from its host; the tagged ping that follows tests exactly
    // this.
    deliver(Plain(NetMessageType::SessionKeyExchange, answer));
    EXPECT_TRUE(log.Contains("NetworkSystem: SessionKeyExchange received but key already set, ignoring"));
    EXPECT_TRUE(client.IsConnected());
    deliver(fakeHost.Tagged(NetMessageType::Ping, {}));
    EXPECT_EQ(fakeHost.ReceiveVerified(), 1) << "the old keys still hold: the pong verifies";
}

/// A host with two keyed players, A and B, and the state of A that no forged datagram may touch.
class HostUnderAttack : public Session {
protected:
    // The test holds the keys and sockets of A and B, so it can tag, alter and send their
    // datagrams itself. The three players are the host, A and B, and A sits at index 1 of the
    // lobby.
    void SetUp() override
    {
        host = &Host();
        a = &KeyedClient(*host, "A");
        b = &KeyedClient(*host, "B");
        ASSERT_EQ(host->GetPlayerCount(), 3);
        // A's first datagrams: a ready change the host takes, kept to be replayed.
        for (int i = 0; i < 3; ++i) {
            // The bytes are stored before they are sent, so sent holds exact copies of what the
            // host receives, oldest first: front() is two datagrams older than back().
            sent.push_back(a->Tagged(NetMessageType::LobbyReady, {1}));
            a->Send(sent.back());
        }
        host->Update(0.0f);
        // Emptying the queues keeps the host's replies to this setup out of later counts.
        a->Socket().DropWaiting();
        b->Socket().DropWaiting();
    }

    // What an accepted datagram could move: the receive time, the sequence window, the rate-limit
    // tokens and the round trip time.
    struct Snapshot {
        float lastReceiveTime;
        uint16_t remoteSequence;
        uint32_t receivedBits;
        float packetTokens;
        float byteTokens;
        float rtt;
    };
    // The values are copied because the peer changes in place; a kept pointer would compare the
    // peer with itself. EXPECT is used since ASSERT returns without a value, which does not
    // compile in a function that returns one.
    Snapshot Of(const NetAddress& address) const
    {
        const NetworkPeer* peer = PeerAt(*host, address);
        EXPECT_NE(peer, nullptr);
        return {peer->lastReceiveTime,     peer->remoteSequence,    peer->receivedBits,
                peer->packetBucket.tokens, peer->byteBucket.tokens, peer->roundTripTime};
    }

    NetworkSystem* host = nullptr;
    KeyedPeer* a = nullptr;
    KeyedPeer* b = nullptr;
    std::vector<std::vector<uint8_t>> sent;
};

TEST_F(HostUnderAttack, ForgedReplayedAndCutDatagramsTouchNoPlayer)
{
    const auto flip = [](std::vector<uint8_t> d, std::size_t at) {
        d[at] ^= 0x01;
        return d;
    };
    // Resizing also lengthens: the bare 12-byte disconnect below is padded with zero bytes to 48.
    const auto cut = [](std::vector<uint8_t> d, std::size_t length) {
        d.resize(length, 0);
        return d;
    };
    std::vector<uint8_t> older; // beyond the window: 70 accepted since
    // Tagged now but held back until the rows are done, so its acceptance at the end shows that
    // the changed copies did not use up its sequence. Its 49 bytes are the header, one payload
    // byte at 12 and the trailer from 13 on, which is where the flips aim. The payload 0 would
    // clear A's ready flag if a changed copy got through.
    const std::vector<uint8_t> fresh = a->Tagged(NetMessageType::LobbyReady, {0});
    // Below 48 bytes, header plus trailer, a datagram counts as TagTooShort. From 48 on its last
    // 36 bytes are taken for a trailer and fail as TagMismatch. So the cuts to 47 and 40 give the
    // first reason, and the 72-byte call and the 48-byte disconnect give the second.
    const struct {
        const char* what;
        std::function<std::vector<uint8_t>()> datagram;
        bool underB; // sent under B's address instead of A's
        DropReason reason;
    } rows[] = {
        {"tag changed", [&] { return flip(fresh, fresh.size() - 1); }, false, DropReason::TagMismatch},
        {"payload byte changed", [&] { return flip(fresh, 12); }, false, DropReason::TagMismatch},
        {"header byte changed", [&] { return flip(fresh, 3); }, false, DropReason::TagMismatch},
        {"auth sequence changed", [&] { return flip(fresh, 13); }, false, DropReason::TagMismatch},
        {"the same datagram again", [&] { return sent.back(); }, false, DropReason::Replay},
        {"an older one within 64", [&] { return sent.front(); }, false, DropReason::Replay},
        {"A's datagram under B's address", [&] { return fresh; }, true, DropReason::TagMismatch},
        {"A's snapshot under B's address",
         [&] {
             // The tag is genuine but made with A's keys. The host checks it against the keys held
             // for the sender's address, here B's, so one player cannot act for another.
             return a->Tagged(NetMessageType::EntitySnapshot,
                              {0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
         },
         true, DropReason::TagMismatch},
        {"A's ownership request under B's address",
         [&] {
             return a->Tagged(NetMessageType::ReliableEnvelope, {0, 1, 14, 0, 0, 0, 1});
         },
         true, DropReason::TagMismatch},
        {"cut to 47 bytes", [&] { return cut(fresh, 47); }, false, DropReason::TagTooShort},
        {"cut to 40 bytes", [&] { return cut(fresh, 40); }, false, DropReason::TagTooShort},
        {"untagged", [&] { return Plain(NetMessageType::LobbyReady, {0}); }, false, DropReason::TagTooShort},
        {"untagged, long enough for a trailer",
         [&] { return Plain(NetMessageType::RPCCall, std::vector<uint8_t>(60, 0)); }, false, DropReason::TagMismatch},
        {"untagged under B's address", [&] { return Plain(NetMessageType::Disconnect, {}); }, true,
         DropReason::TagTooShort},
        {"untagged disconnect, padded", [&] { return cut(Plain(NetMessageType::Disconnect, {}), 48); }, true,
         DropReason::TagMismatch},
    };
    for (const auto& row : rows) {
        const NetAddress victim = row.underB ? b->Address() : a->Address();
        const Snapshot before = Of(victim);
        const uint32_t dropped = host->GetSecurity().GetDropCount(row.reason);
        a->SendAs(victim, row.datagram());
        // No time passes in this update, so no tokens are refilled and the floats below can be
        // compared for exact equality.
        host->Update(0.0f);
        EXPECT_EQ(host->GetSecurity().GetDropCount(row.reason), dropped + 1) << row.what;
        ASSERT_EQ(host->GetPlayerCount(), 3) << row.what;
        const Snapshot after = Of(victim);
        EXPECT_EQ(after.lastReceiveTime, before.lastReceiveTime) << row.what;
        EXPECT_EQ(after.remoteSequence, before.remoteSequence) << row.what;
        EXPECT_EQ(after.receivedBits, before.receivedBits) << row.what;
        EXPECT_EQ(after.packetTokens, before.packetTokens) << row.what;
        EXPECT_EQ(after.byteTokens, before.byteTokens) << row.what;
        EXPECT_EQ(host->GetSecurity().FindSenderRecord(victim), nullptr) << row.what << ": nobody is charged";
        EXPECT_TRUE(host->GetLobby()[1].ready) << row.what << ": A's ready flag stays";
    }
    // An 11-byte datagram never reaches the checks.
    a->Send(cut(fresh, 11));
    host->Update(0.0f);
    EXPECT_EQ(host->GetPlayerCount(), 3);

    // The genuine datagram still passes after all of that; then one older than the window is refused.
    a->Send(fresh);
    host->Update(0.0f);
    // The flag going false shows that the payload of fresh was applied.
    EXPECT_FALSE(host->GetLobby()[1].ready);
    older = sent.front();
    // 70 accepted pongs move the 64-wide window past sent.front(), which is then refused for its
    // age and not as a remembered duplicate. Both cases count as Replay, so the total is read
    // again just before the send.
    for (int i = 0; i < 70; ++i) {
        a->Send(a->Tagged(NetMessageType::Pong, {}));
        host->Update(0.02f);
    }
    const uint32_t replays = host->GetSecurity().GetDropCount(DropReason::Replay);
    a->Send(older);
    host->Update(0.0f);
    EXPECT_EQ(host->GetSecurity().GetDropCount(DropReason::Replay), replays + 1) << "beyond the window";
}

TEST_F(HostUnderAttack, AJoinRequestUnderAPlayersAddressMovesNothing)
{
    const NetAddress to = a->Address();
    const uint8_t payload[4] = {0, 0, 0, 9};
    // Leaves an unacknowledged message in the outbox as the target of the forged ack. If the host
    // took acks from an untagged request, the outbox would empty and A might never get the
    // message.
    host->GetReliable().Send(to, NetMessageType::OwnershipGranted, payload, 4, host->GetClock());
    ASSERT_EQ(host->GetReliable().GetOutbox().size(), 1u);
    const uint16_t reliable = host->GetReliable().GetOutbox().front().reliableSequence;
    const Snapshot before = Of(to);
    // Its ack covers the pending message; it carries B's key, or A's.
    for (const uint8_t* key : {b->PublicKey(), a->PublicKey()}) {
        b->SendAs(to, Plain(NetMessageType::ConnectionRequest, JoinRequestPayload("A", key),
                            {0, 77, reliable, 0xFFFFFFFFu, 255, 0}));
        host->Update(0.0f);
        EXPECT_EQ(host->GetReliable().GetOutbox().size(), 1u) << "the pending message stays";
        EXPECT_EQ(Of(to).lastReceiveTime, before.lastReceiveTime);
        EXPECT_EQ(Of(to).remoteSequence, before.remoteSequence);
        EXPECT_EQ(Of(to).rtt, before.rtt);
    }
    // Two requests but one drop: the one with B's key is refused, while the one with A's own key
    // is what a client repeats when its accept got lost, so it is answered and not counted.
    EXPECT_EQ(host->GetSecurity().GetDropCount(DropReason::PeerRequest), 1u);
    EXPECT_EQ(a->ReceiveVerified(), 2) << "the pending envelope, and with A's own key (a lost accept) the accept again";
    EXPECT_EQ(host->GetPlayerCount(), 3);
}

TEST_F(HostUnderAttack, TenJunkDatagramsUnderAPlayersAddressBanNobody)
{
    for (int i = 0; i < 10; ++i) {
        // 12 + 40 = 52 bytes is long enough for a trailer, so these ten fail on the tag, like the
        // ten that carry B's tag. Together they make the 20 counted below.
        b->SendAs(a->Address(), Plain(NetMessageType::LobbyReady, std::vector<uint8_t>(40, 0)));
        b->SendAs(a->Address(), b->Tagged(NetMessageType::EntitySpawn, {1}));
    }
    Step(0.05f);
    EXPECT_EQ(host->GetPlayerCount(), 3) << "no kick";
    // A record here would charge A for datagrams it did not send.
    EXPECT_EQ(host->GetSecurity().FindSenderRecord(a->Address()), nullptr);
    EXPECT_EQ(host->GetSecurity().GetDropCount(DropReason::TagMismatch), 20u);
}

/// A host, its real client A and B, and what the host sends them: the client's view of forgeries.
class ClientUnderAttack : public Session {
protected:
    void SetUp() override
    {
        host = &Host();
        a = &Join("A");
        b = &Join("B");
        Step(0.2f);
        ASSERT_TRUE(a->IsConnected());
        ASSERT_TRUE(b->IsConnected());
        ASSERT_EQ(a->GetLocalPlayerId(), 1);
        // The host lists its peers in join order, A before B, and their addresses lead to the
        // client sockets.
        aSocket = network.At(host->GetPeers()[0].address.port);
        bSocket = network.At(host->GetPeers()[1].address.port);
        aSocket->DropWaiting();
        bSocket->DropWaiting();
        // The host's lobby to both, kept before the clients take it.
        host->SetReady(true);
        // Copying leaves the datagram queued, so the client's Update below still accepts it. That
        // acceptance is what makes toA a replay later, while toB serves as a genuine datagram
        // tagged for someone else.
        toA = aSocket->CopyWaiting(0);
        toB = bSocket->CopyWaiting(0);
        ASSERT_FALSE(toA.empty());
        a->Update(0.0f);
        b->Update(0.0f);
    }

    // The default sender is the host, so a forged datagram gets past the address check and meets
    // the later ones.
    void Deliver(const std::vector<uint8_t>& datagram, const NetAddress& from = kHostAddress)
    {
        aSocket->Deliver(from, datagram.data(), static_cast<int32_t>(datagram.size()));
        a->Update(0.0f);
    }

    NetworkSystem* host = nullptr;
    NetworkSystem* a = nullptr;
    NetworkSystem* b = nullptr;
    InMemoryTransport* aSocket = nullptr;
    InMemoryTransport* bSocket = nullptr;
    std::vector<uint8_t> toA;
    std::vector<uint8_t> toB;
};

TEST_F(ClientUnderAttack, ForgedReplayedAndCrossPeerDatagramsTouchNothing)
{
    const auto flip = [](std::vector<uint8_t> d, std::size_t at) {
        d[at] ^= 0x01;
        return d;
    };
    const auto cut = [](std::vector<uint8_t> d, std::size_t length) {
        d.resize(length, 0);
        return d;
    };
    // The key message has 68 bytes, enough for a trailer, yet counts as ignored and not as a
    // mismatch: its type is looked at before any tag. The spawn is padded to 12 + 45 + 36 = 93
    // bytes so that a full payload is followed by a trailer of zeros.
    const struct {
        const char* what;
        std::vector<uint8_t> datagram;
        DropReason reason;
    } rows[] = {
        {"tag changed", flip(toA, toA.size() - 1), DropReason::TagMismatch},
        {"payload byte changed", flip(toA, 13), DropReason::TagMismatch},
        {"header byte changed", flip(toA, 9), DropReason::TagMismatch},
        {"the same datagram again", toA, DropReason::Replay},
        {"the host's datagram to B", toB, DropReason::TagMismatch},
        {"cut to 47 bytes", cut(toA, 47), DropReason::TagTooShort},
        {"cut to 40 bytes", cut(toA, 40), DropReason::TagTooShort},
        {"untagged", Plain(NetMessageType::ConnectionReject, Name("Server full")), DropReason::TagTooShort},
        {"untagged disconnect, padded", cut(Plain(NetMessageType::Disconnect, {}), 60), DropReason::TagMismatch},
        {"a forged key message", Plain(NetMessageType::SessionKeyExchange, std::vector<uint8_t>(56, 3)),
         DropReason::KeyExchangeIgnored},
        {"a spawn forged under the host's address",
         cut(Plain(NetMessageType::EntitySpawn, std::vector<uint8_t>(45, 0)), 12 + 45 + 36), DropReason::TagMismatch},
    };
    // Copied once before the loop, so changes cannot add up unnoticed from row to row.
    const NetworkPeer hostBefore = a->GetPeers().front();
    for (const auto& row : rows) {
        const uint32_t dropped = a->GetSecurity().GetDropCount(row.reason);
        Deliver(row.datagram);
        EXPECT_EQ(a->GetSecurity().GetDropCount(row.reason), dropped + 1) << row.what;
        ASSERT_TRUE(a->IsConnected()) << row.what;
        const NetworkPeer& hostNow = a->GetPeers().front();
        EXPECT_EQ(hostNow.lastReceiveTime, hostBefore.lastReceiveTime) << row.what;
        EXPECT_EQ(hostNow.remoteSequence, hostBefore.remoteSequence) << row.what;
        EXPECT_EQ(hostNow.packetBucket.tokens, hostBefore.packetBucket.tokens) << row.what;
        EXPECT_EQ(a->GetSecurity().FindSenderRecord(kHostAddress), nullptr) << row.what;
    }
    EXPECT_EQ(a->GetReplication().GetCount(), 0u) << "no forged spawn was taken";
    // From the host's address this datagram counted as Replay. The sender is checked first, so
    // here it counts as NotFromHost.
    Deliver(toA, {Testing::InMemoryNetwork::kAddress, 1234});
    EXPECT_EQ(a->GetSecurity().GetDropCount(DropReason::NotFromHost), 1u) << "from anyone but the host";

    // Ten junk datagrams under the host's address end nothing.
    for (int i = 0; i < 10; ++i) {
        // At 57 bytes these fail on the tag. If such failures were charged to the address they
        // claim, the client would end up dropping its own host.
        Deliver(Plain(NetMessageType::EntitySpawn, std::vector<uint8_t>(45, 0)));
    }
    EXPECT_TRUE(a->IsConnected()) << "no self-disconnect";
    // Running both sides on for a while would bring out a delayed disconnect or a session that no
    // longer verifies.
    Step(1.5f);
    EXPECT_TRUE(a->IsConnected());
    EXPECT_EQ(host->GetPlayerCount(), 3);
}

} // namespace
} // namespace Orvek::Networking
