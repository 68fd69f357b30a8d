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
#include "Platform/ExecutablePath.h"
#include "Platform/Utf8Path.h"
#include "Scripting/ScriptBindingsAccessibility.h"
#include "Scripting/ScriptServices.h"
#include "WorldService.h"

namespace {

std::filesystem::path AccessibilityPath()
{
    return Orvek::Platform::PathFromUtf8(Orvek::GetExecutableDirectory()) / "accessibility.json";
}

} // namespace

AccessibilityService::AccessibilityService(PlayerServices& services)
    : m_ContentService(services.Get<ContentService>()), m_WorldService(services.Get<WorldService>()),
      m_Settings(std::make_unique<Orvek::Accessibility::AccessibilitySettings>()),
      m_AlternativeInput(std::make_unique<Orvek::Accessibility::AlternativeInputSettings>())
{
}

AccessibilityService::~AccessibilityService() = default;

void AccessibilityService::LoadAccessibilitySettings()
{
    // The pack's copy comes first and so wins over the one saved beside the executable; that saved file (the
    // one SaveAccessibilitySettings writes) is read when the pack has none.
    static constexpr const char* kFileName = "accessibility.json";
    const Orvek::Build::ContentSource& content = m_ContentService.Source();
    std::vector<uint8_t> bytes;
    if (content.IsPack()) {
        content.ReadPacked(kFileName, bytes);
    }
    if (bytes.empty() && !content.FindLooseFile(kFileName).empty()) {
        // Not a regular file (a folder of that name, a FIFO) or too large: said in the log, defaults stay.
        content.Read(kFileName, bytes);
    }
    if (bytes.empty()) {
        ORVEK_LOG_INFO(PLAYER, "No accessibility.json found — using defaults");
        return;
    }
    ReadDocument(std::string(bytes.begin(), bytes.end()));
}

void AccessibilityService::ReadDocument(const std::string& text)
{
    AccessibilityFile::Read(text, *m_Settings, *m_AlternativeInput);
    if (m_Settings->ColorblindModeInRange() != m_Settings->colorblindMode) {
        ORVEK_LOG_WARN(PLAYER, "accessibility.json: colorblindMode %u is not a mode (0 to 7) — no colour filter",
                       m_Settings->colorblindMode);
    }
}

bool AccessibilityService::SaveAccessibilitySettings()
{
    return AccessibilityFile::Save(AccessibilityPath(), *m_Settings);
}

void AccessibilityService::ApplyToRenderSystem()
{
    Orvek::ECS::RenderSystem* renderSystem = m_WorldService.RenderSystem();
    if (renderSystem == nullptr) {
        return;
    }
    renderSystem->colorblindMode = m_Settings->ColorblindModeInRange();
    renderSystem->colorblindStrength = m_Settings->colorblindStrength;
    renderSystem->brightness = m_Settings->screenBrightness;
    renderSystem->contrast = m_Settings->screenContrast;
}

void AccessibilityService::AddScriptServices(Orvek::Scripting::ScriptServices& services)
{
    services.accessibility = ScriptFieldsOf(*m_Settings);
    services.saveAccessibility = [this] { SaveAccessibilitySettings(); };
}
