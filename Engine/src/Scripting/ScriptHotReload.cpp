// The host's file-facing duties: #include resolution confined to the script folder, and hot reload.

#include <angelscript.h>
#include <scriptbuilder/scriptbuilder.h>

#include <filesystem>

#include "Logging/Logger.h"
#include "Scripting/CoroutineScheduler.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptEngine.h"
#include "Scripting/ScriptFileTime.h"

namespace Orvek::Scripting {

namespace fs = std::filesystem;

namespace {

thread_local uint32_t tIncludeDepth = 0;

struct IncludeDepthGuard {
    IncludeDepthGuard() { ++tIncludeDepth; }
    ~IncludeDepthGuard() { --tIncludeDepth; }
};

} // namespace

bool ScriptEngine::IsInsideScriptDirectory(const std::string& candidate, const char* include) const
{
    if (scriptDirectory.empty()) {
        return true;
    }
    std::error_code error;
    fs::path root = fs::canonical(scriptDirectory, error);
    if (error) {
        root = fs::absolute(scriptDirectory, error);
        if (error) {
            return false;
        }
    }
    fs::path target = fs::canonical(candidate, error);
    if (error) {
        target = fs::absolute(fs::path(candidate).lexically_normal(), error);
        if (error) {
            return false;
        }
    }
    // Compared after links are resolved, so neither ".." nor a link inside the folder leads out of it.
    const std::string relative = target.lexically_relative(root).string();
    if (relative.empty() || relative.rfind("..", 0) == 0) {
        ORVEK_LOG_ERROR(SCRIPT, "Script #include path escapes script directory: %s", include);
        return false;
    }
    return true;
}

int ScriptEngine::IncludeCallback(const char* include, const char* from, CScriptBuilder* builder, void* host)
{
    if (include == nullptr || builder == nullptr || host == nullptr) {
        return -1;
    }
    auto* self = static_cast<ScriptEngine*>(host);
    if (tIncludeDepth >= kMaxIncludeDepth) {
        ORVEK_LOG_ERROR(SCRIPT, "Script #include depth limit (%u) exceeded — possible circular includes",
                        kMaxIncludeDepth);
        return -1;
    }
    IncludeDepthGuard depth;

    struct Candidate {
        fs::path path;
        const char* origin;
    };
    std::vector<Candidate> candidates;
    if (from != nullptr && from[0] != '\0') {
        candidates.push_back({fs::path(from).parent_path() / include, "relative to source"});
    }
    if (!self->scriptDirectory.empty()) {
        candidates.push_back({fs::path(self->scriptDirectory) / include, "script directory"});
        candidates.push_back({fs::path(self->scriptDirectory) / "orvek_api" / include, "orvek_api directory"});
    }
    for (const Candidate& candidate : candidates) {
        std::error_code error;
        if (!fs::exists(candidate.path, error)) {
            continue;
        }
        const std::string resolved = candidate.path.lexically_normal().string();
        if (!self->IsInsideScriptDirectory(resolved, include)) {
            return -1;
        }
        if (AddScriptFile(*builder, resolved) >= 0) {
            ORVEK_LOG_INFO(SCRIPT, "Included '%s' (%s)", resolved.c_str(), candidate.origin);
            return 0;
        }
    }
    ORVEK_LOG_ERROR(SCRIPT, "Failed to resolve #include \"%s\" (from '%s')", include,
                    from != nullptr ? from : "<null>");
    return -1;
}

void ScriptEngine::PollFileChanges()
{
    if (modules.empty() || scriptDirectory.empty()) {
        return;
    }
    if (++pollCounter < kPollInterval) {
        return;
    }
    pollCounter = 0;
    for (auto& [name, info] : modules) {
        if (info.filePath.empty()) {
            continue;
        }
        const std::optional<int64_t> time = ReadFileWriteTime(info.filePath);
        if (time && *time != info.lastWriteTime) {
            info.needsReload = true;
            ORVEK_LOG_INFO(SCRIPT, "Change detected in '%s' -- scheduling reload", info.filePath.c_str());
        }
    }
}

bool ScriptEngine::ProcessHotReload()
{
    std::vector<std::string> scheduled;
    for (const auto& [name, info] : modules) {
        if (info.needsReload) {
            scheduled.push_back(name);
        }
    }
    bool rebuilt = false;
    for (const std::string& name : scheduled) {
        auto found = modules.find(name);
        if (found == modules.end()) {
            continue;
        }
        ModuleInfo& info = found->second;
        info.needsReload = false;
        ORVEK_LOG_INFO(SCRIPT, "Hot-reloading module '%s' from '%s'", name.c_str(), info.filePath.c_str());
        if (CoroutineScheduler* coroutines = GetCoroutineContext()) {
            coroutines->Clear();
        }
        if (engine == nullptr) {
            continue;
        }
        engine->DiscardModule(name.c_str());
        CScriptBuilder builder;
        builder.SetIncludeCallback(&ScriptEngine::IncludeCallback, this);
        if (builder.StartNewModule(engine, name.c_str()) < 0) {
            ORVEK_LOG_ERROR(SCRIPT, "Hot-reload: failed to start module '%s'", name.c_str());
            SetError("Hot-reload: failed to start module '" + name + "'");
            continue;
        }
        if (AddScriptFile(builder, info.filePath) < 0) {
            ORVEK_LOG_ERROR(SCRIPT, "Hot-reload: failed to load file '%s'", info.filePath.c_str());
            SetError("Hot-reload: failed to load file '" + info.filePath + "'");
            engine->DiscardModule(name.c_str());
            continue;
        }
        if (builder.BuildModule() < 0) {
            ORVEK_LOG_ERROR(SCRIPT, "Hot-reload: compilation failed for '%s'", name.c_str());
            SetError("Hot-reload: compilation failed for '" + name + "'");
            engine->DiscardModule(name.c_str());
            continue;
        }
        info.lastWriteTime = ReadFileWriteTime(info.filePath).value_or(std::numeric_limits<int64_t>::min());
        ORVEK_LOG_INFO(SCRIPT, "Hot-reload: module '%s' recompiled successfully", name.c_str());
        rebuilt = true;
    }
    return rebuilt;
}

} // namespace Orvek::Scripting
