// Loads arbitrary text as a scene. Whenever a load succeeds, the scene is saved and the saved text must
// load again: the writer may never produce what the reader refuses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ECS/World.h"
#include "Scene/SceneSerializer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Orvek::ECS::World world;
    Orvek::Scene::SceneSerializer serializer(&world);
    if (!serializer.LoadFromString(text, true).success) {
        return 0;
    }
    const std::string saved = serializer.SaveToString({});
    if (saved.empty()) {
        std::abort(); // a loaded scene could not be saved
    }
    Orvek::ECS::World reloadedWorld;
    Orvek::Scene::SceneSerializer reloaded(&reloadedWorld);
    if (!reloaded.LoadFromString(saved, true).success) {
        std::abort(); // a saved scene did not load again
    }
    return 0;
}
