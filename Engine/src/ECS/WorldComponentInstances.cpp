/*
 * Instantiates the World's add, remove and pool-creating templates for the types the component
 * list names, and builds from the same list a table of functions for callers that know a component
 * only by its kind index. Both lookups check the index against kKindCount before they touch the
 * table, so an index out of range is answered with false or ignored.
 */
#include "ECS/ListedKinds.h"

#include "ECS/Components/ComponentList.h"
#include "ECS/WorldComponentOperations.h"

namespace Orvek::ECS {

#define ORVEK_INSTANTIATE_WORLD_OPERATIONS(Type, Key, Script)      \
    template Type* World::AddComponent<Type>(Entity, const Type&); \
    template void World::RemoveComponent<Type>(Entity);            \
    template ComponentPool<Type>* World::GetOrCreatePool<Type>();

ORVEK_FOR_EACH_COMPONENT(ORVEK_INSTANTIATE_WORLD_OPERATIONS)

#undef ORVEK_INSTANTIATE_WORLD_OPERATIONS

namespace {

struct ListedKindOperations {
    bool (*holds)(const World& world, Entity entity);
    void (*add)(World& world, Entity entity);
};

#define ORVEK_LISTED_KIND_OPERATIONS(Type, Key, Script)                                                      \
    ListedKindOperations{[](const World& world, Entity entity) { return world.HasComponent<Type>(entity); }, \
                         [](World& world, Entity entity) { world.AddComponent(entity, Type{}); }},
// Entries stand in list order, so a kind index is a position in that list.
constexpr ListedKindOperations kListedKindOperations[] = {ORVEK_FOR_EACH_COMPONENT(ORVEK_LISTED_KIND_OPERATIONS)};
#undef ORVEK_LISTED_KIND_OPERATIONS

} // namespace

bool HoldsListedKind(const World& world, Entity entity, std::size_t kindIndex)
{
    return kindIndex < kKindCount && kListedKindOperations[kindIndex].holds(world, entity);
}

// Adding a kind the entity already holds resets it to Type{}, because World::AddComponent assigns
// over an existing component.
void AddListedKind(World& world, Entity entity, std::size_t kindIndex)
{
    if (kindIndex < kKindCount) {
        kListedKindOperations[kindIndex].add(world, entity);
    }
}

} // namespace Orvek::ECS
