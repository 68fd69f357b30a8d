/*
 * Connects the UI canvas system to the player's services and renders it. Connect installs the
 * callbacks for speech and images and copies the accessibility settings over; Render then hands
 * the system the World, the screen size and the frame time. Scripts get a constant table of
 * localization functions that depends on no service instance.
 */
#include "UICanvasService.h"

#include <imgui.h>

#include "Accessibility/AccessibilitySettings.h"
#include "Accessibility/Announcer.h"
#include "AccessibilityAidsService.h"
#include "AccessibilityService.h"
#include "ECS/Systems/RenderSystem.h"
#include "GUI/Localization.h"
#include "GUI/UICanvasSystem.h"
#include "GuiLayerService.h"
#include "Renderer/Texture.h"
#include "RendererService.h"
#include "Scripting/ScriptBindingsUI.h"
#include "Scripting/ScriptServices.h"
#include "WorldService.h"

namespace {

using Orvek::GUI::LocalizationManager;

// The script layer sits below the GUI, so the Loc_ functions reach the table through these.
const Orvek::Scripting::LocalizationFunctions kLocalization = {
    [](const std::string& key) { return LocalizationManager::Instance().GetString(key); },
    [](const std::string& key, const std::string& fallback) {
        return LocalizationManager::Instance().GetStringWithFallback(key, fallback);
    },
    [](const std::string& locale) { LocalizationManager::Instance().SetLocale(locale); },
    [] { return LocalizationManager::Instance().currentLocale; },
    [](const std::string& key) { return LocalizationManager::Instance().HasString(key); },
};

} // namespace

UICanvasService::UICanvasService(PlayerServices& services)
    : m_AccessibilityAidsService(services.Get<AccessibilityAidsService>()),
      m_WorldService(services.Get<WorldService>()), m_GuiLayerService(services.Get<GuiLayerService>()),
      m_AccessibilityService(services.Get<AccessibilityService>()), m_RendererService(services.Get<RendererService>()),
      m_State(services.State()), m_Canvases(std::make_unique<Orvek::GUI::UICanvasSystem>())
{
}

UICanvasService::~UICanvasService() = default;

void UICanvasService::Connect()
{
    Orvek::GUI::UICanvasSystem& canvases = *m_Canvases;
    // This callback and the next capture this, so they are valid only while the service lives.
    canvases.announce = [this](const std::string& text) {
        m_AccessibilityAidsService.Announcer().Announce(text, Orvek::Accessibility::AnnouncementPriority::ACTION);
    };
    canvases.textureResolver = [this](const std::string& path, int& width, int& height) -> ImTextureID {
        // Zeroed first, so that each early return below reports a size of 0 by 0 along with the
        // null id.
        width = height = 0;
        Orvek::ECS::RenderSystem* renderSystem = m_WorldService.RenderSystem();
        if (path.empty() || renderSystem == nullptr) {
            return ImTextureID{};
        }
        const std::shared_ptr<Orvek::Renderer::Texture> texture = renderSystem->GetOrLoadTexture(path);
        const VkDescriptorSet id = m_GuiLayerService.GetGuiTextureId(path);
        // The texture supplies the size and the descriptor set the id, so one without the other
        // counts as no image.
        if (texture == nullptr || id == VK_NULL_HANDLE) {
            return ImTextureID{};
        }
        width = static_cast<int>(texture->GetWidth());
        height = static_cast<int>(texture->GetHeight());
        return static_cast<ImTextureID>(reinterpret_cast<uintptr_t>(id));
    };

    // The values are copied at this moment: a later change to the settings gets through here only
    // when Connect runs again.
    const Orvek::Accessibility::AccessibilitySettings& settings = m_AccessibilityService.Settings();
    // A scale of 0.1 or less, zero included, falls back to normal size: 0.05 becomes 1.0, while
    // 1.5 stays 1.5.
    canvases.uiScale = settings.fontScale > 0.1f ? settings.fontScale : 1.0f;
    canvases.reducedMotion = settings.reducedMotion;
    canvases.switchScanEnabled = settings.switchAccessEnabled;
    // The same floor guards the scan interval, with a default of 1.5: a speed of 0 would otherwise
    // leave no time between steps.
    canvases.scanInterval = settings.switchScanSpeed > 0.1f ? settings.switchScanSpeed : 1.5f;
    if (!settings.switchAccessEnabled) {
        // With scanning off, the position and the elapsed time are reset, so switching it on later
        // does not resume from an old place.
        canvases.scanIndex = -1;
        canvases.scanTimer = 0.0f;
    }
    canvases.dwellEnabled = settings.dwellClickEnabled;
    // The same floor again, here with 1.0 as the default: 0.1 itself is replaced, 0.2 is kept.
    canvases.dwellTime = settings.dwellClickTime > 0.1f ? settings.dwellClickTime : 1.0f;
    canvases.stickyDrag = settings.stickyDragEnabled;
}

void UICanvasService::Render()
{
    Orvek::ECS::World* world = m_WorldService.World();
    // Leaves before anything is drawn when no GUI frame is open, the splash is still pending or
    // there is no World.
    if (!m_GuiLayerService.FrameOpen() || m_State.splashPending || world == nullptr) {
        return;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    m_RendererService.GetExtent(width, height);
    m_Canvases->Render(world, static_cast<float>(width), static_cast<float>(height), ImGui::GetIO().DeltaTime);
}

void UICanvasService::AddScriptServices(Orvek::Scripting::ScriptServices& services)
{
    // The table has static storage, so the pointer stays valid even after this service is
    // destroyed.
    services.localization = &kLocalization;
}
