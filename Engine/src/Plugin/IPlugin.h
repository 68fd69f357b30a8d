#pragma once

// What a plug-in library implements. The library compiles against this header alone and links nothing of the
// engine; it exports, with C linkage and default visibility,
//   Orvek::Plugin::IPlugin* CreatePlugin();          null when it cannot make its object
//   void DestroyPlugin(Orvek::Plugin::IPlugin*);     destroys what CreatePlugin made
// The engine never deletes the object itself: it was allocated by the library's own runtime.

namespace Orvek::Plugin {

/// What the engine hands every plug-in it loads; plug-ins keep the pointer only while they are loaded.
struct PluginContext;

class IPlugin {
public:
    virtual ~IPlugin() = default;
    /// Zero-terminated and owned by the plug-in; only read while it is loaded.
    virtual const char* GetName() const = 0;
    virtual const char* GetVersion() const = 0;
    /// False refuses the load: the object is destroyed and the library let go.
    virtual bool OnLoad(PluginContext* context) = 0;
    virtual void OnUnload() = 0;
};

using CreatePluginFunction = IPlugin* (*)();
using DestroyPluginFunction = void (*)(IPlugin*);

} // namespace Orvek::Plugin
