#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Scripting/ScriptServices.h"

class asIScriptEngine;
class asIScriptContext;
class asIScriptObject;
class asIScriptFunction;
class CScriptBuilder;
struct asSMessageInfo;

namespace Orvek {
class IContentReader;
}

namespace Orvek::ECS {
struct ScriptProperty;
}

namespace Orvek::Scripting {

/// A module compiled from one script file.
struct ModuleInfo {
    std::string filePath;      ///< as passed to CompileScript
    std::string moduleName;    ///< parent folder + "_" + stem, or the stem
    int64_t lastWriteTime = 0; ///< file time when last built; 0 when unreadable at compile
    bool needsReload = false;
};

/// Most script lines one acquisition of a context may run before it is aborted; contexts acquired while a
/// script runs share the running one's count.
inline constexpr uint32_t kScriptLineLimit = 1000000;
/// Deepest script call stack (in calls); one call more raises a "Stack overflow" script exception.
inline constexpr uint32_t kMaxScriptCallDepth = 10000;
/// Deepest nesting of #include below the main file.
inline constexpr uint32_t kMaxIncludeDepth = 16;
/// PollFileChanges checks the files on every this many calls.
inline constexpr uint32_t kPollInterval = 30;

/// The one AngelScript host: compiles script files into modules, creates script objects, runs their methods
/// on pooled contexts with a line limit, resolves includes inside the script folder and rebuilds changed files.
/// Script files are content paths read through the game's content reader (loose or packed); only loose files
/// are watched for changes. Main thread only; never throws. Failures leave their text in GetLastError.
class ScriptEngine {
public:
    ScriptEngine() = default;
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    /// Creates the engine, its add-ons and 4 pooled contexts; true also when it already exists.
    bool Initialize();
    /// Discards the modules (their file-scope objects' destructors run under the line limit), then releases
    /// contexts, the services and the engine; scriptDirectory is kept.
    void Shutdown();
    /// Root for includes, their confinement and hot reload: a content path ("scripts" in the player).
    void SetScriptDirectory(const std::string& directory);
    /// Where script files are read from; not owned, null reads nothing. Set before the first compile and
    /// cleared before the reader goes.
    void SetContentReader(const IContentReader* content) { m_Content = content; }
    /// The services the script API reads while this host runs a script; set by the player, cleared (to an
    /// empty value) before the services go.
    ScriptServices& Services() { return m_Services; }
    const ScriptServices& Services() const { return m_Services; }
    /// The host the running script runs on, or null when no script of a host runs.
    static ScriptEngine* Active();
    /// Runs, or resumes, a prepared context of a host (the result of asIScriptContext::Execute). While it runs
    /// the script API finds the host's services without asking the library which context is active, which would
    /// cost a native call about as much as its own work. Every run of a script goes through here; a context run
    /// past it still finds its host, the slow way, unless it runs inside another host's run.
    static int Execute(asIScriptContext* context);

    /// Builds the file into its module (replacing one of the same name); false with lastError on failure.
    /// Compiler messages name the file by its content path.
    bool CompileScript(const std::string& path);
    /// The text of a script file as CompileScript reads it; false (logged) when it cannot be read.
    bool ReadScriptSource(const std::string& path, std::string& outSource) const;
    /// A new object of the class with one reference for the caller (give it back with ReleaseInstance), or null.
    asIScriptObject* CreateInstance(const std::string& moduleName, const std::string& className);
    /// Releases one reference; null is ignored.
    void ReleaseInstance(asIScriptObject* object);
    /// The object's (virtual) method of that declaration, or null.
    asIScriptFunction* FindMethod(asIScriptObject* object, const std::string& declaration) const;

    /// A pooled context with its line counter, or null; give it back with ReleaseContext. The counter starts at 0,
    /// or, when taken while a script runs, at that script's count (handed back on release). The library takes its
    /// contexts here too, for what it runs itself: file-scope initialisers while a module builds, and destructors.
    asIScriptContext* AcquireContext();
    /// Frees the context's line counter, unprepares it and pools it; null is ignored.
    void ReleaseContext(asIScriptContext* context);
    /// The line counter of a context taken with AcquireContext, or null. A caller that runs one call after another
    /// on one context while no script runs stores 0 in it before each call, which gives the call the budget of a
    /// fresh acquisition; the context stays prepared in between, and preparing the same function again is cheap.
    static std::atomic<uint32_t>* LineCountOf(asIScriptContext* context);
    /// Runs a method without arguments on the object; true when it ran to its end. The caller releases the context.
    bool ExecuteMethod(asIScriptContext* context, asIScriptObject* object, asIScriptFunction* function);

    /// Writes the property values into the object's fields of the same names.
    void ApplyProperties(asIScriptObject* object, const std::vector<ECS::ScriptProperty>& properties);

    /// Counts calls; on every 30th, marks modules whose file changed since their build.
    void PollFileChanges();
    /// Rebuilds the marked modules (clearing every coroutine first); true when at least one was rebuilt.
    bool ProcessHotReload();

    /// The module name CompileScript gives this path.
    static std::string ModuleNameFor(const std::string& path);
    /// Last-write time of the loose script file at a content path; nothing for packed and missing files.
    std::optional<int64_t> ReadScriptFileTime(const std::string& path) const;

    asIScriptEngine* GetEngine() const { return m_Engine; }
    const std::string& GetLastError() const { return m_LastError; }
    const std::string& GetScriptDirectory() const { return m_ScriptDirectory; }
    const std::unordered_map<std::string, ModuleInfo>& GetModules() const { return m_Modules; }
    std::size_t GetPooledContextCount() const { return m_ContextPool.size(); }

    static void MessageCallback(const asSMessageInfo* message, void* host);
    static void LineCallback(asIScriptContext* context, void* counter);
    static int IncludeCallback(const char* include, const char* from, CScriptBuilder* builder, void* host);

private:
    /// Adds a script file to the build under its normalised content path (the builder's section name, so a
    /// file named two ways is one section): 1 when added, 0 when that section was already included, -1 on failure.
    int AddScriptFile(CScriptBuilder& builder, const std::string& path) const;
    /// Whether an include candidate (a normalised content path) lies inside the script folder, with the links
    /// of a loose file resolved; logs the escape.
    bool IsInsideScriptDirectory(const std::string& candidate, const char* include) const;
    void SetError(std::string text) { m_LastError = std::move(text); }

    asIScriptEngine* m_Engine = nullptr;
    const IContentReader* m_Content = nullptr;
    ScriptServices m_Services;
    std::vector<asIScriptContext*> m_ContextPool;
    std::unordered_map<std::string, ModuleInfo> m_Modules;
    std::string m_ScriptDirectory;
    std::string m_LastError;
    uint32_t m_PollCounter = 0;
    bool m_ShuttingDown = false; ///< contexts given back are released, not pooled
};

} // namespace Orvek::Scripting
