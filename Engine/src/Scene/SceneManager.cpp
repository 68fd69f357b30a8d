#include "Scene/SceneManager.h"

#include <filesystem>

#include "Build/AssetReader.h"
#include "Logging/Logger.h"
#include "Platform/Utf8Path.h"
#include "Scene/SceneSerializer.h"

namespace Orvek::Scene {

namespace {

/// Project files may use either separator; the player runs on POSIX paths.
std::string ScenePathWithForwardSlashes(std::string path)
{
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    return path;
}

/// The normal form without a trailing separator, so "root/" and "root" compare alike.
std::string NormalForm(const std::filesystem::path& path)
{
    // The generic form: on Windows the normal form's separators are backslashes, and the root test below compares
    // with forward slashes.
    std::string text = Platform::PathToUtf8(path.lexically_normal(), true);
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

} // namespace

const SceneEntry* SceneManager::FindScene(const std::string& name) const
{
    for (const SceneEntry& entry : m_Project.scenes) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

std::string SceneManager::ResolvePath(const std::string& relativePath) const
{
    if (relativePath.empty()) {
        ORVEK_LOG_ERROR(ASSET, "ResolvePath: empty path");
        return {};
    }
    if (m_Project.rootPath.empty()) {
        ORVEK_LOG_ERROR(ASSET, "ResolvePath: no project loaded, cannot resolve '%s'", relativePath.c_str());
        return {};
    }
    const std::filesystem::path root = Platform::PathFromUtf8(ScenePathWithForwardSlashes(m_Project.rootPath));
    const std::string full = NormalForm(root / Platform::PathFromUtf8(ScenePathWithForwardSlashes(relativePath)));
    const std::string normalRoot = NormalForm(root);
    if (full == normalRoot) {
        return full;
    }
    // Byte for byte and case-sensitive, and the root must end at a separator: "/game" does not hold "/gamedata".
    const std::string prefix = normalRoot == "/" ? normalRoot : normalRoot + "/";
    if (full.size() <= prefix.size() || full.compare(0, prefix.size(), prefix) != 0) {
        ORVEK_LOG_ERROR(ASSET, "ResolvePath: path traversal rejected: %s", relativePath.c_str());
        return {};
    }
    return full;
}

bool SceneManager::LoadScene(const std::string& name)
{
    if (m_World == nullptr) {
        ORVEK_LOG_ERROR(ASSET, "No world set for scene loading");
        return false;
    }
    const SceneEntry* found = FindScene(name);
    if (found == nullptr) {
        ORVEK_LOG_ERROR(ASSET, "Scene not found: %s", name.c_str());
        return false;
    }
    // A copy: the callbacks below may add scenes, which moves the list.
    const SceneEntry entry = *found;
    if (!m_CurrentScene.empty() && onSceneUnloading) {
        onSceneUnloading(m_CurrentScene);
    }

    SceneSerializer serializer(m_World);
    std::string text;
    std::string resolved;
    if (m_Pack != nullptr) {
        // Packs store their entries with forward slashes; project files may spell a path either way.
        const std::vector<uint8_t> bytes = m_Pack->ReadFile(ScenePathWithForwardSlashes(entry.path));
        if (bytes.empty()) {
            ORVEK_LOG_ERROR(ASSET, "Failed to read scene from pack: %s", entry.path.c_str());
            return false;
        }
        text.assign(bytes.begin(), bytes.end());
    } else {
        resolved = ResolvePath(entry.path);
        if (resolved.empty()) {
            ORVEK_LOG_ERROR(ASSET, "Failed to resolve scene path: %s", entry.path.c_str());
            return false;
        }
    }

    if (onWorldReplacing) {
        onWorldReplacing();
    }
    const SceneLoadResult result =
        m_Pack != nullptr ? serializer.LoadFromString(text, true) : serializer.Load(resolved, true);
    if (onWorldReplaced) {
        onWorldReplaced();
    }
    if (!result.success) {
        ORVEK_LOG_ERROR(ASSET, "Failed to load scene '%s': %s", name.c_str(), result.error.c_str());
        return false;
    }
    m_CurrentScene = name;
    if (onSceneLoaded) {
        onSceneLoaded(name);
    }
    ORVEK_LOG_INFO(ASSET, "Loaded scene: %s (%zu entities)", name.c_str(), result.createdEntities.size());
    return true;
}

} // namespace Orvek::Scene
