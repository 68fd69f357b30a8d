#include "ContentWarningService.h"

#include "GUI/ContentWarningScreen.h"

ContentWarningService::ContentWarningService(PlayerServices&)
    : m_Screen(std::make_unique<Orvek::GUI::ContentWarningScreen>())
{
}

ContentWarningService::~ContentWarningService() = default;

bool ContentWarningService::HoldsTheGame() const { return m_Drawn && m_Screen->IsVisible(); }
