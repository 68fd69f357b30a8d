/*
 * Brings parts of a level into the World and takes them out again as a focus point moves. Update
 * queues chunks by distance, hands queued ones to worker threads, then integrates the texts those
 * workers staged and empties the unload queue. Workers read file text and push it to m_Staged
 * under a mutex; chunk states, entity lists and the World change on the thread that calls Update.
 * m_ActiveLoads holds one claim per load from its start until its result is integrated or dropped,
 * and m_Generation tells results of a cleared chunk list from current ones.
 */
#include "Scene/LevelStreaming.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "Core/IContentReader.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Platform/Utf8Path.h"
#include "Scene/SceneSerializer.h"

namespace Orvek::Scene {

namespace {

// Needed before normalising: on POSIX std::filesystem takes a backslash as part of a name, so
// "..\x" would not be seen as a step up.
std::string LevelPathWithForwardSlashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

} // namespace

// Normalising first resolves steps that stay inside: "maps/../a.json" becomes "a.json" and passes,
// while "maps/../../a.json" becomes "../a.json" and is caught. The search is on the text, so a
// name such as "a..b" counts as climbing too.
bool ChunkPathClimbs(const std::string& scenePath)
{
    const std::string normal =
        Platform::PathToUtf8(Platform::PathFromUtf8(LevelPathWithForwardSlashes(scenePath)).lexically_normal());
    return normal.size() > 1 && normal.find("..") != std::string::npos;
}

// Tests the text itself so the answer is the same on every platform; std::filesystem on POSIX
// would call "C:/x" relative.
bool ChunkPathIsAbsolute(const std::string& scenePath)
{
    return (scenePath.size() > 1 && scenePath[1] == ':') ||
           (!scenePath.empty() && (scenePath[0] == '/' || scenePath[0] == '\\'));
}

StreamingManager::StreamingManager() = default;

// A std::thread destroyed while joinable ends the program, and running workers still use this
// object's mutex and queue.
StreamingManager::~StreamingManager() { JoinWorkers(); }

// May be called repeatedly: a joined slot is no longer joinable, and its done flag stays true, so
// LoadChunkAsync can use it again.
void StreamingManager::JoinWorkers()
{
    for (Worker& worker : m_Workers) {
        if (worker.thread.joinable()) {
            worker.thread.join();
        }
    }
}

// State and entities of the passed chunk are discarded, so an unload cannot destroy entities the
// chunk did not load itself. Adding may move m_Chunks, which invalidates pointers from Find.
void StreamingManager::RegisterChunk(const StreamingChunk& chunk)
{
    StreamingChunk added = chunk;
    added.state = ChunkState::Unloaded;
    added.entities.clear();
    m_Chunks.push_back(std::move(added));
}

StreamingChunk* StreamingManager::Find(const std::string& id)
{
    for (StreamingChunk& chunk : m_Chunks) {
        if (chunk.id == id) {
            return &chunk;
        }
    }
    return nullptr;
}

const StreamingChunk* StreamingManager::Find(const std::string& id) const
{
    return const_cast<StreamingManager*>(this)->Find(id);
}

ChunkState StreamingManager::GetChunkState(const std::string& id) const
{
    const StreamingChunk* chunk = Find(id);
    return chunk != nullptr ? chunk->state : ChunkState::Unloaded;
}

uint32_t StreamingManager::GetLoadedChunkCount() const
{
    return static_cast<uint32_t>(std::count_if(m_Chunks.begin(), m_Chunks.end(), [](const StreamingChunk& chunk) {
        return chunk.state == ChunkState::Loaded;
    }));
}

void StreamingManager::Update(const Math::Vector3& focus)
{
    if (!m_Enabled || m_World == nullptr) {
        return;
    }
    // The gap between the two distances keeps a chunk from flickering: with the defaults 100 and
    // 150, one at 120 stays as it is, loaded or not.
    for (const StreamingChunk& chunk : m_Chunks) {
        const float distance = Math::Distance(focus, chunk.center);
        // The insert stands last in the condition so that an id is marked as queued only when it
        // is really pushed; marked without a queue entry, it could not be queued again.
        if (chunk.state == ChunkState::Loaded && distance > chunk.unloadDistance && m_UnloadQueue.size() < kMaxQueued &&
            m_QueuedForUnload.insert(chunk.id).second) {
            m_UnloadQueue.push_back(chunk.id);
            ORVEK_LOG_INFO(GAME, "Queuing chunk '%s' for unload (distance: %.1f)", chunk.id.c_str(), distance);
        } else if (chunk.state == ChunkState::Unloaded && distance <= chunk.loadDistance &&
                   m_LoadQueue.size() < kMaxQueued && m_QueuedForLoad.insert(chunk.id).second) {
            m_LoadQueue.push_back(chunk.id);
            ORVEK_LOG_INFO(GAME, "Queuing chunk '%s' for load (distance: %.1f)", chunk.id.c_str(), distance);
        }
    }
    // Loads start before finished ones are integrated, so a claim released by integration is used
    // by the next Update.
    SortLoadQueue();
    ProcessLoadQueue();
    ProcessStagedIntegration();
    ProcessUnloadQueue();
}

void StreamingManager::SortLoadQueue()
{
    if (m_LoadQueue.size() < 2) {
        return;
    }
    std::unordered_map<std::string, uint8_t> priorities;
    for (const StreamingChunk& chunk : m_Chunks) {
        priorities[chunk.id] = chunk.priority; // a repeated id: the later chunk's counts
    }
    const auto priorityOf = [&](const std::string& id) {
        const auto found = priorities.find(id);
        // An id without a registered chunk gets 2, the default priority of StreamingChunk.
        return found != priorities.end() ? found->second : uint8_t{2};
    };
    // std::sort is not stable: chunks of equal priority may start in any order.
    std::sort(m_LoadQueue.begin(), m_LoadQueue.end(),
              [&](const std::string& a, const std::string& b) { return priorityOf(a) < priorityOf(b); });
}

void StreamingManager::ProcessLoadQueue()
{
    // Ids left when the cap is reached stay queued and marked for a later Update.
    while (!m_LoadQueue.empty() && m_ActiveLoads.load() < kMaxConcurrentLoads) {
        const std::string id = std::move(m_LoadQueue.front());
        m_LoadQueue.pop_front();
        m_QueuedForLoad.erase(id);
        // The state is checked again because ForceLoadChunk may have started the chunk since it
        // was queued.
        if (StreamingChunk* chunk = Find(id); chunk != nullptr && chunk->state == ChunkState::Unloaded) {
            LoadChunkAsync(*chunk);
        }
    }
}

void StreamingManager::LoadChunkAsync(StreamingChunk& chunk)
{
    // Claims first and tests the earlier value: with a cap of 2, earlier values 0 and 1 go on,
    // while 2 gives the claim back and leaves the chunk Unloaded.
    if (m_ActiveLoads.fetch_add(1) >= kMaxConcurrentLoads) {
        ReleaseLoad();
        return;
    }
    // A worker marks itself done before its load is released, so below the cap one slot is always done.
    const auto free = std::find_if(m_Workers.begin(), m_Workers.end(), [](const Worker& w) { return w.done.load(); });
    if (free == m_Workers.end()) {
        ReleaseLoad();
        return;
    }
    Worker& worker = *free;
    // Assigning to a joinable std::thread ends the program, so the finished thread is joined
    // first. The wait is short, as done is already set.
    if (worker.thread.joinable()) {
        worker.thread.join();
    }
    chunk.state = ChunkState::Loading;
    ORVEK_LOG_INFO(GAME, "Loading chunk '%s' from '%s'", chunk.id.c_str(), chunk.scenePath.c_str());
    // Cleared before the thread starts; cleared afterwards, it could overwrite the true of a
    // worker that had already finished.
    worker.done.store(false);
    try {
        // The id and path are copied into the thread, so it does not depend on m_Chunks, which may
        // grow or be cleared meanwhile.
        worker.thread =
            std::thread(&StreamingManager::RunWorker, this, std::ref(worker), chunk.id, chunk.scenePath, m_Generation);
    } catch (const std::system_error& error) {
        // No thread exists to undo these steps, so the slot, the claim and the state are restored
        // here; Update can queue the chunk again.
        worker.done.store(true);
        ReleaseLoad();
        chunk.state = ChunkState::Unloaded;
        ORVEK_LOG_ERROR(GAME, "Cannot start a loader for chunk '%s': %s", chunk.id.c_str(), error.what());
    }
}

// Runs on a worker thread and so touches neither m_Chunks nor the World. After a read the claim is
// kept, not released, which makes the cap cover staged texts waiting for integration as well.
void StreamingManager::RunWorker(Worker& worker, std::string id, std::string scenePath, uint64_t generation)
{
    if (!scenePath.empty() && (ChunkPathClimbs(scenePath) || ChunkPathIsAbsolute(scenePath))) {
        // The chunk stays Loading: nothing is staged for it.
        ORVEK_LOG_ERROR(GAME, "Invalid path for chunk '%s': %s", id.c_str(), scenePath.c_str());
        worker.done.store(true);
        ReleaseLoad();
        return;
    }
    Staged result{std::move(id), {}, generation};
    std::vector<uint8_t> bytes;
    // A missing path, a missing reader and a failed read all leave sceneText empty, which
    // integration takes as nothing to load.
    if (!scenePath.empty() && m_Reader != nullptr && m_Reader->Read(scenePath, bytes)) {
        result.sceneText.assign(bytes.begin(), bytes.end());
    }
    // Set before the result is staged: once it is staged, the main thread may release the claim
    // and look for a done slot at once.
    worker.done.store(true);
    std::lock_guard<std::mutex> lock(m_StagingMutex);
    m_Staged.push_back(std::move(result));
}

// Takes results in the order they were staged. Each one popped gives back exactly one claim, here
// or in IntegrateLoadedChunk.
void StreamingManager::ProcessStagedIntegration()
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        Staged staged;
        {
            // The lock covers just the pop, so workers can stage results while a chunk is being
            // integrated.
            std::lock_guard<std::mutex> lock(m_StagingMutex);
            if (m_Staged.empty()) {
                return;
            }
            staged = std::move(m_Staged.front());
            m_Staged.pop_front();
        }
        if (staged.generation != m_Generation) {
            // Started for the chunks of a scene that was replaced: a chunk of the new scene may share its id.
            ORVEK_LOG_INFO(GAME, "Dropped the load of chunk '%s' started before the chunks were cleared",
                           staged.chunkId.c_str());
            ReleaseLoad();
            continue;
        }
        StreamingChunk* chunk = Find(staged.chunkId);
        if (staged.sceneText.empty()) {
            if (chunk != nullptr) {
                // Back to Unloaded, so the next Update queues the chunk again if it is still near.
                chunk->state = ChunkState::Unloaded;
                ORVEK_LOG_WARN(GAME, "Chunk '%s' staged data empty, skipping", staged.chunkId.c_str());
            }
            ReleaseLoad();
            continue;
        }
        if (chunk == nullptr) {
            ReleaseLoad(); // forgotten while it loaded
            continue;
        }
        IntegrateLoadedChunk(*chunk, staged.sceneText);
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        // Tested after the work, so one chunk is integrated even if it alone exceeds the budget.
        // With 2000, two chunks of 1200 microseconds both go in and a third waits.
        if (elapsed.count() >= m_IntegrationBudgetMicros) {
            return;
        }
    }
}

