/*
 * Loads a game's plug-ins by name as shared libraries and, on destruction, takes down what is left
 * in reverse order. A descriptor enters through RegisterPlugin; LoadPlugin then checks its
 * dependencies, opens the library, creates the object through an export and calls OnLoad. Success
 * sets the loaded flag and appends the descriptor's address to the load order, and Unload undoes
 * both. Those are raw pointers into the descriptor container, so descriptors must neither move nor
 * be removed while the system lives.
 */
#include "Plugin/PluginSystem.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "Assets/ContentPath.h"
#include "Logging/Logger.h"
#include "Platform/DynamicLibrary.h"
#include "Platform/Utf8Path.h"
#include "Plugin/IPlugin.h"

namespace Orvek::Plugin {

namespace {

// True when path is root or lies below it; both canonical.
bool LiesInside(const std::filesystem::path& path, const std::filesystem::path& root)
{
    // Compares whole path elements, not characters: with root /games/demo, /games/demo/a.so
    // passes, while /games/demo2/a.so fails at demo2, which a string prefix test would let
    // through.
    auto element = path.begin();
    for (const std::filesystem::path& part : root) {
        if (element == path.end() || *element != part) {
            return false;
        }
        ++element;
    }
    return true;
}

// A plug-in may return null texts, and a null argument for %s is undefined behaviour.
const char* TextOr(const char* text) { return text != nullptr ? text : ""; }

} // namespace

// Defaulted here, where DynamicLibrary is a complete type: the unique_ptr member could not destroy
// its object with only the header's forward declaration.
PluginInfo::PluginInfo() = default;
PluginInfo::~PluginInfo() = default;
PluginInfo::PluginInfo(PluginInfo&&) noexcept = default;
PluginInfo& PluginInfo::operator=(PluginInfo&&) noexcept = default;

PluginSystem::PluginSystem(const std::filesystem::path& gameFolder)
{
    std::error_code error;
    m_GameFolder = std::filesystem::canonical(gameFolder, error);
    if (error) {
        // The empty folder is the mark by which LoadDynamicLib refuses every load; registering and
        // lookups still work.
        m_GameFolder.clear();
        ORVEK_LOG_ERROR(SCRIPT, "Plugin folder not found: %s", Platform::PathToUtf8(gameFolder).c_str());
    }
}

PluginSystem::~PluginSystem()
{
    // Unload erases the entry from m_LoadOrder, which is what ends this loop. Newest first means a
    // plug-in goes before the dependencies that were loaded ahead of it.
    while (!m_LoadOrder.empty()) {
        Unload(*m_LoadOrder.back());
    }
}

bool PluginSystem::RegisterPlugin(PluginInfo info)
{
    if (info.libraryPath.empty() || !Assets::IsInsideContentRoot(info.libraryPath)) {
        ORVEK_LOG_ERROR(SCRIPT, "Plugin '%s' library path leaves the game folder: %s", info.name.c_str(),
                        info.libraryPath.c_str());
        return false;
    }
    // Load state passed in by the caller is dropped, so a new descriptor cannot count as loaded
    // without an entry in m_LoadOrder.
    info.instance = nullptr;
    info.library.reset();
    info.loaded = false;
    info.lastError.clear();
    m_Plugins.push_back(std::move(info));
    return true;
}

PluginInfo* PluginSystem::FindPlugin(const std::string& name)
{
    const auto found =
        std::find_if(m_Plugins.begin(), m_Plugins.end(), [&](const PluginInfo& plugin) { return plugin.name == name; });
    return found != m_Plugins.end() ? &*found : nullptr;
}

const PluginInfo* PluginSystem::FindPlugin(const std::string& name) const
{
    return const_cast<PluginSystem*>(this)->FindPlugin(name);
}

bool PluginSystem::IsPluginLoaded(const std::string& name) const
{
    const PluginInfo* plugin = FindPlugin(name);
    return plugin != nullptr && plugin->loaded;
}

bool PluginSystem::LoadPlugin(const std::string& name)
{
    PluginInfo* plugin = FindPlugin(name);
    if (plugin == nullptr) {
        ORVEK_LOG_ERROR(SCRIPT, "Plugin not found: %s", name.c_str());
        return false;
    }
    if (plugin->loaded) {
        ORVEK_LOG_WARN(SCRIPT, "Plugin already loaded: %s", name.c_str());
        return true;
    }
    // Dependencies are tested, not loaded, so the caller must load them first. A plug-in that
    // names itself is refused, as its own flag is still false here.
    for (const std::string& dependency : plugin->dependencies) {
        if (!IsPluginLoaded(dependency)) {
            ORVEK_LOG_ERROR(SCRIPT, "Plugin '%s' depends on '%s' which is not loaded", name.c_str(),
                            dependency.c_str());
            plugin->lastError = "Missing dependency: " + dependency;
            return false;
        }
    }
    ORVEK_LOG_INFO(SCRIPT, "Loading plugin library: %s", plugin->libraryPath.c_str());
    std::unique_ptr<DynamicLibrary> library = LoadDynamicLib(plugin->libraryPath);
    if (!library) {
        ORVEK_LOG_ERROR(SCRIPT, "Failed to load library for plugin: %s", name.c_str());
        plugin->lastError = "Failed to load library";
        return false;
    }
    const auto create = reinterpret_cast<CreatePluginFunction>(GetSymbol(*library, "CreatePlugin"));
    if (create == nullptr) {
        ORVEK_LOG_ERROR(SCRIPT, "Plugin '%s' missing CreatePlugin symbol", name.c_str());
        plugin->lastError = "Missing CreatePlugin export";
        return false;
    }
    IPlugin* instance = create();
    if (instance == nullptr) {
        ORVEK_LOG_ERROR(SCRIPT, "CreatePlugin returned null for plugin: %s", name.c_str());
        plugin->lastError = "CreatePlugin returned null";
        return false;
    }
    // Both are stored before OnLoad because DestroyInstance, after a refusal, needs the library to
    // find the export and the instance to pass to it.
    plugin->instance = instance;
    plugin->library = std::move(library);
    if (!instance->OnLoad(&m_Context)) {
        ORVEK_LOG_ERROR(SCRIPT, "Plugin '%s' OnLoad failed", name.c_str());
        plugin->lastError = "OnLoad failed";
        // The object goes before the library, which holds the code that destroys it. OnUnload is
        // not called after a refused OnLoad.
        DestroyInstance(*plugin);
        plugin->library.reset();
        return false;
    }
    plugin->loaded = true;
    plugin->lastError.clear();
    m_LoadOrder.push_back(plugin);
    ORVEK_LOG_INFO(SCRIPT, "Plugin loaded successfully: %s v%s", TextOr(instance->GetName()),
                   TextOr(instance->GetVersion()));
    return true;
}

void PluginSystem::UnloadPlugin(const std::string& name)
{
    PluginInfo* plugin = FindPlugin(name);
    if (plugin != nullptr && plugin->loaded) {
        Unload(*plugin);
    }
}

void PluginSystem::Unload(PluginInfo& plugin)
{
    ORVEK_LOG_INFO(SCRIPT, "Unloading plugin: %s", plugin.name.c_str());
    if (plugin.instance != nullptr) {
        plugin.instance->OnUnload();
        if (plugin.library) {
            DestroyInstance(plugin);
        }
    }
    plugin.instance = nullptr;
    plugin.library.reset();
    plugin.loaded = false;
    std::erase(m_LoadOrder, &plugin);
}

void PluginSystem::DestroyInstance(PluginInfo& plugin)
{
    const auto destroy = reinterpret_cast<DestroyPluginFunction>(GetSymbol(*plugin.library, "DestroyPlugin"));
    if (destroy != nullptr) {
        destroy(plugin.instance);
    }
    // Cleared even when the export is missing, so no pointer is left into a library about to go.
    plugin.instance = nullptr;
}

std::unique_ptr<DynamicLibrary> PluginSystem::LoadDynamicLib(const std::string& libraryPath) const
{
    // Only an absolute path inside the folder reaches the loader: a bare name would be searched for on the
    // library path, and a link or ".." could name any library of the machine.
    std::string reason;
    std::filesystem::path resolved;
    if (m_GameFolder.empty()) {
        reason = "no game folder";
    } else if (!Assets::IsInsideContentRoot(libraryPath)) {
        reason = "outside the game folder";
    } else {
        std::error_code error;
        // canonical follows links and fails for a missing file, so the test below sees the real
        // target: plugins/a.so linked to /usr/lib/b.so resolves there and is refused.
        resolved = std::filesystem::canonical(m_GameFolder / Assets::ContentPathToFsPath(libraryPath), error);
        if (error) {
            reason = error.message();
        } else if (!LiesInside(resolved, m_GameFolder)) {
            reason = "outside the game folder";
        }
    }
    auto library = std::make_unique<DynamicLibrary>();
    // An empty reason means no check has failed. Open is skipped otherwise, and its own error text
    // takes the same way to the log.
    if (reason.empty() && !library->Open(Platform::PathToUtf8(resolved))) {
        reason = library->Error();
    }
    if (!reason.empty()) {
        ORVEK_LOG_ERROR(SCRIPT, "LoadLibrary failed (error %lu): %s (%s)", 0ul, libraryPath.c_str(), reason.c_str());
        return nullptr;
    }
    return library;
}

void* PluginSystem::GetSymbol(const DynamicLibrary& library, const char* symbol)
{
    void* address = library.Symbol(symbol);
    if (address == nullptr) {
        ORVEK_LOG_WARN(SCRIPT, "GetProcAddress failed for symbol: %s", symbol);
    }
    return address;
}

} // namespace Orvek::Plugin
