/*
 * Registers the multiplayer nodes of the visual script: hosting, joining, leaving, connection
 * state, ping and remote calls. NodeBuilder describes a node's pins, and a lambda does the work
 * through the network or rpcs service taken from the context at run time. Host Game and Join Game
 * choose between two execution outputs; Disconnect and Call RPC go through ThenContinue and have
 * one. A null service is tolerated: it yields the failed branch, no action, or a false or zero
 * value. Input indices count data pins only, so index 0 is the first pin after the execution pin.
 */
#include <string>

#include "Networking/NetworkControl.h"
#include "Networking/RPCControl.h"
#include "Scripting/ScriptServices.h"
#include "VisualScript/NodeRegistry.h"
#include "VisualScript/Nodes/BuiltinNodeFamilies.h"
#include "VisualScript/Nodes/NodeTargets.h"

namespace Orvek::VisualScript {

namespace {

using Inputs = std::vector<Value>;
using Outputs = std::vector<Value>;

constexpr NodeLook kNet{NodeCategory::Network, {0.3f, 0.8f, 0.4f}};
// These index the execution outputs in the order Host Game and Join Game list them, Success first
// and Failed second; reordering those pins means changing both numbers.
constexpr int32_t kNetworkSuccess = 0;
constexpr int32_t kNetworkFailed = 1;
// Serves both as the default of the Port pins and as the fallback in PortInput, so a port that is
// absent or not an Int also becomes 7777.
constexpr int32_t kDefaultPort = 7777;

/// A port input's low 16 bits: 70000 is 4464.
uint16_t PortInput(const Inputs& in, std::size_t index)
{
    // The cast wraps instead of rejecting: -1 becomes 65535.
    return static_cast<uint16_t>(InputOr<int32_t>(in, index, kDefaultPort));
}

} // namespace

void RegisterNetworkNodes(NodeRegistry& registry)
{
    NodeBuilder("Net_HostGame", "Host Game", "Start hosting a multiplayer game on the specified port")
        .Look(kNet)
        .Inputs({MakeExecInputPin(""), MakeIntPin("Port", In, kDefaultPort), MakeStringPin("Player Name", In, "Host")})
        .Outputs({MakeExecOutputPin("Success"), MakeExecOutputPin("Failed")})
        .Keywords({"network", "host", "server", "multiplayer", "lan"})
        .Execute(registry, [](ExecutionContext& context, const Inputs& in, Outputs&) {
            // The null test must stay first: && then skips HostGame, and the node leaves through
            // Failed.
            const bool hosted =
                context.Services().network != nullptr &&
                context.Services().network->HostGame(PortInput(in, 0), InputOr<std::string>(in, 1, "Host"));
            context.nextExecIndex = hosted ? kNetworkSuccess : kNetworkFailed;
        });
    // "Success" means the request is on its way; Net_IsConnected tells when the host has answered.
    NodeBuilder("Net_JoinGame", "Join Game", "Join a multiplayer game at the given IP and port")
        .Look(kNet)
        .Inputs({MakeExecInputPin(""), MakeStringPin("IP", In, "127.0.0.1"), MakeIntPin("Port", In, kDefaultPort),
                 MakeStringPin("Player Name", In, "Player")})
        .Outputs({MakeExecOutputPin("Success"), MakeExecOutputPin("Failed")})
        .Keywords({"network", "join", "connect", "client", "multiplayer"})
        .Execute(registry, [](ExecutionContext& context, const Inputs& in, Outputs&) {
            // Port is data input 1 here, not 0 as in Host Game, because the IP pin precedes it.
            const bool joined =
                context.Services().network != nullptr &&
                context.Services().network->JoinGame(InputOr<std::string>(in, 0, "127.0.0.1"), PortInput(in, 1),
                                                     InputOr<std::string>(in, 2, "Player"));
            context.nextExecIndex = joined ? kNetworkSuccess : kNetworkFailed;
        });
    NodeBuilder("Net_Disconnect", "Disconnect", "Disconnect from the current multiplayer game")
        .Look(kNet)
        .Inputs({MakeExecInputPin("")})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"network", "disconnect", "leave", "quit"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs&, Outputs&) {
                     // With no service there is nothing to leave; ThenContinue still sends the
                     // flow on.
                     if (context.Services().network != nullptr) {
                         context.Services().network->Disconnect();
                     }
                 }));
    NodeBuilder("Net_IsConnected", "Is Connected", "Check if currently connected to a multiplayer game")
        .Look(kNet)
        .Flags(FlagBits(NodeFlag::Pure))
        .Outputs({MakeBoolPin("Connected", Out, false)})
        .Keywords({"network", "connected", "online", "status"})
        .Evaluate(registry, [](const ExecutionContext& context, const Inputs&) {
            return Value(context.Services().network != nullptr && context.Services().network->IsConnected());
        });
    // The description says seconds; the value is milliseconds, as stored graphs expect.
    NodeBuilder("Net_GetPing", "Get Ping", "Get the current network round-trip time in seconds")
        .Look(kNet)
        .Flags(FlagBits(NodeFlag::Pure))
        .Outputs({MakeFloatPin("Ping", Out, 0.0f)})
        .Keywords({"network", "ping", "latency", "rtt"})
        .Evaluate(registry, [](const ExecutionContext& context, const Inputs&) {
            return Value(context.Services().network != nullptr ? context.Services().network->GetPing() : 0.0f);
        });
    NodeBuilder("Net_CallRPC", "Call RPC", "Call a remote procedure on all connected peers")
        .Look(kNet)
        .Inputs({MakeExecInputPin(""), MakeStringPin("Name", In, ""), MakeStringPin("Data", In, "")})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"network", "rpc", "remote", "call", "broadcast"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     const std::string name = InputOr<std::string>(in, 0, "");
                     // Returning here ends only the action: ThenContinue sets the execution output
                     // afterwards, so a call without a name does not stop the graph.
                     if (context.Services().rpcs == nullptr || name.empty()) {
                         return;
                     }
                     // Held in a named local so that the byte pointer stays valid throughout
                     // CallAll. The size leaves out the terminating zero: the text abc goes as 3
                     // bytes.
                     const std::string data = InputOr<std::string>(in, 1, "");
                     context.Services().rpcs->CallAll(name, reinterpret_cast<const uint8_t*>(data.data()),
                                                      static_cast<uint32_t>(data.size()));
                 }));
}

} // namespace Orvek::VisualScript
