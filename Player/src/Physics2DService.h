#pragma once

#include <memory>

#include "PlayerServices.h"

namespace Orvek::Scripting {
struct ScriptServices;
}

class ContentService;
class WorldService;

namespace Orvek::Physics {
class IPhysicsBackend2D;
}

/// The 2D physics back-end chosen by the manifest, stepped once per played frame right after the 3D one.
class Physics2DService final : public PlayerService {
public:
    explicit Physics2DService(PlayerServices& services);
    ~Physics2DService() override;
    /// What scripts reach of this service, into the value the script host is handed.
    void AddScriptServices(Orvek::Scripting::ScriptServices& services);

    /// Builds the back-end from the manifest's choice and initialises it with the World; a later call (a level
    /// restart) replaces the running one.
    void CreateBackend();
    void Step(float dt);
    /// A new scene reuses the old one's entity ids: every body, joint and pair goes, silently; callbacks stay.
    void OnWorldReplaced();
    /// Installs four empty contact callbacks, dropping the rules wired to the back-end.
    void DropCallbacks();
    /// Lets go of the World before it goes; the back-end itself lives until the player's destruction.
    void ShutdownBackend();
    void Destroy();

    /// Null when the manifest chose none.
    Orvek::Physics::IPhysicsBackend2D* Backend() const { return m_Backend.get(); }

private:
    ContentService& m_ContentService;
    WorldService& m_WorldService;
    std::unique_ptr<Orvek::Physics::IPhysicsBackend2D> m_Backend;
};
