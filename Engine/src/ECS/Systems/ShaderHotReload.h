#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Orvek::Assets {
class FileWatcher;
}

namespace Orvek::ECS {

/// The main fragment shader's source in the shader directory: the bindless variant with the bindless table,
/// and a variant without the point lights' cube-array sampler on devices without cube-array images.
const char* MainFragmentSource(bool bindless, bool cubeArrays);

/// Watches the GLSL sources of the built-in shaders when they lie next to the program (a development
/// layout) and runs each source's handler when it, or a file it includes, changes. Reads nothing outside the
/// shader directory.
class ShaderHotReload {
public:
    /// Called with the changed path, which the handlers may ignore.
    using Handler = std::function<void(const std::string& path)>;
    struct Source {
        const char* fileName; ///< in the shader directory
        Handler handler;
    };
    /// Seconds of frame time between two polls.
    static constexpr float kPollInterval = 5.0f;

    ShaderHotReload();
    ~ShaderHotReload();
    ShaderHotReload(const ShaderHotReload&) = delete;
    ShaderHotReload& operator=(const ShaderHotReload&) = delete;

    /// The first of "Engine/shaders", "../Engine/shaders", "../../Engine/shaders", "../../../Engine/shaders"
    /// that is a directory, made canonical; empty (logged) when none is.
    static std::string FindShaderDirectory();

    /// Watches the sources that exist in directory, each with its handler, and the files they include; a
    /// change of an included file runs, once each, the handlers of the sources that include it. Nothing for
    /// an empty directory.
    void Setup(const std::string& directory, const std::vector<Source>& sources);
    /// Polls every kPollInterval seconds of accumulated dt (never while dt stays 0).
    void Update(float dt);
    /// Runs the handlers of every changed file now.
    void Poll();

    /// Reads a file of the shader directory into outText; false (outText untouched) when it is missing,
    /// unreadable or lies outside the directory.
    bool ReadSource(const std::string& fileName, std::string& outText) const;

    const std::string& GetDirectory() const { return m_Directory; }
    std::size_t GetWatchedCount() const;

private:
    /// The canonical path of fileName when it lies inside the directory, else empty.
    std::string Resolve(const std::string& fileName) const;
    /// The files source includes, directly or through others, as file names inside the directory.
    void CollectIncludes(const std::string& fileName, std::vector<std::string>& ioIncludes) const;

    std::string m_Directory;
    std::unique_ptr<Assets::FileWatcher> m_Watcher;
    float m_SinceLastPoll = 0.0f;
};

} // namespace Orvek::ECS
