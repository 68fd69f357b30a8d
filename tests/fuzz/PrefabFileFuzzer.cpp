// Loads arbitrary text as a prefab file and, when it loads, instantiates it into a World. The content reader
// gives the same text for every path, so a prefab that names another prefab names itself: the nesting guard
// is reached too. Nothing may crash, read out of bounds or hang.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Assets/PrefabManager.h"
#include "ECS/World.h"
#include "FixedContent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const FixedContent content(std::vector<uint8_t>(data, data + size));
    Orvek::Assets::PrefabManager prefabs;
    prefabs.SetContentReader(&content);
    const auto prefab = prefabs.LoadPrefab("prefabs/fuzz.prefab");
    if (prefab == nullptr) {
        return 0;
    }
    Orvek::ECS::World world;
    const Orvek::ECS::Entity root =
        prefabs.Instantiate(world, *prefab, {1.0f, 2.0f, 3.0f}, {0.0f, 90.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    if (root != 0) {
        prefabs.UnpackInstance(world, root);
    }
    return 0;
}
