/*
 * Owns the content warning screen and reports that it holds the game only while the screen is
 * visible and a GUI layer has been declared able to draw it.
 */
#include "ContentWarningService.h"

#include "GUI/ContentWarningScreen.h"

ContentWarningService::ContentWarningService(PlayerServices&)
    : m_Screen(std::make_unique<Orvek::GUI::ContentWarningScreen>())
{
}

ContentWarningService::~ContentWarningService() = default;

bool ContentWarningService::HoldsTheGame() const { return m_OverlaysDrawn && m_Screen->IsVisible(); }

bool ContentWarningService::DrawIfShown(uint32_t width, uint32_t height)
{
    if (!m_Screen->IsVisible()) {
        return false;
    }
    m_Screen->Draw(width, height);
    return true;
}
