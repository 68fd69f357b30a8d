#pragma once

#include <string>

namespace Orvek::Plugin {

struct PluginInfo;

/// The game's plug-ins as game code reaches them: ask about one, load and unload it by name. Its owner keeps the
/// registrations and the game's folder to itself.
class IPluginControl {
public:
    virtual ~IPluginControl() = default;

    /// The first descriptor of that exact name, or null.
    virtual const PluginInfo* FindPlugin(const std::string& name) const = 0;
    virtual bool IsPluginLoaded(const std::string& name) const = 0;
    /// True when the plug-in is loaded afterwards; a failure is logged and leaves nothing loaded.
    virtual bool LoadPlugin(const std::string& name) = 0;
    /// Nothing for a name not loaded.
    virtual void UnloadPlugin(const std::string& name) = 0;
};

} // namespace Orvek::Plugin
