#pragma once

#include <memory>

#include "PlayerServices.h"

namespace Orvek::Scripting {
struct ScriptServices;
}

class ContentService;
class WorldService;

namespace Orvek::Physics {
class IPhysicsBackend;
}

/// The 3D physics back-end chosen by the manifest, stepped once per played frame with the frame's dt.
class Physics3DService final : public PlayerService {
public:
    explicit Physics3DService(PlayerServices& services);
    ~Physics3DService() override;
    /// What scripts reach of this service, into the value the script host is handed.
    void AddScriptServices(Orvek::Scripting::ScriptServices& services);

    /// Builds the back-end from the manifest's choice and gives it the World; a later call (a level restart)
    /// replaces the running one.
    void CreateBackend();
    void Step(float dt);
    /// A new scene reuses the old one's entity ids: every body, joint and pair goes, silently.
    void OnWorldReplaced();
    /// The back-end outlives the World until the player's destruction; it must not keep its address.
    void ForgetWorld();
    void Destroy();

    /// Null when the manifest chose none.
    Orvek::Physics::IPhysicsBackend* Backend() const { return m_Backend.get(); }

private:
    ContentService& m_ContentService;
    WorldService& m_WorldService;
    std::unique_ptr<Orvek::Physics::IPhysicsBackend> m_Backend;
};