void StreamingManager::IntegrateLoadedChunk(StreamingChunk& chunk, const std::string& text)
{
    if (m_World == nullptr) {
        ORVEK_LOG_ERROR(GAME, "Cannot load chunk '%s': no world set", chunk.id.c_str());
        chunk.state = ChunkState::Unloaded;
        ReleaseLoad();
        return;
    }
    if (!chunk.scenePath.empty()) {
        if (ChunkPathClimbs(chunk.scenePath)) {
            ORVEK_LOG_ERROR(GAME, "Path traversal in chunk '%s': %s", chunk.id.c_str(), chunk.scenePath.c_str());
            chunk.state = ChunkState::Unloaded;
            ReleaseLoad();
            return;
        }
        if (ChunkPathIsAbsolute(chunk.scenePath)) {
            ORVEK_LOG_ERROR(GAME, "Absolute path rejected in chunk '%s': %s", chunk.id.c_str(),
                            chunk.scenePath.c_str());
            chunk.state = ChunkState::Unloaded;
            ReleaseLoad();
            return;
        }
        // The text the worker read: the file is not opened a second time on the main thread.
        const std::vector<ECS::Entity>& live = m_World->GetAllEntities();
        // A copy taken before the load; the entities missing from it afterwards are the ones this
        // load added.
        const std::unordered_set<ECS::Entity> before(live.begin(), live.end());
        SceneSerializer serializer(m_World);
        const SceneLoadResult result = serializer.LoadFromString(text, false);
        std::vector<ECS::Entity> added;
        for (const ECS::Entity entity : m_World->GetAllEntities()) {
            if (before.count(entity) == 0) {
                added.push_back(entity);
            }
        }
        chunk.entities.clear();
        if (result.success) {
            chunk.entities = std::move(added);
            ORVEK_LOG_INFO(GAME, "Chunk '%s' loaded with %u entities", chunk.id.c_str(),
                           static_cast<unsigned>(chunk.entities.size()));
        } else {
            // What a failed load made belongs to no chunk and would never be unloaded: it goes again.
            for (const ECS::Entity entity : added) {
                m_World->DestroyEntity(entity);
            }
            ORVEK_LOG_ERROR(GAME, "Failed to load scene file for chunk '%s': %s", chunk.id.c_str(),
                            chunk.scenePath.c_str());
        }
    }
    // Also reached after a failed scene load: the chunk then counts as Loaded with no entities, so
    // Update does not read it again every frame.
    chunk.state = ChunkState::Loaded;
    ReleaseLoad();
    if (onChunkLoaded) {
        onChunkLoaded(chunk.id);
    }
}

