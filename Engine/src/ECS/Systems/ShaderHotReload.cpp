/*
 * Runs handlers when shader source files in one folder change. Setup registers each source with
 * the file watcher, follows its include lines recursively, and registers each included file with a
 * combined handler that calls those of the sources reaching it. Update adds up frame time and
 * calls Poll once per interval; both do nothing while the directory is empty, as it is before
 * Setup. Resolve decides which names ReadSource and the include scan accept, and it compares paths
 * by their text, so Setup needs a canonical directory such as FindShaderDirectory returns.
 */
#include "ECS/Systems/ShaderHotReload.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "Assets/FileWatcher.h"
#include "Logging/Logger.h"
#include "Platform/Utf8Path.h"

namespace Orvek::ECS {

namespace fs = std::filesystem;

namespace {

/// The quoted names of the #include lines of a GLSL text.
std::vector<std::string> IncludedNames(const std::string& text)
{
    std::vector<std::string> names;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t hash = line.find_first_not_of(" \t");
        // Only blanks and tabs may precede the directive, and "#include" is matched as 8 unbroken
        // characters, so "# include" is not recognised. Conditional blocks are not evaluated: an
        // include in an inactive branch counts too.
        if (hash == std::string::npos || line.compare(hash, 8, "#include") != 0) {
            continue;
        }
        const size_t open = line.find('"', hash + 8);
        // Without an opening quote the npos is passed on, because npos + 1 would wrap to 0 and
        // search the line from its start.
        const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close != std::string::npos) {
            // For a line of two blanks and #include "common.glsl", open is 11 and close is 23,
            // which gives the 11 characters between the quotes.
            names.push_back(line.substr(open + 1, close - open - 1));
        }
    }
    return names;
}

} // namespace

const char* MainFragmentSource(bool bindless, bool cubeArrays)
{
    if (cubeArrays) {
        return bindless ? "triangle_bindless.frag" : "triangle.frag";
    }
    return bindless ? "triangle_bindless_no_cube_array.frag" : "triangle_no_cube_array.frag";
}

ShaderHotReload::ShaderHotReload() : m_Watcher(std::make_unique<Assets::FileWatcher>()) {}

// Defined here, where FileWatcher is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
ShaderHotReload::~ShaderHotReload() = default;

std::string ShaderHotReload::FindShaderDirectory()
{
    static const char* const kCandidates[] = {"Engine/shaders", "../Engine/shaders", "../../Engine/shaders",
                                              "../../../Engine/shaders"};
    for (const char* candidate : kCandidates) {
        std::error_code error;
        // The candidates are relative to the working directory. The error_code overloads report
        // failure without throwing, so an unreadable candidate is skipped and the next one tried.
        if (!fs::is_directory(candidate, error) || error) {
            continue;
        }
        const fs::path canonical = fs::canonical(candidate, error);
        if (error) {
            continue;
        }
        const std::string directory = Platform::PathToUtf8(canonical);
        ORVEK_LOG_INFO(RENDER, "Shader hot-reload: found shader directory at %s", directory.c_str());
        return directory;
    }
    ORVEK_LOG_INFO(RENDER, "Shader hot-reload: shader source directory not found, hot-reload disabled");
    return {};
}

std::string ShaderHotReload::Resolve(const std::string& fileName) const
{
    if (m_Directory.empty()) {
        return {};
    }
    std::error_code error;
    // weakly_canonical accepts a path whose last parts do not exist, so a non-empty result does
    // not mean that the file is there.
    const fs::path path =
        fs::weakly_canonical(Platform::PathFromUtf8(m_Directory) / Platform::PathFromUtf8(fileName), error);
    if (error) {
        return {};
    }
    // Symbolic links and ".." are resolved first, so a name cannot lead out of the folder.
    const fs::path relative = path.lexically_relative(Platform::PathFromUtf8(m_Directory));
    // With the directory /p/shaders, the name "../a.glsl" becomes /p/a.glsl, whose relative form
    // starts with ".." and is refused. An absolute name replaces the directory when joined and
    // meets the same test.
    if (relative.empty() || *relative.begin() == "..") {
        return {};
    }
    return Platform::PathToUtf8(path);
}

bool ShaderHotReload::ReadSource(const std::string& fileName, std::string& outText) const
{
    const std::string path = Resolve(fileName);
    if (path.empty()) {
        return false;
    }
    std::ifstream in(Platform::PathFromUtf8(path));
    if (!in) {
        return false;
    }
    std::ostringstream text;
    // An empty file inserts no characters and sets the fail state of text, but str() still yields
    // an empty string and the read counts as a success.
    text << in.rdbuf();
    outText = text.str();
    return true;
}

void ShaderHotReload::CollectIncludes(const std::string& fileName, std::vector<std::string>& ioIncludes) const
{
    std::string text;
    if (!ReadSource(fileName, text)) {
        return;
    }
    // Includes are named relative to the shader folder, where every built-in one lives.
    for (const std::string& name : IncludedNames(text)) {
        if (Resolve(name).empty() || std::find(ioIncludes.begin(), ioIncludes.end(), name) != ioIncludes.end()) {
            continue;
        }
        // Added before descending, so that files including each other come to an end: a.frag adds
        // b, b adds a.frag, and the second scan of a.frag finds b already listed.
        ioIncludes.push_back(name);
        CollectIncludes(name, ioIncludes);
    }
}

void ShaderHotReload::Setup(const std::string& directory, const std::vector<Source>& sources)
{
    m_Directory = directory;
    if (m_Directory.empty()) {
        return;
    }
    // For each included file, the sources whose handlers it runs, in the order of the sources.
    std::map<std::string, std::vector<size_t>> dependents;
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::string path =
            Platform::PathToUtf8(Platform::PathFromUtf8(m_Directory) / Platform::PathFromUtf8(sources[i].fileName));
        m_Watcher->Watch(path, sources[i].handler);
        std::vector<std::string> includes;
        CollectIncludes(sources[i].fileName, includes);
        for (const std::string& include : includes) {
            // A source lists an include once, so its index enters here once. If sources 0 and 1
            // both include light.glsl, the entry is {0, 1} and one change runs both handlers in
            // that order.
            dependents[include].push_back(i);
        }
    }
    for (const auto& [include, users] : dependents) {
        // The handlers are copied into the lambda because it outlives this call, while sources
        // belongs to the caller.
        std::vector<Handler> handlers;
        for (const size_t user : users) {
            handlers.push_back(sources[user].handler);
        }
        const std::string path = Resolve(include);
        m_Watcher->Watch(path, [handlers](const std::string& changed) {
            for (const Handler& handler : handlers) {
                // Calling an empty std::function would throw and keep the remaining handlers from
                // running.
                if (handler) {
                    handler(changed);
                }
            }
        });
    }
    ORVEK_LOG_INFO(RENDER, "Shader hot-reload: watching %zu shader files", m_Watcher->GetWatchedCount());
}

void ShaderHotReload::Update(float dt)
{
    if (m_Directory.empty()) {
        return;
    }
    m_SinceLastPoll += dt;
    if (m_SinceLastPoll >= kPollInterval) {
        // Set to zero instead of reduced by the interval, so a frame of 12 seconds causes one poll
        // and leaves no backlog.
        m_SinceLastPoll = 0.0f;
        Poll();
    }
}

void ShaderHotReload::Poll()
{
    if (!m_Directory.empty()) {
        m_Watcher->Poll();
    }
}

std::size_t ShaderHotReload::GetWatchedCount() const { return m_Watcher->GetWatchedCount(); }

} // namespace Orvek::ECS
