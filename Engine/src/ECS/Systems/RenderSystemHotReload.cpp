/*
 * Swaps edited shaders into the running renderer in two stages. The watcher's handlers have the
 * passes compile a changed source again and file a recreation request with whatever each pass
 * returned. ApplyReloadedShaders later takes the new modules over with the GPU idle, and rebuilds
 * either just the passes that changed or, for the other kinds, every pipeline and descriptor set.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "ECS/Systems/Passes/GPUDrivenPass.h"
#include "ECS/Systems/Passes/MeshPass.h"
#include "ECS/Systems/Passes/ScenePass.h"
#include "ECS/Systems/Passes/ScenePassSetup.h"
#include "ECS/Systems/RenderSystem.h"
#include "ECS/Systems/ShaderHotReload.h"
#include "Logging/Logger.h"
#include "Renderer/IRenderBackend.h"

namespace Orvek::ECS {

void RenderSystem::SetupShaderWatchers()
{
    if (!shaderHotReloadEnabled) {
        return;
    }
    // One handler per source, in the passes' order: it has every pass that names the source compile again.
    std::vector<std::pair<const char*, std::vector<IScenePass*>>> readers;
    for (const std::unique_ptr<IScenePass>& pass : m_Passes) {
        for (const char* source : pass->ShaderSources()) {
            // Compared as text, because two passes may name the same file through different
            // pointers. Two passes naming one source thus share one entry with both in its list.
            auto known = std::find_if(readers.begin(), readers.end(),
                                      [source](const auto& entry) { return std::string(entry.first) == source; });
            if (known == readers.end()) {
                readers.push_back({source, {}});
                known = std::prev(readers.end());
            }
            known->second.push_back(pass.get());
        }
    }
    std::vector<ShaderHotReload::Source> sources;
    for (const auto& [source, passes] : readers) {
        // The handler keeps the bare source pointer and the pass pointers, so the passes and their
        // source names must outlive the watcher.
        sources.push_back({source, [this, source, passes](const std::string&) {
                               if (!initialized || renderer == nullptr) {
                                   return;
                               }
                               for (IScenePass* pass : passes) {
                                   RequestRecreation(pass->ReloadShaderSource(*m_ShaderHotReload, source));
                               }
                           }});
    }
    m_ShaderHotReload->Setup(ShaderHotReload::FindShaderDirectory(), sources);
}

void RenderSystem::ApplyReloadedShaders(PendingRecreation kind)
{
    // Pipelines of frames in flight still use the old modules' code; wait before they go.
    if (renderer != nullptr) {
        renderer->WaitIdle();
    }
    std::vector<IScenePass*> swapped;
    for (IScenePass* pass : StartOrder()) {
        if (pass->ApplyReloadedShaders()) {
            swapped.push_back(pass);
        }
    }
    if (kind == PendingRecreation::PassPipelines) {
        for (IScenePass* pass : swapped) {
            pass->ReleasePipelines();
            // PassSetup is taken anew for each pass, since the mesh pass may just have replaced
            // the main pipeline it carries.
            pass->RebuildPipelines(PassSetup());
        }
        if (std::find(swapped.begin(), swapped.end(), FindPass<MeshPass>()) != swapped.end()) {
            // Only after the loop does GetPipeline return the rebuilt pipeline.
            FindPass<GPUDrivenPass>()->MainPipelineRebuilt(FindPass<MeshPass>()->GetPipeline());
        }
    } else {
        // True, because the wait at the top has already idled the device.
        RecreateEffectPipelinesForRenderPass(true);
    }
    for (const IScenePass* pass : swapped) {
        if (const char* message = pass->ReloadedShadersMessage()) {
            ORVEK_LOG_INFO(RENDER, "%s", message);
        }
    }
}

} // namespace Orvek::ECS
