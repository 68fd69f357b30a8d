// Loading: a 10,000-entity scene through the scene serializer beside the bare JSON parse and dump of the same
// document, and every entry of a 200 MB pack through the pack reader (CRC checks on) beside one read() of the
// whole file, beside the bare reopen-and-read of every entry, beside the restoring alone and beside reaching
// every entry through a mapping of its pages instead of a read.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Build/AssetReader.h"
#include "Build/PackFormat.h"
#include "Build/PackKey.h"
#include "Build/PackWriter.h"
#include "ECS/Components/BehaviourComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/Components/MeshRenderingComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/World.h"
#include "Scene/SceneSerializer.h"
#include "Support/TempFolder.h"

namespace {

using namespace Orvek;

constexpr int kSceneEntities = 10'000;
constexpr int kPackEntries = 1'000;
constexpr std::size_t kPackEntrySize = 200 * 1000 * 1000 / kPackEntries;

Scene::SceneSaveOptions CompactSave()
{
    Scene::SceneSaveOptions options;
    options.prettyPrint = false;
    return options;
}

/// The scene text: entities with a name, transform, one-triangle mesh and its renderer, rigid body, box
/// collider and one script, written by the serializer itself so that every record is in the saved form.
std::string MakeSceneText()
{
    ECS::World world;
    for (int i = 0; i < kSceneEntities; ++i) {
        const ECS::Entity entity = world.CreateEntity();
        world.AddComponent(entity, ECS::NameComponent{"crate " + std::to_string(i)});
        ECS::TransformComponent transform;
        transform.position = {static_cast<float>(i % 100), 0.5f, static_cast<float>(i / 100)};
        world.AddComponent(entity, transform);
        ECS::MeshComponent mesh;
        mesh.vertices.resize(3);
        mesh.vertices[1].position.x = 1.0f;
        mesh.vertices[2].position.y = 1.0f;
        mesh.indices = {0, 1, 2};
        world.AddComponent(entity, mesh);
        world.AddComponent(entity, ECS::MeshRendererComponent{});
        ECS::RigidbodyComponent body;
        body.mass = 1.0f + static_cast<float>(i % 7);
        world.AddComponent(entity, body);
        world.AddComponent(entity, ECS::BoxColliderComponent{});
        ECS::ScriptComponent script;
        script.scripts.emplace_back();
        script.scripts.back().path = "scripts/Crate.as";
        script.scripts.back().className = "Crate";
        world.AddComponent(entity, script);
    }
    return Scene::SceneSerializer(&world).SaveToString(CompactSave());
}

const std::string& SceneText()
{
    static const std::string text = MakeSceneText();
    return text;
}

void SetSceneCounters(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kSceneEntities);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(SceneText().size()));
}

void BM_SceneLoad(benchmark::State& state)
{
    SceneText(); // generated once, outside every timing
    ECS::World world;
    Scene::SceneSerializer serializer(&world);
    for (auto _ : state) {
        const Scene::SceneLoadResult result = serializer.LoadFromString(SceneText(), true);
        if (!result.success || result.createdEntities.size() != kSceneEntities) {
            state.SkipWithError("scene did not load");
            return;
        }
    }
    SetSceneCounters(state);
}

void BM_SceneParseFloor(benchmark::State& state)
{
    SceneText();
    for (auto _ : state) {
        benchmark::DoNotOptimize(nlohmann::json::parse(SceneText()));
    }
    SetSceneCounters(state);
}

void BM_SceneSave(benchmark::State& state)
{
    ECS::World world;
    Scene::SceneSerializer serializer(&world);
    serializer.LoadFromString(SceneText(), true);
    for (auto _ : state) {
        const std::string text = serializer.SaveToString(CompactSave());
        if (text.empty()) {
            state.SkipWithError("scene did not save");
            return;
        }
    }
    SetSceneCounters(state);
}

