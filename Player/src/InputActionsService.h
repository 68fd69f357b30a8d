#pragma once

#include <memory>

#include "PlayerServices.h"

namespace Orvek::Scripting {
struct ScriptServices;
}

namespace Orvek::InputSystem {
class InputActionMap;
}

/// The game actions with their bindings, read by the menus, the controllers and the scripts.
class InputActionsService final : public PlayerService {
public:
    explicit InputActionsService(PlayerServices& services);
    ~InputActionsService() override;
    /// What scripts reach of this service, into the value the script host is handed.
    void AddScriptServices(Orvek::Scripting::ScriptServices& services);

    /// Every frame, menus open or not.
    void Update();

    Orvek::InputSystem::InputActionMap& Actions() { return *m_Actions; }

private:
    std::unique_ptr<Orvek::InputSystem::InputActionMap> m_Actions;
};
