/*
 * Owns the one action map that other services and scripts share, advances it on each Update, and
 * lends it to scripts by pointer without giving up ownership.
 */
#include "InputActionsService.h"

#include "Input/InputActionMap.h"
#include "Scripting/ScriptBindingsInput.h"
#include "Scripting/ScriptServices.h"

InputActionsService::InputActionsService(PlayerServices&)
    : m_Actions(std::make_unique<Orvek::InputSystem::InputActionMap>())
{
}

InputActionsService::~InputActionsService() = default;

void InputActionsService::Update() { m_Actions->Update(); }

void InputActionsService::AddScriptServices(Orvek::Scripting::ScriptServices& services)
{
    services.inputActions = m_Actions.get();
}