void BM_SceneDumpFloor(benchmark::State& state)
{
    const nlohmann::json document = nlohmann::json::parse(SceneText());
    for (auto _ : state) {
        benchmark::DoNotOptimize(document.dump());
    }
    SetSceneCounters(state);
}

/// A pack of kPackEntries entries of pseudo-random bytes, written once to a temporary folder.
struct GeneratedPack {
    GeneratedPack()
    {
        Build::PackWriter writer;
        uint64_t state = 0x9E3779B97F4A7C15ull;
        for (int i = 0; i < kPackEntries; ++i) {
            std::vector<uint8_t> bytes(kPackEntrySize);
            for (uint8_t& byte : bytes) {
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                byte = static_cast<uint8_t>(state >> 24);
            }
            paths.push_back("assets/blob" + std::to_string(i) + ".bin");
            writer.Add(paths.back(), bytes);
        }
        path = folder / "game.orvpak";
        writer.WriteTo(path);
        fileSize = std::filesystem::file_size(path);
    }

    Testing::TempFolder folder;
    std::filesystem::path path;
    std::vector<std::string> paths;
    uint64_t fileSize = 0;
};

GeneratedPack& Pack()
{
    // Destroyed at exit, which removes its 200 MB folder again.
    static GeneratedPack pack;
    return pack;
}

/// Each entry's stored bytes where the writer puts them (entries follow the header, in order).
uint64_t EntryOffset(std::size_t entry) { return Build::PackFormat::kHeaderSize + entry * kPackEntrySize; }

