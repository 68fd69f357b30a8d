/*
 * Loads, saves and hands out the player's accessibility settings. LoadAccessibilitySettings finds
 * one JSON text and passes it to ReadDocument, which fills the two records this service owns.
 * ApplyToRenderSystem then copies the screen settings to the render system, while scripts work on
 * the settings record itself. A later change to the record therefore reaches the picture only when
 * ApplyToRenderSystem runs again.
 */
#include "AccessibilityService.h"

#include <filesystem>
#include <string>
#include <vector>

#include "Accessibility/AccessibilitySettings.h"
#include "Accessibility/AlternativeInputSettings.h"
#include "AccessibilityFile.h"
#include "AccessibilityScriptContexts.h"
#include "Build/ContentSource.h"
#include "ContentService.h"
#include "ECS/Systems/RenderSystem.h"
#include "Logging/Logger.h"
#include "Platform/RegularFile.h"
#include "PlayerFoldersService.h"
#include "Scripting/ScriptBindingsAccessibility.h"
#include "Scripting/ScriptServices.h"
#include "WorldService.h"

namespace {

constexpr const char* kAccessibilityFileName = "accessibility.json";

} // namespace

AccessibilityService::AccessibilityService(PlayerServices& services)
    : m_ContentService(services.Get<ContentService>()), m_Folders(services.Get<PlayerFoldersService>()),
      m_WorldService(services.Get<WorldService>()),
      m_Settings(std::make_unique<Orvek::Accessibility::AccessibilitySettings>()),
      m_AlternativeInput(std::make_unique<Orvek::Accessibility::AlternativeInputSettings>())
{
}

// Defined here because the header only forward-declares the two settings types, and unique_ptr
// needs the complete types to delete them.
AccessibilityService::~AccessibilityService() = default;

void AccessibilityService::LoadAccessibilitySettings()
{
    // The player's own file, the one SaveAccessibilitySettings writes, holds the user's choices and comes first. A
    // copy the game ships (in its pack, or beside the executable while the own files are kept elsewhere) only gives
    // the choices a first start begins with: read first, it would undo every save at the next start.
    std::string text;
    Orvek::ReadRegularFile(m_Folders.OwnFile(kAccessibilityFileName), text); // a refusal but "missing" is logged
    // An empty file counts the same as a missing one, so both fall through to the shipped copy.
    if (text.empty()) {
        const Orvek::Build::ContentSource& content = m_ContentService.Source();
        std::vector<uint8_t> bytes;
        if (content.IsPack()) {
            content.ReadPacked(kAccessibilityFileName, bytes);
        }
        // The loose copy is tried only when the pack gave nothing and the own files live
        // elsewhere. If they had not moved, the file beside the executable would be the own file
        // already tried above.
        if (bytes.empty() && m_Folders.OwnFilesMoved() && !content.FindLooseFile(kAccessibilityFileName).empty()) {
            content.Read(kAccessibilityFileName, bytes);
        }
        text.assign(bytes.begin(), bytes.end());
    }
    if (text.empty()) {
        ORVEK_LOG_INFO(PLAYER, "No accessibility.json found — using defaults");
        return;
    }
    ReadDocument(text);
}

void AccessibilityService::ReadDocument(const std::string& text)
{
    AccessibilityFile::Read(text, *m_Settings, *m_AlternativeInput);
    // The record keeps the number as read; the check only logs. The replacement happens on use,
    // when ApplyToRenderSystem asks for the in-range mode.
    if (m_Settings->ColorblindModeInRange() != m_Settings->colorblindMode) {
        ORVEK_LOG_WARN(PLAYER, "accessibility.json: colorblindMode %u is not a mode (0 to 7) — no colour filter",
                       m_Settings->colorblindMode);
    }
}

bool AccessibilityService::SaveAccessibilitySettings()
{
    return AccessibilityFile::Save(m_Folders.OwnFile(kAccessibilityFileName), *m_Settings);
}

void AccessibilityService::ApplyToRenderSystem()
{
    Orvek::ECS::RenderSystem* renderSystem = m_WorldService.RenderSystem();
    // Without a render system there is nothing to set; the values stay in the record for a later
    // call.
    if (renderSystem == nullptr) {
        return;
    }
    // Taken through the range check because the raw field can hold any number read from the file
    // or written by a script.
    renderSystem->colorblindMode = m_Settings->ColorblindModeInRange();
    renderSystem->colorblindStrength = m_Settings->colorblindStrength;
    renderSystem->brightness = m_Settings->screenBrightness;
    renderSystem->contrast = m_Settings->screenContrast;
}

void AccessibilityService::AddScriptServices(Orvek::Scripting::ScriptServices& services)
{
    services.accessibility = ScriptFieldsOf(*m_Settings);
    // The callback captures this service, so it must not be called once the service is gone.
    services.saveAccessibility = [this] { SaveAccessibilitySettings(); };
}
