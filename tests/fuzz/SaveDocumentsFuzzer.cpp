// Feeds arbitrary text to the save system as a save folder's documents. With the first byte even, the rest is a
// slot document: it is checked, loaded into a World, saved into another slot, and that slot must load again.
// With it odd, the rest is "meta.orvsave": a load that succeeds is saved, and the saved file must load again
// with the same values. The writer may never produce what the reader refuses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "ECS/World.h"
#include "Gameplay/Persistence/ISaveBackend.h"
#include "Gameplay/Persistence/TieredSaveSystem.h"
#include "Support/MemorySaveBackend.h"

namespace {

using Orvek::Gameplay::TieredSaveSystem;

void LoadSlot(const std::string& text)
{
    auto backend = std::make_shared<Orvek::Testing::MemorySaveBackend>();
    backend->documents[TieredSaveSystem::GetSlotFileName(0)] = text;
    TieredSaveSystem saves(backend);
    const bool loadable = saves.CanLoadSlot(0);
    Orvek::ECS::World world;
    if (saves.LoadFromSlot(0, &world) != loadable) {
        std::abort(); // the check and the load disagree
    }
    if (!loadable) {
        return;
    }
    if (!saves.SaveToSlot(1, &world, saves.GetCurrentSceneName())) {
        std::abort(); // a loaded slot could not be saved
    }
    TieredSaveSystem reloaded(backend);
    Orvek::ECS::World reloadedWorld;
    if (!reloaded.LoadFromSlot(1, &reloadedWorld)) {
        std::abort(); // a saved slot did not load again
    }
}

void LoadMeta(const std::string& text)
{
    auto backend = std::make_shared<Orvek::Testing::MemorySaveBackend>();
    backend->documents["meta.orvsave"] = text;
    TieredSaveSystem saves(backend);
    if (!saves.LoadMeta()) {
        return;
    }
    if (!saves.SaveMeta()) {
        std::abort(); // loaded meta values could not be saved
    }
    const std::string saved = backend->documents["meta.orvsave"];
    TieredSaveSystem reloaded(backend);
    if (!reloaded.LoadMeta() || !reloaded.SaveMeta()) {
        std::abort(); // a saved meta file did not load again
    }
    if (backend->documents["meta.orvsave"] != saved) {
        std::abort(); // loading the saved file changed a value
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1u) == 0) {
        LoadSlot(text);
    } else {
        LoadMeta(text);
    }
    return 0;
}
