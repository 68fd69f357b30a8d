// The host's file-facing duties: #include resolution among content paths, confined to the script folder, and
// hot reload of the loose script files.

#include <angelscript.h>
#include <scriptbuilder/scriptbuilder.h>

#include <filesystem>

#include "Assets/ContentPath.h"
#include "Core/IContentReader.h"
#include "Logging/Logger.h"
#include "Platform/Utf8Path.h"
#include "Scripting/CoroutineScheduler.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptEngine.h"

namespace Orvek::Scripting {

namespace fs = std::filesystem;

namespace {

// IncludeCallback calls nested on this thread: adding an included file can meet further #include
// lines and call back in.
thread_local uint32_t tIncludeDepth = 0;

// Lowers the count on every way out of IncludeCallback, failed ones too.
struct IncludeDepthGuard {
    IncludeDepthGuard() { ++tIncludeDepth; }
    ~IncludeDepthGuard() { --tIncludeDepth; }
};

} // namespace

// Tests the content path as text first, then, for a loose file, its real place on disk. Without a
// script directory there is nothing to confine to and every path passes.
bool ScriptEngine::IsInsideScriptDirectory(const std::string& candidate, const char* include) const
{
    if (m_ScriptDirectory.empty()) {
        return true;
    }
    const std::string root = Assets::NormalizeContentPath(m_ScriptDirectory);
    // The slash after the root matters: with the root "Scripts", "Scripts/a.as" passes but
    // "ScriptsOld/a.as" does not. A root of "." is the content root itself and takes in every
    // candidate.
    bool inside = !root.empty() && (root == "." || candidate == root || candidate.rfind(root + "/", 0) == 0);
    // When no loose file is found the path stays empty and the text test alone decides.
    const fs::path loose = inside && m_Content != nullptr ? m_Content->FindLooseFile(candidate) : fs::path();
    if (!loose.empty()) {
        // Compared after links are resolved, so a link inside the folder does not lead out of it either. A
        // root or target without a canonical or absolute form is refused without a line of its own.
        std::error_code error;
        const fs::path rootFolder = fs::canonical(m_Content->FindLooseFile(root), error);
        if (error) {
            return false;
        }
        // canonical needs an existing target; if it fails, the absolute path is compared instead,
        // with its dots folded but links not resolved.
        fs::path target = fs::canonical(loose, error);
        if (error) {
            target = fs::absolute(loose.lexically_normal(), error);
            if (error) {
                return false;
            }
        }
        // For the root /g/Scripts, a target /g/Other/a.as becomes "../Other/a.as" and is refused.
        // The result is empty when no relative path exists, as between two drives, and that is
        // refused as well.
        const std::string relative = Platform::PathToUtf8(target.lexically_relative(rootFolder));
        inside = !relative.empty() && relative.rfind("..", 0) != 0;
    }
    if (!inside) {
        ORVEK_LOG_ERROR(SCRIPT, "Script #include path escapes script directory: %s", include);
    }
    return inside;
}

// Called by CScriptBuilder for each #include, with host being the ScriptEngine given to
// SetIncludeCallback. Returns 0 once a candidate has been added; a negative result makes the
// builder fail the including file.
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

    // Candidates are content paths: the including section is named by its own (see AddScriptFile).
    struct Candidate {
        std::string path;
        const char* origin;
    };
    // Parsed before the checks below, because has_root_directory misses a path such as "C:a.as",
    // which names a drive but no root. The second test catches that, and looks at include[1] only
    // when include[0] is not the terminator.
    const fs::path name = Assets::ContentPathToFsPath(include);
    // A rooted or drive-qualified include stands alone, as it would on Windows: outside the game's folder.
    if (name.has_root_directory() || (include[0] != '\0' && include[1] == ':')) {
        ORVEK_LOG_ERROR(SCRIPT, "Script #include path escapes script directory: %s", include);
        return -1;
    }
    // Tried in order of nearness. With the script directory "Scripts", including "util.as" from
    // "Scripts/ai/enemy.as" tries "Scripts/ai/util.as", then "Scripts/util.as", then
    // "Scripts/orvek_api/util.as".
    std::vector<Candidate> candidates;
    if (from != nullptr && from[0] != '\0') {
        candidates.push_back(
            {Platform::PathToUtf8(Platform::PathFromUtf8(from).parent_path() / name, true), "relative to source"});
    }
    if (!self->m_ScriptDirectory.empty()) {
        const fs::path root = Assets::ContentPathToFsPath(self->m_ScriptDirectory);
        candidates.push_back({Platform::PathToUtf8(root / name, true), "script directory"});
        candidates.push_back({Platform::PathToUtf8(root / "orvek_api" / name, true), "orvek_api directory"});
    }
    for (const Candidate& candidate : candidates) {
        const std::string resolved = Assets::NormalizeContentPath(candidate.path);
        if (resolved.empty()) {
            // Above the game's folder: refused without looking whether anything is there.
            ORVEK_LOG_ERROR(SCRIPT, "Script #include path escapes script directory: %s", include);
            return -1;
        }
        // Only a missing file moves the search on; one that exists but lies outside the script
        // directory ends it below.
        if (self->m_Content == nullptr || !self->m_Content->Exists(resolved)) {
            continue;
        }
        if (!self->IsInsideScriptDirectory(resolved, include)) {
            return -1;
        }
        // A file that exists but cannot be added does not end the search; the next candidate gets
        // its turn.
        if (self->AddScriptFile(*builder, resolved) >= 0) {
            ORVEK_LOG_INFO(SCRIPT, "Included '%s' (%s)", resolved.c_str(), candidate.origin);
            return 0;
        }
    }
    ORVEK_LOG_ERROR(SCRIPT, "Failed to resolve #include \"%s\" (from '%s')", include,
                    from != nullptr ? from : "<null>");
    return -1;
}

