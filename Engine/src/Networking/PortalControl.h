#pragma once

#include <cstdint>
#include <string>

namespace Orvek::Networking {

/// The web-game portal's client as game code drives it: a session, medals, scores and cloud slots. Every call
/// waits for its answer. Its owner keeps the endpoint and the raw component calls to itself.
class IPortalControl {
public:
    virtual ~IPortalControl() = default;

    /// Keeps the app id and key and marks the client usable and not connected.
    virtual void Initialize(const std::string& appId, const std::string& appKey) = 0;
    /// Asks for a session; on an answer, takes its id and passport URL.
    virtual void StartSession() = 0;
    /// Whether the session belongs to a signed-in, unexpired user; false without a session.
    virtual bool CheckSession() = 0;
    virtual bool UnlockMedal(int32_t medalId) = 0;
    virtual bool PostScore(int32_t boardId, int32_t score) = 0;
    virtual bool SaveSlot(int32_t slotId, const std::string& data) = 0;
    /// The slot's data; empty for an empty slot and on every failure alike.
    virtual std::string LoadSlot(int32_t slotId) = 0;
    virtual bool IsConnected() const = 0;
    virtual const std::string& GetUserName() const = 0;
    virtual const std::string& GetPassportUrl() const = 0;
};

} // namespace Orvek::Networking