void BM_PackReadAll(benchmark::State& state)
{
    GeneratedPack& pack = Pack();
    Build::AssetReader reader;
    if (!reader.Open(pack.path.string(), "")) {
        state.SkipWithError("pack did not open");
        return;
    }
    std::vector<uint8_t> warm;
    reader.ReadFile(pack.paths.front(), warm);
    for (auto _ : state) {
        for (const std::string& path : pack.paths) {
            std::vector<uint8_t> bytes;
            if (!reader.ReadFile(path, bytes) || bytes.size() != kPackEntrySize) {
                state.SkipWithError("entry did not read");
                return;
            }
            benchmark::DoNotOptimize(bytes.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pack.fileSize));
}

/// The same reads into one buffer kept across them, as a loader walking many entries would.
void BM_PackReadAllIntoOneBuffer(benchmark::State& state)
{
    GeneratedPack& pack = Pack();
    Build::AssetReader reader;
    if (!reader.Open(pack.path.string(), "")) {
        state.SkipWithError("pack did not open");
        return;
    }
    std::vector<uint8_t> bytes;
    reader.ReadFile(pack.paths.front(), bytes);
    for (auto _ : state) {
        for (const std::string& path : pack.paths) {
            if (!reader.ReadFile(path, bytes) || bytes.size() != kPackEntrySize) {
                state.SkipWithError("entry did not read");
                return;
            }
            benchmark::DoNotOptimize(bytes.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pack.fileSize));
}

/// The file into the buffer (sized to it) with one read() call, repeated only if the kernel returns less.
bool ReadWhole(const std::filesystem::path& path, std::vector<uint8_t>& buffer)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    std::size_t got = 0;
    while (got < buffer.size()) {
        const ssize_t count = ::read(descriptor, buffer.data() + got, buffer.size() - got);
        if (count <= 0) {
            break;
        }
        got += static_cast<std::size_t>(count);
    }
    ::close(descriptor);
    return got == buffer.size();
}

void BM_PackRawReadFloor(benchmark::State& state)
{
    GeneratedPack& pack = Pack();
    std::vector<uint8_t> buffer(pack.fileSize);
    // One untimed read first: the buffer's pages and the file's cached pages are then both settled.
    if (!ReadWhole(pack.path, buffer)) {
        state.SkipWithError("pack did not read");
        return;
    }
    for (auto _ : state) {
        if (!ReadWhole(pack.path, buffer)) {
            state.SkipWithError("pack did not read");
            return;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pack.fileSize));
}

/// Each entry's bytes as the reader must fetch them, with no restoring or checking: the pack opened, the
/// entry read into one kept buffer and the pack closed again, per entry, with plain system calls.
void BM_PackReopenReadFloor(benchmark::State& state)
{
    GeneratedPack& pack = Pack();
    std::vector<uint64_t> offsets;
    for (std::size_t i = 0; i < pack.paths.size(); ++i) {
        offsets.push_back(EntryOffset(i));
    }
    std::vector<uint8_t> buffer(kPackEntrySize);
    for (auto _ : state) {
        for (const uint64_t at : offsets) {
            const int descriptor = ::open(pack.path.c_str(), O_RDONLY | O_CLOEXEC);
            const ssize_t count = descriptor < 0 ? -1 : ::pread(descriptor, buffer.data(), buffer.size(), at);
            if (descriptor >= 0) {
                ::close(descriptor);
            }
            if (count != static_cast<ssize_t>(buffer.size())) {
                state.SkipWithError("entry did not read");
                return;
            }
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pack.fileSize));
}

/// The restoring alone: one entry's bytes, kept in the cache as a read leaves them, XORed back and checked once
/// per entry of the pack. With BM_PackReopenReadFloor it adds up to the reader's work.
void BM_PackRestoreFloor(benchmark::State& state)
{
    GeneratedPack& pack = Pack();
    std::vector<uint8_t> buffer(kPackEntrySize);
    const int descriptor = ::open(pack.path.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t count = descriptor < 0 ? -1 : ::pread(descriptor, buffer.data(), buffer.size(), EntryOffset(0));
    if (descriptor >= 0) {
        ::close(descriptor);
    }
    if (count != static_cast<ssize_t>(buffer.size())) {
        state.SkipWithError("entry did not read");
        return;
    }
    const Build::PackKeyPattern pattern(Build::DefaultPackKey());
    for (auto _ : state) {
        for (std::size_t i = 0; i < pack.paths.size(); ++i) {
            // Each pass flips the bytes between stored and restored; the work is the same either way.
            Build::PackRestorer restorer(pattern);
            restorer.Restore(buffer.data(), buffer.size());
            benchmark::DoNotOptimize(restorer.Crc());
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pack.fileSize));
}

/// Each entry's bytes reached through a mapping instead of a read: the pack opened, the pages holding the entry
/// mapped and filled in up front, the pack closed, the bytes copied into one kept buffer and the pages unmapped
/// again, per entry. What setting up and tearing down the page tables costs beside the copy a read makes.
void BM_PackMappedReadFloor(benchmark::State& state)
{
    GeneratedPack& pack = Pack();
    const auto page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    std::vector<uint8_t> buffer(kPackEntrySize);
    for (auto _ : state) {
        for (std::size_t i = 0; i < pack.paths.size(); ++i) {
            const uint64_t at = EntryOffset(i);
            const uint64_t first = at - at % page;
            const std::size_t length = static_cast<std::size_t>(at + kPackEntrySize - first);
            const int descriptor = ::open(pack.path.c_str(), O_RDONLY | O_CLOEXEC);
            void* pages = descriptor < 0 ? MAP_FAILED
                                         : ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, descriptor,
                                                  static_cast<off_t>(first));
            if (descriptor >= 0) {
                ::close(descriptor);
            }
            if (pages == MAP_FAILED) {
                state.SkipWithError("entry did not map");
                return;
            }
            std::memcpy(buffer.data(), static_cast<const uint8_t*>(pages) + (at - first), buffer.size());
            ::munmap(pages, length);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pack.fileSize));
}

} // namespace

BENCHMARK(BM_SceneParseFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneDumpFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackRawReadFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackReadAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackReadAllIntoOneBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackReopenReadFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackRestoreFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackMappedReadFloor)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
