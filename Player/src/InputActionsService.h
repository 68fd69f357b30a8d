#pragma once

#include <memory>

#include "PlayerServices.h"

namespace Orvek::InputSystem {
class InputActionMap;
}

/// The game actions with their bindings, read by the menus, the controllers and the scripts.
class InputActionsService final : public PlayerService {
public:
    explicit InputActionsService(PlayerServices& services);
    ~InputActionsService() override;

    /// Every frame, menus open or not.
    void Update();
    /// Hands the map to the InputAction_* script functions, or takes it back.
    void BindScriptContext();
    void ClearScriptContext();

    Orvek::InputSystem::InputActionMap& Actions() { return *m_Actions; }

private:
    std::unique_ptr<Orvek::InputSystem::InputActionMap> m_Actions;
};