void StreamingManager::ProcessUnloadQueue()
{
    while (!m_UnloadQueue.empty()) {
        const std::string id = std::move(m_UnloadQueue.front());
        m_UnloadQueue.pop_front();
        m_QueuedForUnload.erase(id);
        StreamingChunk* chunk = Find(id);
        // A callback may have force-unloaded the chunk since it was queued.
        if (chunk == nullptr || chunk->state != ChunkState::Loaded) {
            continue;
        }
        chunk->state = ChunkState::Unloading;
        UnloadChunkEntities(*chunk);
        chunk->state = ChunkState::Unloaded;
        ORVEK_LOG_INFO(GAME, "Unloaded chunk '%s'", id.c_str());
        if (onChunkUnloaded) {
            onChunkUnloaded(id);
        }
    }
}

void StreamingManager::UnloadChunkEntities(StreamingChunk& chunk)
{
    if (m_World == nullptr) {
        return;
    }
    for (const ECS::Entity entity : chunk.entities) {
        // An entity may have been destroyed by other code since the chunk was loaded.
        if (m_World->IsValid(entity)) {
            m_World->DestroyEntity(entity);
        }
    }
    ORVEK_LOG_INFO(GAME, "Destroyed %u entities from chunk '%s'", static_cast<unsigned>(chunk.entities.size()),
                   chunk.id.c_str());
    chunk.entities.clear();
}

