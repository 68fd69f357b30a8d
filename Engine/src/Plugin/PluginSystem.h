#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Plugin/PluginControl.h"

namespace Orvek {
class DynamicLibrary;
}

namespace Orvek::Plugin {

class IPlugin;

/// Handed to every IPlugin::OnLoad; the engine offers nothing through it yet.
struct PluginContext {};

/// One registered plug-in: what it is, where its library lies in the game's folder, and its load state.
struct PluginInfo {
    std::string name; ///< the key of every operation, compared exactly
    std::string version;
    std::string libraryPath; ///< relative to the game's folder
    std::string author;
    std::string description;
    std::string website;
    std::vector<std::string> dependencies; ///< plug-ins that must be loaded first, tested in order

    IPlugin* instance = nullptr;             ///< what CreatePlugin made; null while not loaded
    std::unique_ptr<DynamicLibrary> library; ///< null while not loaded
    bool loaded = false;
    std::string lastError; ///< empty after a successful load, else why the last one failed

    PluginInfo();
    ~PluginInfo();
    PluginInfo(PluginInfo&&) noexcept;
    PluginInfo& operator=(PluginInfo&&) noexcept;
};

/// The registered plug-ins of a game, loaded and unloaded as shared libraries on request. Libraries are read
/// from the game's loose folder only: a library path that leaves it, directly or through a symbolic link, is
/// refused before the loader sees it, since loading runs the library's code. Main thread only.
class PluginSystem final : public IPluginControl {
public:
    /// gameFolder: the folder every library path is taken from.
    explicit PluginSystem(const std::filesystem::path& gameFolder);
    /// Unloads what is still loaded, the last loaded first.
    ~PluginSystem();
    PluginSystem(const PluginSystem&) = delete;
    PluginSystem& operator=(const PluginSystem&) = delete;

    /// Adds a descriptor (its load state is reset); false, logged, when its library path leaves the game's
    /// folder. Of two descriptors of one name the first is the one found.
    bool RegisterPlugin(PluginInfo info);
    /// The first descriptor of that exact name, or null; the pointer stays valid while the system lives.
    PluginInfo* FindPlugin(const std::string& name);
    const PluginInfo* FindPlugin(const std::string& name) const override;
    bool IsPluginLoaded(const std::string& name) const override;
    /// True when the plug-in is loaded afterwards (also when it already was); a failure is logged and kept in
    /// the descriptor's lastError, and leaves nothing loaded.
    bool LoadPlugin(const std::string& name) override;
    /// OnUnload, DestroyPlugin, then the library goes; nothing for a name not loaded.
    void UnloadPlugin(const std::string& name) override;

private:
    /// The library at path inside the game's folder; null (logged) when it is missing, leaves the folder or the
    /// loader refuses it.
    std::unique_ptr<DynamicLibrary> LoadDynamicLib(const std::string& libraryPath) const;
    /// The export's address; null, with a warning, when the library lacks it.
    static void* GetSymbol(const DynamicLibrary& library, const char* symbol);
    void Unload(PluginInfo& plugin);
    /// The instance through the library's DestroyPlugin, when it exports one.
    static void DestroyInstance(PluginInfo& plugin);

    std::filesystem::path m_GameFolder; ///< canonical; empty when the folder could not be resolved
    std::deque<PluginInfo> m_Plugins;   ///< a deque: descriptors never move
    PluginContext m_Context;
    std::vector<PluginInfo*> m_LoadOrder; ///< the loaded plug-ins, oldest first
};

} // namespace Orvek::Plugin
