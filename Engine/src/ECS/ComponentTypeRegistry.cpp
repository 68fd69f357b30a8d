#include "ECS/ComponentTypeRegistry.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace Orvek::ECS {

namespace {

struct RegistryState {
    std::mutex mutex;
    std::unordered_map<std::type_index, uint32_t> indices;
    std::atomic<uint32_t> nextIndex{1};
};

RegistryState& State()
{
    // Never destroyed: component lookups may run during static destruction of other objects.
    static RegistryState* state = new RegistryState();
    return *state;
}

} // namespace

uint32_t ComponentTypeRegistry::GetTypeIndex(std::type_index type)
{
    RegistryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    const auto it = state.indices.find(type);
    if (it != state.indices.end()) {
        return it->second;
    }
    const uint32_t index = state.nextIndex.load();
    state.indices.emplace(type, index);
    state.nextIndex.fetch_add(1);
    return index;
}

} // namespace Orvek::ECS
