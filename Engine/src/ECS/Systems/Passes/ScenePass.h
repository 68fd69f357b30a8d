#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

#include "ECS/Systems/RenderModes.h"

namespace Orvek::ECS {

class ShaderHotReload;
struct ScenePassFrame;
struct ScenePassSetup;

/// When in the frame a pass records. The stages run in this order, each stage's passes in the list's order.
enum class ScenePassStage : uint8_t {
    Compute, ///< outside any render pass, before the shadows: lighting, particles, traced effects
    Shadows, ///< the shadow maps, outside any render pass, once per shadowed camera
    Main,    ///< inside each view's main pass
    Overlays ///< inside each view's main pass, over everything the main stage drew
};

/// Where in the render system's start-up a pass is built and started, in the start-up's order (not the draw
/// order); the render system's own steps come between some places, as noted. Every pass is built (Initialize) at
/// its place; once all are built, the workers exist and every pass is started (Start) in the same order. Passes of
/// one place go in the list's order.
enum class ScenePassStartPlace : uint8_t {
    MainPipeline, ///< the main shaders and pipelines, on whose set layout every other scene pipeline builds
    Overlays,     ///< the outline hulls and the wire lines
    ShadowMaps,   ///< the shadow maps, which the main sets bind
    // The render system's default textures and buffers, the main sets and the default mesh.
    Effects, ///< the effect renderers: weather, particles, fluid, vegetation
    Sprites, ///< the sprite batch and its atlas
    Sky,
    // The shader watchers, the merged geometry and GPU culling.
    GPUDriven, ///< the first place whose setup holds GPU culling
    RayTracing,
    Transparency,
    ReflectionProbes,
    Lighting,  ///< clustered lights, probe-grid lighting and fog
    Particles, ///< the GPU particles
    Last,      ///< after the others: passes that make nothing at start-up, and those a test adds
    // Once every pass is built: async compute, the render workers and their command pools, then the starts.
};

/// What a pass recorded; the frame's are the sums of its passes'.
struct PassCounts {
    uint32_t drawCalls = 0;
    uint32_t triangles = 0;
    uint32_t textureSetReuses = 0; ///< draws that kept the texture set bound before them
    uint32_t textureSetWrites = 0; ///< texture sets written for a new combination of textures

    PassCounts& operator+=(const PassCounts& other)
    {
        drawCalls += other.drawCalls;
        triangles += other.triangles;
        textureSetReuses += other.textureSetReuses;
        textureSetWrites += other.textureSetWrites;
        return *this;
    }
};

/// The life cycle every render feature shares: the render system keeps one ordered list of passes, each with its
/// start-up place, builds them by their places (the mesh pass first: the others build on its set layout) and
/// releases them in reverse. Images, buffers and shaders a pass makes live from Initialize to Shutdown; its
/// pipelines are released and rebuilt whenever the main render pass or the set layout changes. Each frame the
/// list records stage by stage, in the list's order.
class IScenePass {
public:
    virtual ~IScenePass() = default;

    /// Loads the pass's built-in shaders and builds its GPU state on the main pass; a pass
    /// without its shaders builds nothing and records nothing.
    virtual void Initialize(const ScenePassSetup& /*setup*/) {}
    /// Once the render system's shared objects exist (main sets, workers, culling), in the start-up's order.
    virtual void Start(const ScenePassSetup& /*setup*/) {}
    /// Builds the render targets' pipelines on setup.offscreenRenderPass (drops them for none).
    virtual void InitializeOffscreen(const ScenePassSetup& /*setup*/) {}
    /// Drops the pipelines built on the main pass and set layout before they are replaced; the device is idle.
    virtual void ReleasePipelines() {}
    /// Builds them again on setup, for the main pass and the render targets, with the shaders it holds.
    virtual void RebuildPipelines(const ScenePassSetup& /*setup*/) {}
    /// Once per frame, before its first view.
    virtual void BeginFrame(uint32_t /*frameIndex*/) {}
    /// The stage the pass records in.
    virtual ScenePassStage Stage() const = 0;
    /// Records the pass's work of frame (for the main and overlay stages, of frame.view); a pass with nothing
    /// to draw records nothing.
    virtual PassCounts Record(const ScenePassFrame& frame) = 0;

    /// The shader sources the pass is made from, as the shader folder names them.
    virtual std::vector<const char*> ShaderSources() const { return {}; }
    /// One of them changed: compiles them again from sources. A missing or broken source keeps the running
    /// shaders (logged). Returns the rebuild the new shaders wait for (None when nothing waits).
    virtual PendingRecreation ReloadShaders(const ShaderHotReload& /*sources*/) { return PendingRecreation::None; }
    /// The source of ShaderSources() that changed; a pass whose shaders do not all depend on every source
    /// compiles only what is made from it.
    virtual PendingRecreation ReloadShaderSource(const ShaderHotReload& sources, const char* /*source*/)
    {
        return ReloadShaders(sources);
    }
    /// Swaps in the shaders the last reload left waiting, the device idle and before the rebuild; false when
    /// none waited.
    virtual bool ApplyReloadedShaders() { return false; }
    /// What the log says once the pipelines are rebuilt with the swapped shaders; null says nothing.
    virtual const char* ReloadedShadersMessage() const { return nullptr; }

    /// Releases everything; the device is idle.
    virtual void Shutdown() = 0;
};

using ScenePassList = std::vector<std::unique_ptr<IScenePass>>;

/// The pass of type T in passes; null when there is none.
template <typename T>
T* FindScenePass(const ScenePassList& passes)
{
    // Every list is built in one order and searched several times a frame: where T was found last is checked
    // first, by its exact type, before the cast through the whole list.
    static std::atomic<size_t> sLastFound{0};
    const size_t last = sLastFound.load(std::memory_order_relaxed);
    if (last < passes.size() && passes[last] != nullptr && typeid(*passes[last]) == typeid(T)) {
        return static_cast<T*>(passes[last].get());
    }
    for (size_t i = 0; i < passes.size(); ++i) {
        if (T* found = dynamic_cast<T*>(passes[i].get())) {
            sLastFound.store(i, std::memory_order_relaxed);
            return found;
        }
    }
    return nullptr;
}

} // namespace Orvek::ECS
