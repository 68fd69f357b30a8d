#include "ECS/Components/ComponentList.h"
#include "ECS/WorldComponentOperations.h"

namespace Orvek::ECS {

#define ORVEK_INSTANTIATE_WORLD_OPERATIONS(Type, Key, Script)      \
    template Type* World::AddComponent<Type>(Entity, const Type&); \
    template void World::RemoveComponent<Type>(Entity);            \
    template ComponentPool<Type>* World::GetOrCreatePool<Type>();

ORVEK_FOR_EACH_COMPONENT(ORVEK_INSTANTIATE_WORLD_OPERATIONS)

#undef ORVEK_INSTANTIATE_WORLD_OPERATIONS

} // namespace Orvek::ECS
