#include "InputActionsService.h"

#include "Input/InputActionMap.h"

InputActionsService::InputActionsService(PlayerServices&)
    : m_Actions(std::make_unique<Orvek::InputSystem::InputActionMap>())
{
}

InputActionsService::~InputActionsService() = default;

void InputActionsService::Update() { m_Actions->Update(); }
