/*
 * Supplies the crash handler with the GPU name, start scene, entity count and version. Register
 * copies the two names into fixed buffers and keeps a pointer to the World, so the manifest and
 * renderer must be ready before it runs. Withdraw has to run before the World is destroyed, since
 * the entity count is read through that pointer.
 */
#include "CrashInfoService.h"

#include <cstdint>
#include <cstring>

#include "Build/BuildManifest.h"
#include "ContentService.h"
#include "ECS/World.h"
#include "Logging/CrashReporter.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "RendererService.h"
#include "WorldService.h"

namespace {

// Read by the crash filter, which runs without the player.
char g_CrashGpuName[256] = {};
char g_CrashSceneName[256] = {};
Orvek::ECS::World* g_CrashWorld = nullptr;

void CopyBounded(char (&target)[256], const char* text)
{
    // strncpy writes no terminator when the text fills the space, so the next line sets one; a
    // 300-character name is cut to 255.
    std::strncpy(target, text, sizeof(target) - 1);
    target[sizeof(target) - 1] = '\0';
}

} // namespace

CrashInfoService::CrashInfoService(PlayerServices& services)
    : m_WorldService(services.Get<WorldService>()), m_RendererService(services.Get<RendererService>()),
      m_ContentService(services.Get<ContentService>())
{
}

void CrashInfoService::Register()
{
    g_CrashWorld = m_WorldService.World();
    const Orvek::Renderer::VulkanRenderer* renderer = m_RendererService.Renderer();
    if (renderer && renderer->context) {
        CopyBounded(g_CrashGpuName, renderer->context->deviceProperties.deviceName);
    }
    // The start scene, not the one loaded when the crash happens.
    CopyBounded(g_CrashSceneName, m_ContentService.Manifest().startScene.c_str());
    Orvek::CrashInfoProviders providers;
    providers.gpuName = []() -> const char* { return g_CrashGpuName; };
    providers.sceneName = []() -> const char* { return g_CrashSceneName; };
    // Counted at the time of the call, unlike the names; a null World gives 0.
    providers.entityCount = []() -> uint32_t {
        return g_CrashWorld != nullptr ? static_cast<uint32_t>(g_CrashWorld->GetAllEntities().size()) : 0u;
    };
    providers.engineVersion = []() -> const char* { return ORVEK_VERSION_STRING; };
    Orvek::CrashHandler::SetInfoProviders(providers);
}

void CrashInfoService::Withdraw()
{
    // Cleared first, so a crash between these two lines counts 0 entities instead of reaching into
    // the World.
    g_CrashWorld = nullptr;
    Orvek::CrashHandler::SetInfoProviders({});
}
