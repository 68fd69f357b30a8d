#include "InputActionsService.h"

#include "Input/InputActionMap.h"
#include "Scripting/ScriptBindingsInput.h"

InputActionsService::InputActionsService(PlayerServices&)
    : m_Actions(std::make_unique<Orvek::InputSystem::InputActionMap>())
{
}

InputActionsService::~InputActionsService() = default;

void InputActionsService::Update() { m_Actions->Update(); }

void InputActionsService::BindScriptContext() { Orvek::Scripting::SetInputActionContext(m_Actions.get()); }

void InputActionsService::ClearScriptContext() { Orvek::Scripting::SetInputActionContext(nullptr); }