// Only marks modules whose file time has changed; ProcessHotReload does the rebuilding. The files
// are looked at on every kPollInterval-th call, to spare the disk.
void ScriptEngine::PollFileChanges()
{
    if (m_Modules.empty() || m_ScriptDirectory.empty()) {
        return;
    }
    if (++m_PollCounter < kPollInterval) {
        return;
    }
    m_PollCounter = 0;
    for (auto& [name, info] : m_Modules) {
        // A module without a file has nothing to compare or reload from.
        if (info.filePath.empty()) {
            continue;
        }
        const std::optional<int64_t> time = ReadScriptFileTime(info.filePath);
        // Any difference counts, not just a later time, so putting back an older file triggers a
        // reload too. A time that cannot be read is no change, and the next due poll looks again.
        if (time && *time != info.lastWriteTime) {
            info.needsReload = true;
            ORVEK_LOG_INFO(SCRIPT, "Change detected in '%s' -- scheduling reload", info.filePath.c_str());
        }
    }
}

// Rebuilds each marked module from its file and returns true when at least one build succeeded.
// One module's failure is logged and does not stop the others.
bool ScriptEngine::ProcessHotReload()
{
    // Names are gathered first and looked up again one by one, so no map iterator is held across a
    // rebuild.
    std::vector<std::string> scheduled;
    for (const auto& [name, info] : m_Modules) {
        if (info.needsReload) {
            scheduled.push_back(name);
        }
    }
    bool rebuilt = false;
    for (const std::string& name : scheduled) {
        auto found = m_Modules.find(name);
        if (found == m_Modules.end()) {
            continue;
        }
        ModuleInfo& info = found->second;
        // Cleared before the attempt, so a failure is not retried on the very next call. As
        // lastWriteTime is stored only on success, a later poll still sees the difference and
        // marks the module again.
        info.needsReload = false;
        ORVEK_LOG_INFO(SCRIPT, "Hot-reloading module '%s' from '%s'", name.c_str(), info.filePath.c_str());
        // Done before the old module is discarded. The call names no module, so it is not limited
        // to the one being reloaded.
        if (CoroutineScheduler* coroutines = m_Services.coroutines) {
            coroutines->Clear();
        }
        if (m_Engine == nullptr) {
            continue;
        }
        // The old module goes before the new one is built, so after a failure the engine holds no
        // module of this name until a later reload succeeds.
        m_Engine->DiscardModule(name.c_str());
        CScriptBuilder builder;
        // Must be set before the file is added, since the builder resolves #include lines while
        // adding sections.
        builder.SetIncludeCallback(&ScriptEngine::IncludeCallback, this);
        if (builder.StartNewModule(m_Engine, name.c_str()) < 0) {
            ORVEK_LOG_ERROR(SCRIPT, "Hot-reload: failed to start module '%s'", name.c_str());
            SetError("Hot-reload: failed to start module '" + name + "'");
            continue;
        }
        if (AddScriptFile(builder, info.filePath) < 0) {
            ORVEK_LOG_ERROR(SCRIPT, "Hot-reload: failed to load file '%s'", info.filePath.c_str());
            SetError("Hot-reload: failed to load file '" + info.filePath + "'");
            // StartNewModule has already created the module, so the empty or half-built one is
            // removed on failure.
            m_Engine->DiscardModule(name.c_str());
            continue;
        }
        if (builder.BuildModule() < 0) {
            ORVEK_LOG_ERROR(SCRIPT, "Hot-reload: compilation failed for '%s'", name.c_str());
            SetError("Hot-reload: compilation failed for '" + name + "'");
            m_Engine->DiscardModule(name.c_str());
            continue;
        }
        // If the time cannot be read, the smallest value is stored, so the next readable time
        // differs from it and marks the module again.
        info.lastWriteTime = ReadScriptFileTime(info.filePath).value_or(std::numeric_limits<int64_t>::min());
        ORVEK_LOG_INFO(SCRIPT, "Hot-reload: module '%s' recompiled successfully", name.c_str());
        rebuilt = true;
    }
    return rebuilt;
}

} // namespace Orvek::Scripting
