#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <tuple>
#include <type_traits>
#include <vector>

#include "ECS/ComponentPool.h"
#include "ECS/Entity.h"
#include "ECS/PrefetchLine.h"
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
        // The entity a walk stands on has its driving T at the walk's position, found there without reading
        // the pool's sparse index (one stream of memory fewer); any other entity is looked up. The driving list
        // is the pool's own, settled when the walk began.
        if (IndexOf<T>() == drivingIndex) {
            const std::vector<Entity>& listed = *drivingList;
            if (cursor < listed.size() && listed[cursor] == entity) [[likely]] {
                return &pool->GetComponents()[cursor];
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
            while (position < count && !view->Accepts((*view->drivingList)[position])) {
                ++position;
            }
            view->cursor = position;
            view->PrefetchAhead(position);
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

    /// Position of T in Ts.
    template <typename T>
    static constexpr uint64_t IndexOf()
    {
        constexpr bool matches[] = {std::is_same_v<T, Ts>...};
        for (uint64_t i = 0; i < sizeof...(Ts); ++i) {
            if (matches[i]) {
                return i;
            }
        }
        return sizeof...(Ts);
    }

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
        // Taking the arrays settles a deferred removal, which shows only in its cost.
        storage =
            std::apply([](auto*... pool) { return std::array<uintptr_t, sizeof...(Ts)>{StorageOf(pool)...}; }, pools);
    }

    template <typename T>
    static uintptr_t StorageOf(const ComponentPool<T>* pool)
    {
        return reinterpret_cast<uintptr_t>(pool->GetComponents().data());
    }

    /// Asks for the components of the entity kPrefetchAhead places further on. A walk over large components is
    /// bound by memory: with one stream per pool, plus the entity list and the sparse index, the hardware's
    /// own prefetch leaves the walk waiting on every component it reads. Only a hint: the addresses come from
    /// the arrays as they were when the walk began, and a prefetch of a stale one reads nothing wrong.
    void PrefetchAhead(uint64_t position) const
    {
        const uint64_t ahead = position + kPrefetchAhead;
        if (ahead < drivingCount) {
            PrefetchComponents<0>(ahead, (*drivingList)[ahead]);
        }
    }

    template <size_t I>
    void PrefetchComponents(uint64_t ahead, Entity entity) const
    {
        if constexpr (I < sizeof...(Ts)) {
            using T = std::tuple_element_t<I, std::tuple<Ts...>>;
            const uint64_t position = I == drivingIndex ? ahead : std::get<I>(pools)->DensePosition(entity);
            if (position != ComponentPool<T>::kAbsent) {
                // Every line the component spans, up to kPrefetchBytes of it.
                PrefetchBytes(reinterpret_cast<const void*>(storage[I] + position * sizeof(T)),
                              std::min<size_t>(sizeof(T), kPrefetchBytes));
            }
            PrefetchComponents<I + 1>(ahead, entity);
        }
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

    bool Accepts(Entity entity) const
    {
        if (!HasAllOthers(entity, std::index_sequence_for<Ts...>{})) {
            return false;
        }
        for (size_t i = 0; i < exclusionCount; ++i) {
            if (exclusions[i].test(exclusions[i].context, entity)) {
                return false;
            }
        }
        return true;
    }

    template <size_t... Is>
    bool HasAllOthers(Entity entity, std::index_sequence<Is...>) const
    {
        return ((Is == drivingIndex || std::get<Is>(pools)->Has(entity)) && ...);
    }

    static inline const std::vector<Entity> kEmpty{};
    /// Entities between the one a walk stands on and the one whose components it asks for.
    static constexpr uint64_t kPrefetchAhead = 32;
    static constexpr size_t kCacheLine = 64;
    static constexpr size_t kPrefetchBytes = 4 * kCacheLine;

    std::tuple<ComponentPool<Ts>*...> pools;
    /// Address of each pool's components when the walk began (for the prefetch only).
    std::array<uintptr_t, sizeof...(Ts)> storage{};
    uint64_t drivingIndex = 0;
    Exclusion exclusions[kMaxExclusions];
    uint64_t exclusionCount = 0;

    const std::vector<Entity>* drivingList = &kEmpty;
    uint64_t drivingCount = 0;
    bool started = false;
    /// Where the last iterator to move settled in the driving list: only a guess for Get, which checks it.
    mutable uint64_t cursor = 0;
};

} // namespace Orvek::ECS
