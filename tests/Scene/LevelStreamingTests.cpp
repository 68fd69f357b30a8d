/*
 * Drives chunk streaming from file to World: Update compares the focus with the chunk distances
 * and starts worker loads, and a later Update builds their staged results into entities. To fix
 * the order between threads, the tests pump until idle, join the workers, or hold the reads behind
 * a gate. The last test adds the scene manager, whose two hooks clear the old chunks and register
 * the new scene's volumes. After an unload the tests run world.Update before they count the
 * entities left.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "Build/ContentSource.h"
#include "Core/IContentReader.h"
#include "ECS/World.h"
#include "Scene/LevelStreaming.h"
#include "Scene/SceneManager.h"
#include "Scene/StreamingVolumes.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

namespace Orvek::Scene {
namespace {

using Math::Vector3;

// Every scene numbers its entities from 1, so two chunks loaded together carry the same ids in
// their files. SceneOf(2) lists ids 1 and 2, with the comma put before each entry but the first.
std::string SceneOf(int entities)
{
    std::string list;
    for (int i = 1; i <= entities; ++i) {
        list += std::string(i > 1 ? "," : "") + "{\"id\":" + std::to_string(i) + ",\"parent\":0}";
    }
    return "{\"formatVersion\":1,\"version\":\"1.0\",\"entities\":[" + list + "]}";
}

/// Holds every read until Open, so a test decides when the workers finish.
class GatedReader final : public IContentReader {
public:
    // Only a reference is kept, so the inner reader must outlive this one.
    explicit GatedReader(const IContentReader& inner) : m_Inner(inner) {}
    bool Read(const std::string& path, std::vector<uint8_t>& outBytes) const override
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        // Waiting releases the mutex, so Open can take it and several workers can be held at once.
        // The predicate lets a read that starts after Open pass straight through. The lock is then
        // held during the inner read, so opened reads run one after another.
        m_Opened.wait(lock, [this] { return m_Open; });
        return m_Inner.Read(path, outBytes);
    }
    bool Exists(const std::string& path) const override { return m_Inner.Exists(path); }
    std::filesystem::path FindLooseFile(const std::string& path) const override { return m_Inner.FindLooseFile(path); }
    void Open()
    {
        // The flag changes under the mutex; otherwise a worker between its check and its sleep
        // could miss the notification and wait forever.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Open = true;
        m_Opened.notify_all();
    }

private:
    const IContentReader& m_Inner;
    // Read is const but has to lock and wait, hence mutable here and on the condition.
    mutable std::mutex m_Mutex;
    mutable std::condition_variable m_Opened;
    bool m_Open = false;
};

// Shared setup for the chunk tests. The manager is declared last, so it is destroyed first, while
// the content and World it was given still exist. A gate local to a test dies even earlier, so no
// read may still be running when such a test ends.
class StreamingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        content = Build::ContentSource::FromFolder(folder.Path());
        streaming.SetContentReader(&content);
        streaming.SetWorld(&world);
    }
    // Each chunk loads within 10 and unloads beyond 20. Between the two it keeps its state, so a
    // focus moving around one edge does not load and unload it over and over. A lower priority
    // number starts first.
    void Add(const std::string& id, const std::string& path, Vector3 center, uint8_t priority = 2)
    {
        StreamingChunk chunk;
        chunk.id = id;
        chunk.scenePath = path;
        chunk.center = center;
        chunk.loadDistance = 10.0f;
        chunk.unloadDistance = 20.0f;
        chunk.priority = priority;
        streaming.RegisterChunk(chunk);
    }
    /// Updates at the focus until no load runs and nothing waits to be integrated (bounded: fails after 5 s).
    void PumpUntilIdle(Vector3 focus)
    {
        // A steady clock, so a change of the system time cannot shorten or stretch the five
        // seconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        do {
            streaming.Update(focus);
            if (streaming.GetActiveLoads() == 0) {
                streaming.Update(focus); // whatever the last integration queued
                if (streaming.GetActiveLoads() == 0) {
                    return;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (std::chrono::steady_clock::now() < deadline);
        // FAIL leaves only this helper; the calling test carries on with its own checks.
        FAIL() << "streaming did not settle";
    }
    /// Waits for the workers without integrating, so the next Update sees every result staged.
    void WaitForWorkers() { streaming.JoinWorkers(); }

    Testing::TempFolder folder;
    Build::ContentSource content;
    ECS::World world;
    StreamingManager streaming;
};

TEST_F(StreamingTest, DistanceBoundariesLoadAndUnload)
{
    folder.WriteFile("chunks/a.json", SceneOf(3));
    Add("a", "chunks/a.json", {0, 0, 0});
    streaming.Update({0, 0, 10.5f}); // just outside
    EXPECT_EQ(streaming.GetChunkState("a"), ChunkState::Unloaded);

    Testing::LogCapture log;
    PumpUntilIdle({0, 0, 10.0f}); // exactly at loadDistance
    EXPECT_EQ(streaming.GetChunkState("a"), ChunkState::Loaded);
    EXPECT_TRUE(log.Contains("Chunk 'a' loaded with 3 entities"));
    EXPECT_EQ(world.GetAllEntities().size(), 3u);
    EXPECT_EQ(streaming.GetLoadedChunkCount(), 1u);

    PumpUntilIdle({0, 0, 20.0f}); // exactly at unloadDistance: stays
    EXPECT_EQ(streaming.GetChunkState("a"), ChunkState::Loaded);
    // Past unloadDistance at last. The same chunk was kept out at 10.5 and kept in at 20, so its
    // state depends on where the focus came from.
    PumpUntilIdle({0, 0, 20.5f});
    EXPECT_EQ(streaming.GetChunkState("a"), ChunkState::Unloaded);
    EXPECT_TRUE(log.Contains("Destroyed 3 entities from chunk 'a'"));
    world.Update(0.0f);
    EXPECT_TRUE(world.GetAllEntities().empty());
    // An id that was never registered also reads as Unloaded, so this state alone does not prove
    // that a chunk exists.
    EXPECT_EQ(streaming.GetChunkState("unknown"), ChunkState::Unloaded);
}

TEST_F(StreamingTest, LowerPriorityLoadsFirstAndTwoAtATime)
{
    for (const char* id : {"p1a", "p0", "p1b"}) {
        folder.WriteFile(std::string("chunks/") + id + ".json", SceneOf(1));
    }
    // A priority 1 chunk is registered before p0, so registration order cannot explain p0 starting
    // first.
    Add("p1a", "chunks/p1a.json", {0, 0, 0}, 1);
    Add("p0", "chunks/p0.json", {0, 0, 0}, 0);
    Add("p1b", "chunks/p1b.json", {0, 0, 0}, 1);
    // With the reads held, the two started loads cannot finish, and the counts below stay fixed
    // while they are checked.
    GatedReader gate(content);
    streaming.SetContentReader(&gate);
    streaming.Update({0, 0, 0});
    EXPECT_EQ(streaming.GetActiveLoads(), 2u);
    EXPECT_EQ(streaming.GetChunkState("p0"), ChunkState::Loading);
    const bool firstWaits = streaming.GetChunkState("p1a") == ChunkState::Unloaded;
    // The order of equal priorities is left open. Comparing the two flags for inequality demands
    // that exactly one of the pair waits, whichever it is.
    EXPECT_NE(firstWaits, streaming.GetChunkState("p1b") == ChunkState::Unloaded) << "one priority-1 chunk waits";

    {
        Testing::LogCapture log;
        // Forces the chunk that is still waiting, as the other one is already loading.
        streaming.ForceLoadChunk(firstWaits ? "p1a" : "p1b");
        EXPECT_EQ(streaming.GetActiveLoads(), 2u) << "at the cap a forced load does nothing";
        EXPECT_TRUE(log.Lines().empty());
    }

    gate.Open();
    PumpUntilIdle({0, 0, 0});
    EXPECT_EQ(streaming.GetLoadedChunkCount(), 3u);
}

TEST_F(StreamingTest, RefusedMissingAndBrokenChunks)
{
    folder.WriteFile("chunks/empty.json", "");
    // The first entity loads before the second fails the scene.
    folder.WriteFile("chunks/broken.json", R"({"formatVersion":1,"version":"1.0","entities":[{"id":1,"parent":0},)"
                                           R"({"id":2,"parent":0,"name":{"name":5}}]})");
    // The priorities set the order of the attempts: the two refused paths, the broken scene, then
    // the two that give no data. The climbing path steps out of chunks and then above the content
    // folder.
    Add("absolute", "/etc/passwd", {0, 0, 0}, 0);
    Add("climbing", "chunks/../../x.json", {0, 0, 0}, 0);
    Add("broken", "chunks/broken.json", {0, 0, 0}, 1);
    Add("missing", "chunks/none.json", {0, 0, 0}, 2); // queued again every frame: behind the others
    Add("empty", "chunks/empty.json", {0, 0, 0}, 3);
    Testing::LogCapture log;
    // Two loads a frame, waited for in between; the missing ones go back to Unloaded and are queued again.
    for (int frame = 0; frame < 5; ++frame) {
        streaming.Update({0, 0, 0});
        // Joining in every frame makes the outcome depend on the frame count and not on thread
        // timing. PumpUntilIdle does not suit this test, because the missing chunk keeps starting
        // new loads.
        WaitForWorkers();
    }
    // A refused path stays in Loading, unlike a missing file, which goes back to Unloaded.
    EXPECT_EQ(streaming.GetChunkState("absolute"), ChunkState::Loading);
    EXPECT_EQ(streaming.GetChunkState("climbing"), ChunkState::Loading);
    EXPECT_TRUE(log.Contains("Invalid path for chunk 'absolute': /etc/passwd"));
    EXPECT_TRUE(log.Contains("Invalid path for chunk 'climbing': chunks/../../x.json"));
    EXPECT_TRUE(log.Contains("Chunk 'missing' staged data empty, skipping"));
    EXPECT_TRUE(log.Contains("Chunk 'empty' staged data empty, skipping"));
    // A scene that fails part way still ends as Loaded, but the entity built before the failure is
    // taken out again. That is why the unload below reports 0 entities.
    EXPECT_EQ(streaming.GetChunkState("broken"), ChunkState::Loaded);
    EXPECT_TRUE(log.Contains("Failed to load scene file for chunk 'broken': chunks/broken.json"));
    world.Update(0.0f);
    EXPECT_TRUE(world.GetAllEntities().empty()) << "a broken chunk leaves nothing behind";

    streaming.ForceUnloadChunk("broken");
    EXPECT_EQ(streaming.GetChunkState("broken"), ChunkState::Unloaded);
    EXPECT_TRUE(log.Contains("Destroyed 0 entities from chunk 'broken'"));
    // The second call finds the chunk already Unloaded, so it logs the refusal and changes
    // nothing.
    streaming.ForceUnloadChunk("broken");
    streaming.ForceLoadChunk("nope");
    EXPECT_TRUE(log.Contains("Cannot force-unload chunk 'broken': state is not Loaded"));
    EXPECT_TRUE(log.Contains("ForceLoadChunk: chunk 'nope' not found"));
}

TEST_F(StreamingTest, DisabledWaitsAndClearingDropsLateResults)
{
    folder.WriteFile("chunks/a.json", SceneOf(2));
    folder.WriteFile("chunks/b.json", SceneOf(1));
    Add("a", "chunks/a.json", {0, 0, 0});
    Add("b", "chunks/b.json", {0, 0, 0});
    // Ten seconds, given in microseconds. A small budget could spread the two chunks over several
    // frames and break the count after a single Update.
    streaming.SetIntegrationBudgetMicros(10'000'000); // both in one frame, however slow the build
    GatedReader gate(content);
    streaming.SetContentReader(&gate);
    streaming.Update({0, 0, 0}); // both start; neither can finish yet
    // The gate must open before the join: a worker held in Read would never end, and the join
    // would wait with it.
    gate.Open();
    WaitForWorkers();
    streaming.SetEnabled(false);
    streaming.Update({0, 0, 0});
    EXPECT_EQ(streaming.GetChunkState("a"), ChunkState::Loading) << "staged results wait while disabled";
    streaming.SetEnabled(true);
    streaming.Update({0, 0, 0});
    EXPECT_EQ(streaming.GetLoadedChunkCount(), 2u);

    // Cleared with one load running: the late result is dropped and its slot comes back.
    streaming.ForceUnloadChunk("a");
    streaming.ForceLoadChunk("a");
    // The gate is open by now, so the worker may already be done. The slot still counts as taken
    // until an Update collects the result.
    EXPECT_EQ(streaming.GetActiveLoads(), 1u);
    streaming.ClearChunks();
    EXPECT_EQ(streaming.GetChunkCount(), 0u);
    WaitForWorkers();
    // No chunk is registered any more, yet Update must still collect the late result to free its
    // slot.
    streaming.Update({0, 0, 0});
    EXPECT_EQ(streaming.GetActiveLoads(), 0u);
    world.Update(0.0f);
    EXPECT_TRUE(world.GetAllEntities().empty());
}

TEST_F(StreamingTest, ALoadStartedBeforeAReloadNeverJoinsTheNewSceneChunk)
{
    // The scene is reloaded while its chunk streams in; the new scene registers a chunk of the same id.
    folder.WriteFile("chunks/old.json", SceneOf(30));
    // The sizes tell the files apart: 2 entities mean only the new one, 30 only the old one, and
    // 32 both.
    folder.WriteFile("chunks/new.json", SceneOf(2));
    streaming.SetIntegrationBudgetMicros(10'000'000);
    GatedReader gate(content);
    streaming.SetContentReader(&gate);
    // The gate keeps this read pending across the clear and the second Add, so the old result is
    // certain to arrive after the new chunk exists. With the same id on both, matching by id alone
    // would mix them up.
    Add("a", "chunks/old.json", {0, 0, 0});
    streaming.Update({0, 0, 0});
    ASSERT_EQ(streaming.GetActiveLoads(), 1u);
    streaming.ClearChunks();
    Add("a", "chunks/new.json", {0, 0, 0});
    gate.Open();
    PumpUntilIdle({0, 0, 0});
    EXPECT_EQ(streaming.GetChunkState("a"), ChunkState::Loaded);
    EXPECT_EQ(world.GetAllEntities().size(), 2u) << "only the new chunk's entities";
    // The camera leaves the volume: nothing of either load stays.
    PumpUntilIdle({100, 0, 0});
    world.Update(0.0f);
    EXPECT_EQ(streaming.GetChunkState("a"), ChunkState::Unloaded);
    EXPECT_TRUE(world.GetAllEntities().empty()) << world.GetAllEntities().size() << " entities left behind";
}

TEST_F(StreamingTest, DestroyedWhileLoading)
{
    folder.WriteFile("chunks/a.json", SceneOf(1));
    // Held by pointer so that it can be destroyed in mid-test, while the World and the content
    // live on for the check afterwards.
    auto early = std::make_unique<StreamingManager>();
    early->SetContentReader(&content);
    early->SetWorld(&world);
    StreamingChunk chunk;
    chunk.id = "a";
    chunk.scenePath = "chunks/a.json";
    early->RegisterChunk(chunk);
    // The load is forced without any Update, so the distances left at their defaults do not matter
    // here.
    early->ForceLoadChunk("a");
    early.reset(); // joins its worker; the World is not touched
    EXPECT_TRUE(world.GetAllEntities().empty());
}

} // namespace
} // namespace Orvek::Scene

namespace Orvek::Scene {
namespace {

/// A volume, a volume naming no scene, and extra plain entities (ids 3 and up).
std::string VolumeScene(const std::string& chunkId, float z, int extra)
{
    std::string plain;
    // Ids 1 and 2 belong to the two volumes, so extra 3 gives the plain ids 3, 4 and 5.
    for (int i = 0; i < extra; ++i) {
        plain += ",{\"id\":" + std::to_string(3 + i) + ",\"parent\":0}";
    }
    return R"({"formatVersion":1,"version":"1.0","entities":[{"id":1,"parent":0,"transform":{"position":[0,0,)" +
           std::to_string(z) + R"(]},"streamingVolume":{"chunkId":")" + chunkId +
           R"(","loadDistance":30,"unloadDistance":40,"priority":3}},{"id":2,"parent":0,"streamingVolume":{"chunkId":"nowhere"}})" +
           plain + "]}";
}

// Wired as the player wires them: a scene that replaces the World drops the chunks first (their ids are about to
// restart) and registers the new scene's volumes after.
TEST(StreamingVolumesTest, EachSceneRegistersItsVolumesAndDropsTheLastOnes)
{
    Testing::TempFolder folder;
    folder.WriteFile("scenes/a.json", VolumeScene("north", -5.0f, 0));
    folder.WriteFile("scenes/b.json", VolumeScene("south", 7.0f, 3));
    folder.WriteFile("chunks/north.json", SceneOf(2));
    const Build::ContentSource content = Build::ContentSource::FromFolder(folder.Path());
    ECS::World world;
    StreamingManager streaming;
    streaming.SetWorld(&world);
    streaming.SetContentReader(&content);
    SceneManager scenes;
    scenes.SetWorld(&world);
    scenes.Project().rootPath = folder.Path().string();
    scenes.AddScene(SceneEntry{"A", "scenes/a.json", -1, false});
    scenes.AddScene(SceneEntry{"B", "scenes/b.json", -1, false});
    // A volume's chunkId is looked up among the scene names, and the matching entry supplies the
    // chunk's file. "nowhere" has no entry and is skipped.
    scenes.AddScene(SceneEntry{"north", "chunks/north.json", -1, false});
    // No such file is written. Registering needs only the entry, and no streaming Update follows
    // the load of scene B.
    scenes.AddScene(SceneEntry{"south", "chunks/south.json", -1, false});
    scenes.onWorldReplacing = [&] { streaming.ClearChunks(); };
    scenes.onWorldReplaced = [&] { RegisterStreamingVolumes(world, scenes, streaming); };

    Testing::LogCapture log;
    ASSERT_TRUE(scenes.LoadScene("A"));
    EXPECT_TRUE(log.Contains("Streaming volume 'nowhere' names no project scene; not streamed"));
    ASSERT_EQ(streaming.GetChunkCount(), 1u);
    // The volume's centre and distances: 30 away loads, 31 does not.
    streaming.Update({0, 0, 26.0f});
    EXPECT_EQ(streaming.GetChunkState("north"), ChunkState::Unloaded);
    streaming.SetIntegrationBudgetMicros(10'000'000);
    // The volume sits at z -5, so 26 was 31 away and 25 is exactly 30, which still counts as
    // inside.
    streaming.Update({0, 0, 25.0f});
    // The first Update only starts the load; after the join its result is staged, and the next
    // Update builds it.
    streaming.JoinWorkers();
    streaming.Update({0, 0, 25.0f});
    EXPECT_EQ(streaming.GetChunkState("north"), ChunkState::Loaded);
    EXPECT_TRUE(log.Contains("Chunk 'north' loaded with 2 entities"));

    ASSERT_TRUE(scenes.LoadScene("B"));
    EXPECT_TRUE(log.Contains("Destroyed 2 entities from chunk 'north'"));
    EXPECT_EQ(streaming.GetChunkState("north"), ChunkState::Unloaded);
    EXPECT_EQ(streaming.GetChunkCount(), 1u);
    // Runs the pending destruction before the count. Scene B has two volumes and three plain
    // entities, so 5 must remain; a late destroy of the reused ids 3 and 4 would leave fewer.
    world.Update(0.0f);
    // The chunk held the ids 3 and 4, which the new scene uses again: they must survive the old chunk's unload.
    EXPECT_EQ(world.GetAllEntities().size(), 5u);
}

} // namespace
} // namespace Orvek::Scene
