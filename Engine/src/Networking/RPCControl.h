#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Orvek::Networking {

/// Runs a remote procedure: the caller's player id and its data, valid only during the call.
using RPCHandler = std::function<void(uint8_t sender, const uint8_t* data, uint32_t size)>;

/// The session's remote procedures as game code uses them, by name.
class IRPCControl {
public:
    virtual ~IRPCControl() = default;

    /// Registers handler under name, replacing that name's; handlers run inside the session's update. Refused
    /// (logged) when another name has its hash.
    virtual void Register(const std::string& name, RPCHandler handler, bool reliable) = 0;
    /// Calls name on player target (a client's call goes through the host); refused (logged) above the budget.
    virtual void Call(const std::string& name, uint8_t target, const uint8_t* data, uint32_t size) = 0;
    /// Calls name on every other player; refused (logged) above the budget.
    virtual void CallAll(const std::string& name, const uint8_t* data, uint32_t size) = 0;
};

} // namespace Orvek::Networking
