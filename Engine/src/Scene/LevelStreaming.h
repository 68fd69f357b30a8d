#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "ECS/Entity.h"
#include "Math/Vector3.h"
#include "Scene/StreamingControl.h"

namespace Orvek {
class IContentReader;
}
namespace Orvek::ECS {
class World;
}

namespace Orvek::Scene {

/// One streamed part of a level: a scene file whose entities join the World while the focus is near.
struct StreamingChunk {
    std::string id;        ///< look-ups take the first chunk of that exact id
    std::string scenePath; ///< content path of the chunk's scene file
    Math::Vector3 center{0.0f, 0.0f, 0.0f};
    float loadDistance = 100.0f;   ///< an Unloaded chunk at this distance or nearer is queued for loading
    float unloadDistance = 150.0f; ///< a Loaded chunk farther than this is queued for unloading
    ChunkState state = ChunkState::Unloaded;
    std::vector<ECS::Entity> entities; ///< what the chunk's load added to the World
    uint8_t priority = 2;              ///< lower loads first
};

/// Streams chunks in and out of the World by distance from a focus point. Chunk files are read on at most
/// two worker threads that the manager owns and joins; the World changes only on the main thread, within a
/// time budget per frame. Everything but the workers runs on the main thread.
class StreamingManager final : public IStreamingControl {
public:
    static constexpr uint32_t kMaxConcurrentLoads = 2;
    static constexpr std::size_t kMaxQueued = 256;

    StreamingManager();
    /// Joins the workers; touches no World (it may be gone already).
    ~StreamingManager();
    StreamingManager(const StreamingManager&) = delete;
    StreamingManager& operator=(const StreamingManager&) = delete;

    /// Not owned; null stops Update.
    void SetWorld(ECS::World* world) { m_World = world; }
    /// Where chunk files are read (not owned; the workers use it, so it must outlive JoinWorkers).
    void SetContentReader(const IContentReader* reader) { m_Reader = reader; }
    void SetEnabled(bool enabled) override { m_Enabled = enabled; }
    bool IsEnabled() const override { return m_Enabled; }
    void SetIntegrationBudgetMicros(uint32_t micros) { m_IntegrationBudgetMicros = micros; }

    /// Adds a chunk, Unloaded and empty, after the others.
    void RegisterChunk(const StreamingChunk& chunk);

    /// The per-frame step: queue by distance, start loads, integrate finished ones, unload far ones.
    void Update(const Math::Vector3& focus);
    void ForceLoadChunk(const std::string& id) override;
    void ForceUnloadChunk(const std::string& id) override;
    /// Unloaded for an unknown id.
    ChunkState GetChunkState(const std::string& id) const override;
    uint32_t GetLoadedChunkCount() const override;
    std::size_t GetChunkCount() const { return m_Chunks.size(); }
    /// Loads started and not yet finished.
    uint32_t GetActiveLoads() const { return m_ActiveLoads.load(); }
    /// Destroys the loaded chunks' entities and forgets every chunk; results of running loads are dropped.
    void ClearChunks();
    /// Waits for every worker to end. Their results stay staged.
    void JoinWorkers();

    std::function<void(const std::string&)> onChunkLoaded;   ///< with the chunk's id
    std::function<void(const std::string&)> onChunkUnloaded; ///< with the chunk's id

private:
    struct Staged {
        std::string chunkId;
        std::string sceneText; ///< empty: nothing to read
        uint64_t generation;   ///< the chunk list the load was started for
    };
    struct Worker {
        std::thread thread;
        std::atomic<bool> done{true};
    };

    StreamingChunk* Find(const std::string& id);
    const StreamingChunk* Find(const std::string& id) const;
    void SortLoadQueue();
    void ProcessLoadQueue();
    void LoadChunkAsync(StreamingChunk& chunk);
    void RunWorker(Worker& worker, std::string id, std::string scenePath, uint64_t generation);
    void ProcessStagedIntegration();
    void IntegrateLoadedChunk(StreamingChunk& chunk, const std::string& text);
    void ProcessUnloadQueue();
    void UnloadChunkEntities(StreamingChunk& chunk);
    void ReleaseLoad() { m_ActiveLoads.fetch_sub(1); }

    ECS::World* m_World = nullptr;
    const IContentReader* m_Reader = nullptr;
    std::vector<StreamingChunk> m_Chunks;
    std::deque<std::string> m_LoadQueue;
    std::deque<std::string> m_UnloadQueue;
    std::unordered_set<std::string> m_QueuedForLoad;
    std::unordered_set<std::string> m_QueuedForUnload;
    std::mutex m_StagingMutex;
    std::deque<Staged> m_Staged; ///< guarded by m_StagingMutex
    uint32_t m_IntegrationBudgetMicros = 2000;
    bool m_Enabled = true;
    std::atomic<uint32_t> m_ActiveLoads{0};
    uint64_t m_Generation = 0; ///< counts ClearChunks; a load started before the last one is dropped
    std::array<Worker, kMaxConcurrentLoads> m_Workers;
};

/// The chunk path rules of both the worker and the integration: true for a path that climbs with "..".
bool ChunkPathClimbs(const std::string& scenePath);
/// True for a path with a drive letter or a leading separator.
bool ChunkPathIsAbsolute(const std::string& scenePath);

} // namespace Orvek::Scene
