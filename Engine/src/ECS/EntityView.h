#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <tuple>
#include <type_traits>
#include <vector>

#include "ECS/ComponentPool.h"
#include "ECS/Entity.h"
#include "ECS/World.h"

namespace Orvek::ECS {

/// One pass over the entities that have every one of Ts, driven by the smallest pool (the earliest on a
/// tie), with up to four excluded component types. Takes no lock and holds no pointer to the World: build
/// it for each walk and keep the pools still while it runs. A storage created after it was built is unseen.
template <typename... Ts>
class EntityView {
    static_assert(sizeof...(Ts) >= 2, "a view spans two or more component types");

public:
    static constexpr size_t kMaxExclusions = 4;

    explicit EntityView(const World& world) : pools(world.FindPool<Ts>()...)
    {
        uint64_t smallest = PoolSize<0>();
        ChooseDriver<1>(smallest);
    }

    /// Leaves out every entity that pool holds. A null pool excludes nothing; a fifth exclusion is dropped.
    template <typename E>
    void Exclude(const ComponentPool<E>* pool)
    {
        if (pool == nullptr || exclusionCount == kMaxExclusions) {
            return;
        }
        exclusions[exclusionCount++] = Exclusion{pool, [](const void* context, Entity entity) {
                                                     return static_cast<const ComponentPool<E>*>(context)->Has(entity);
                                                 }};
    }

    /// The entity's T through the view's own pool of T; null when it has none.
    template <typename T>
    T* Get(Entity entity) const
    {
        ComponentPool<T>* pool = std::get<ComponentPool<T>*>(pools);
        if (pool == nullptr) {
            return nullptr;
        }
        // The entity the walk stands on was just found in every pool: reuse those positions while they
        // still hold it, which spares a sparse lookup per component.
        if (entity == acceptedEntity && entity != kNullEntity) {
            const uint64_t position = acceptedPositions[kIndexOf<T>];
            const std::vector<Entity>& entities = pool->GetEntities();
            if (position < entities.size() && entities[position] == entity) {
                return &pool->GetComponents()[position];
            }
        }
        return pool->Get(entity);
    }

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entity;
        using difference_type = std::ptrdiff_t;
        using pointer = const Entity*;
        using reference = Entity;

        Iterator() = default;
        Iterator(const EntityView* inView, uint64_t inPosition) : view(inView), position(inPosition) {}

        Entity operator*() const { return (*view->drivingList)[position]; }
        Iterator& operator++()
        {
            ++position;
            Advance();
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator previous = *this;
            ++*this;
            return previous;
        }
        bool operator==(const Iterator& other) const { return position == other.position; }

        /// Settles on the next entity at or after the position that the view visits.
        void Advance()
        {
            const uint64_t count = view->drivingCount;
            while (position < count && !view->Accepts(position)) {
                ++position;
            }
        }

    private:
        const EntityView* view = nullptr;
        uint64_t position = 0;
    };

    /// The first visited entity; the driving list and its length are fixed when the walk begins.
    Iterator begin()
    {
        Start();
        Iterator first(this, 0);
        first.Advance();
        return first;
    }
    Iterator end()
    {
        Start();
        return Iterator(this, drivingCount);
    }

    /// Position of the driving type in Ts.
    uint64_t GetDrivingIndex() const { return drivingIndex; }

private:
    struct Exclusion {
        const void* context = nullptr;
        bool (*test)(const void* context, Entity entity) = nullptr;
    };

    template <size_t I>
    uint64_t PoolSize() const
    {
        const auto* pool = std::get<I>(pools);
        return pool != nullptr ? pool->Size() : 0;
    }

    template <size_t I>
    void ChooseDriver(uint64_t& smallest)
    {
        if constexpr (I < sizeof...(Ts)) {
            const uint64_t size = PoolSize<I>();
            if (size < smallest) {
                smallest = size;
                drivingIndex = I;
            }
            ChooseDriver<I + 1>(smallest);
        }
    }

    /// Fixes the driving list and its length when the walk begins.
    void Start()
    {
        if (started) {
            return;
        }
        started = true;
        drivingList = &kEmpty;
        drivingCount = 0;
        if (!AllPoolsPresent()) {
            return;
        }
        SelectDrivingList<0>();
        drivingCount = drivingList->size();
    }

    template <size_t I>
    void SelectDrivingList()
    {
        if constexpr (I < sizeof...(Ts)) {
            if (drivingIndex == I) {
                drivingList = &std::get<I>(pools)->GetEntities();
                return;
            }
            SelectDrivingList<I + 1>();
        }
    }

    bool AllPoolsPresent() const
    {
        return std::apply([](auto*... pool) { return ((pool != nullptr) && ...); }, pools);
    }

    /// Position of T in Ts.
    template <typename T, size_t I = 0>
    static constexpr size_t IndexOf()
    {
        if constexpr (std::is_same_v<T, std::tuple_element_t<I, std::tuple<Ts...>>>) {
            return I;
        } else {
            return IndexOf<T, I + 1>();
        }
    }
    template <typename T>
    static constexpr size_t kIndexOf = IndexOf<T>();

    /// Whether the driving list's entry at the position is visited; remembers where it sits in each pool.
    bool Accepts(uint64_t position) const
    {
        const Entity entity = (*drivingList)[position];
        acceptedEntity = kNullEntity;
        if (!HasAllOthers(entity, std::index_sequence_for<Ts...>{})) {
            return false;
        }
        for (size_t i = 0; i < exclusionCount; ++i) {
            if (exclusions[i].test(exclusions[i].context, entity)) {
                return false;
            }
        }
        acceptedPositions[drivingIndex] = position;
        acceptedEntity = entity;
        return true;
    }

    template <size_t... Is>
    bool HasAllOthers(Entity entity, std::index_sequence<Is...>) const
    {
        return ((Is == drivingIndex || FindIn<Is>(entity)) && ...);
    }

    template <size_t I>
    bool FindIn(Entity entity) const
    {
        const uint64_t position = std::get<I>(pools)->DensePosition(entity);
        acceptedPositions[I] = position;
        return position != ComponentPool<std::tuple_element_t<I, std::tuple<Ts...>>>::kAbsent;
    }

    static inline const std::vector<Entity> kEmpty{};

    std::tuple<ComponentPool<Ts>*...> pools;
    uint64_t drivingIndex = 0;
    Exclusion exclusions[kMaxExclusions];
    uint64_t exclusionCount = 0;

    const std::vector<Entity>* drivingList = &kEmpty;
    uint64_t drivingCount = 0;
    bool started = false;

    /// The entity the walk last settled on and its dense position in each pool, for Get.
    mutable Entity acceptedEntity = kNullEntity;
    mutable std::array<uint64_t, sizeof...(Ts)> acceptedPositions{};
};

} // namespace Orvek::ECS
