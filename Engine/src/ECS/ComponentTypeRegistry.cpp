/*
 * Numbers component types under one mutex and copies each number into the caller's per-type slot,
 * so later lookups can read the slot without locking. Threads racing on a new type all get the
 * first one's entry.
 */
#include "ECS/ComponentTypeRegistry.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <unordered_map>

#include "Logging/Logger.h"

namespace Orvek::ECS {

namespace {

struct RegistryState {
    std::mutex mutex;
    std::unordered_map<std::type_index, uint32_t> indices;
    // Starts at 1 because 0 in a slot means not yet registered.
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
    // Inserted before the counter moves: if this throws, the number is not used up and indices
    // stay dense.
    state.indices.emplace(type, index);
    state.nextIndex.fetch_add(1);
    return index;
}

uint32_t ComponentTypeRegistry::Register(std::type_index type, std::atomic<uint32_t>& slot)
{
    const uint32_t index = GetTypeIndex(type);
    // Relaxed suffices: racing threads store the same number, and it guards no other data.
    slot.store(index, std::memory_order_relaxed);
    return index;
}

void ComponentTypeRegistry::RegisterQuietly(std::type_index type, std::atomic<uint32_t>& slot) noexcept
{
    try {
        Register(type, slot);
    } catch (const std::exception& error) {
        ORVEK_LOG_ERROR(CORE, "Component type %s not registered yet: %s", type.name(), error.what());
    }
}

} // namespace Orvek::ECS
