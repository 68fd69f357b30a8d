#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class asIScriptEngine;
class asIScriptContext;
class asIScriptObject;
class asIScriptFunction;
class CScriptBuilder;
struct asSMessageInfo;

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
/// Main thread only; never throws. Failures leave their text in GetLastError.
class ScriptEngine {
public:
    ScriptEngine() = default;
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    /// Creates the engine, its add-ons and 4 pooled contexts; true also when it already exists.
    bool Initialize();
    /// Releases contexts, modules and the engine; scriptDirectory is kept.
    void Shutdown();
    /// Root for includes, their confinement and hot reload.
    void SetScriptDirectory(const std::string& directory);

    /// Builds the file into its module (replacing one of the same name); false with lastError on failure.
    bool CompileScript(const std::string& path);
    /// A new object of the class with one reference for the caller (give it back with ReleaseInstance), or null.
    asIScriptObject* CreateInstance(const std::string& moduleName, const std::string& className);
    /// Releases one reference; null is ignored.
    void ReleaseInstance(asIScriptObject* object);
    /// The object's (virtual) method of that declaration, or null.
    asIScriptFunction* FindMethod(asIScriptObject* object, const std::string& declaration) const;

    /// A pooled context with its line counter, or null; give it back with ReleaseContext. The counter starts at 0,
    /// or, when taken while a script runs, at that script's count (handed back on release).
    asIScriptContext* AcquireContext();
    /// Frees the context's line counter, unprepares it and pools it; null is ignored.
    void ReleaseContext(asIScriptContext* context);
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

    asIScriptEngine* GetEngine() const { return engine; }
    const std::string& GetLastError() const { return lastError; }
    const std::string& GetScriptDirectory() const { return scriptDirectory; }
    const std::unordered_map<std::string, ModuleInfo>& GetModules() const { return modules; }
    std::size_t GetPooledContextCount() const { return contextPool.size(); }

    static void MessageCallback(const asSMessageInfo* message, void* host);
    static void LineCallback(asIScriptContext* context, void* counter);
    static int IncludeCallback(const char* include, const char* from, CScriptBuilder* builder, void* host);

private:
    /// Adds a script file to the build by its absolute path (the builder's section name), read as a game file
    /// (regular files only, bounded): 1 when added, 0 when that section was already included, -1 on failure.
    static int AddScriptFile(CScriptBuilder& builder, const std::string& path);
    bool IsInsideScriptDirectory(const std::string& candidate, const char* include) const;
    void SetError(std::string text) { lastError = std::move(text); }

    asIScriptEngine* engine = nullptr;
    std::vector<asIScriptContext*> contextPool;
    std::unordered_map<std::string, ModuleInfo> modules;
    std::string scriptDirectory;
    std::string lastError;
    uint32_t pollCounter = 0;
};

} // namespace Orvek::Scripting