// Skips the queue, the distance and the enabled flag, but not the cap: with two loads active the
// chunk stays Unloaded. One loaded beyond its unloadDistance is unloaded again by a later Update.
void StreamingManager::ForceLoadChunk(const std::string& id)
{
    StreamingChunk* chunk = Find(id);
    if (chunk == nullptr) {
        ORVEK_LOG_WARN(GAME, "ForceLoadChunk: chunk '%s' not found", id.c_str());
    } else if (chunk->state != ChunkState::Unloaded) {
        ORVEK_LOG_WARN(GAME, "Cannot force-load chunk '%s': state is not Unloaded", id.c_str());
    } else {
        LoadChunkAsync(*chunk);
    }
}

// Acts at once, without the queue. A chunk still within its loadDistance is queued for loading
// again by the next Update.
void StreamingManager::ForceUnloadChunk(const std::string& id)
{
    StreamingChunk* chunk = Find(id);
    if (chunk == nullptr) {
        ORVEK_LOG_WARN(GAME, "ForceUnloadChunk: chunk '%s' not found", id.c_str());
        return;
    }
    if (chunk->state != ChunkState::Loaded) {
        ORVEK_LOG_WARN(GAME, "Cannot force-unload chunk '%s': state is not Loaded", id.c_str());
        return;
    }
    chunk->state = ChunkState::Unloading;
    UnloadChunkEntities(*chunk);
    chunk->state = ChunkState::Unloaded;
    if (onChunkUnloaded) {
        onChunkUnloaded(id);
    }
}

void StreamingManager::ClearChunks()
{
    // Chunks in other states own no entities. onChunkUnloaded is not called here.
    for (StreamingChunk& chunk : m_Chunks) {
        if (chunk.state == ChunkState::Loaded) {
            UnloadChunkEntities(chunk);
        }
    }
    m_Chunks.clear();
    m_LoadQueue.clear();
    m_UnloadQueue.clear();
    m_QueuedForLoad.clear();
    m_QueuedForUnload.clear();
    // Running loads keep their claims until ProcessStagedIntegration drops them: a load started at
    // generation 3 no longer matches once this makes it 4.
    ++m_Generation;
    ORVEK_LOG_INFO(GAME, "Cleared all streaming chunks");
}

} // namespace Orvek::Scene
