/*
 * Specifies how the world handles entities, components, deferred destruction, the name index and
 * type numbering. Most tests use a fixture whose RecordingSystem writes each notification and
 * update into a log, so both the outcome and the order of events can be compared. DestroyEntity
 * makes an id invalid at once, but its components and index are released only in a later Update;
 * many tests therefore check the state before and after that call. Two larger tests build the same
 * scene twice and require that one batch of destructions ends like destroying one entity per
 * update.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ECS/Components/ComponentList.h"
#include "ECS/World.h"
#include "RecordingSystem.h"

namespace Orvek::ECS {
namespace {

using Testing::RecordingSystem;

// The recording system is registered before a test body runs, so the log also holds the lines of a
// test's own setup; tests that compare it exactly clear it first where needed.
class WorldTest : public ::testing::Test {
protected:
    WorldTest() : system(world.AddSystem<RecordingSystem>(log, "sys")) {}

    Entity Named(const std::string& name)
    {
        const Entity entity = world.CreateEntity();
        world.AddComponent(entity, NameComponent{name});
        return entity;
    }

    // Declared before the world so that it is destroyed after it: systems still write a line when
    // the world destroys them.
    std::vector<std::string> log;
    World world;
    RecordingSystem* system;
};

TEST_F(WorldTest, IdsStartAtOneAndAFreedIndexComesBackWithTheNextGeneration)
{
    EXPECT_EQ(world.CreateEntity(), 1u);
    const Entity second = world.CreateEntity();
    EXPECT_EQ(world.CreateEntity(), 3u);
    world.DestroyEntity(second);
    // The destroyed index is still taken, so a fresh one is handed out.
    EXPECT_EQ(world.CreateEntity(), 4u) << "index 2 is not free before the update";
    world.Update(0.0f);
    const Entity reused = world.CreateEntity();
    // The generation sits above the 32 index bits: generation 1 with index 2 is 4294967296 + 2.
    EXPECT_EQ(reused, 4294967298u);

    world.AddComponent(reused, TagComponent{{"a"}});
    EXPECT_TRUE(world.HasComponent<TagComponent>(reused));
    // The old id shares index 2 with the new one, but its generation no longer matches, so it must
    // not reach the new holder's tag.
    EXPECT_FALSE(world.HasComponent<TagComponent>(second));
    EXPECT_EQ(world.GetComponent<TagComponent>(second), nullptr);
}

TEST_F(WorldTest, DestructionWaitsForTheUpdateAndRunsInRequestOrder)
{
    const Entity a = world.CreateEntity();
    const Entity b = world.CreateEntity();
    const Entity c = world.CreateEntity();
    for (Entity entity : {a, b, c}) {
        world.AddComponent(entity, TransformComponent{});
    }
    // Drops the lines about the added transforms, leaving only what the destruction causes.
    log.clear();

    world.DestroyEntity(c);
    world.DestroyEntity(a);
    world.DestroyEntity(c); // repeated
    // Id 0 stands for no entity; the request must be ignored and leave no line in the log.
    world.DestroyEntity(0);
    EXPECT_FALSE(world.IsValid(c));
    EXPECT_FALSE(world.IsValid(a));
    EXPECT_TRUE(world.IsValid(b));
    EXPECT_NE(world.GetComponent<TransformComponent>(c), nullptr) << "components stay until the update";
    EXPECT_TRUE(log.empty());

    world.Update(0.5f);
    // c is 3 and a is 1, so the lines follow the requests and not the ids. The repeated request
    // adds nothing, and the removals come before the system's own update.
    EXPECT_EQ(log, (std::vector<std::string>{"sys removed 3", "sys removed 1", "sys update 0.500000"}));
    EXPECT_EQ(world.GetEntitiesWith<TransformComponent>(), (std::vector<Entity>{b}));
    EXPECT_EQ(world.GetAllEntities(), (std::vector<Entity>{b}));
}

TEST_F(WorldTest, RemovalNotificationStillSeesEveryComponent)
{
    const Entity entity = Named("doomed");
    world.AddComponent(entity, TransformComponent{});
    bool sawComponents = false;
    // Runs in the middle of the destruction; the components must still be readable here, so a
    // system can clean up by what the entity held.
    system->onRemoved = [&](Entity removed) {
        sawComponents =
            world.GetComponent<NameComponent>(removed) != nullptr && world.HasComponent<TransformComponent>(removed);
    };
    world.DestroyEntity(entity);
    world.Update(0.0f);
    EXPECT_TRUE(sawComponents);
    EXPECT_FALSE(world.HasComponent<NameComponent>(entity));
}

TEST_F(WorldTest, DestructionRequestedDuringTheUpdateWaitsForTheNextOne)
{
    const Entity first = world.CreateEntity();
    const Entity second = world.CreateEntity();
    // Asks for a second destruction while the first batch is being worked through.
    system->onRemoved = [&](Entity removed) {
        if (removed == first) {
            world.DestroyEntity(second);
        }
    };
    world.DestroyEntity(first);
    world.Update(0.0f);
    // The request takes effect on validity at once, even though the entity stays in the list until
    // the next update.
    EXPECT_FALSE(world.IsValid(second));
    EXPECT_EQ(world.GetAllEntities(), (std::vector<Entity>{second})) << "queued, not yet destroyed";
    world.Update(0.0f);
    EXPECT_TRUE(world.GetAllEntities().empty());
}

TEST_F(WorldTest, AnEntityQueuedAgainWhileItIsDestroyedLeavesItsIndexsNextHolderValid)
{
    const Entity doomed = world.CreateEntity();
    const Entity other = world.CreateEntity();
    // Leaves requests behind for entities that this same update destroys. Such a leftover names an
    // index that soon belongs to somebody else, so it must neither destroy the new holder nor make
    // it look queued.
    system->onRemoved = [&](Entity removed) {
        if (removed == doomed) {
            world.DestroyEntity(doomed); // live and no longer queued, so it is queued again
            world.DestroyEntity(other);  // in the same batch, later
        }
    };
    world.DestroyEntity(doomed);
    world.DestroyEntity(other);
    world.Update(0.0f);
    // The second update should meet only the leftovers and the request made below, with no new
    // ones from the handler.
    system->onRemoved = nullptr;

    const Entity heir = world.CreateEntity();
    const Entity secondHeir = world.CreateEntity();
    // The index freed last is handed out first: doomed (1) goes before other (2), so the first
    // heir gets index 2 and the second gets index 1.
    EXPECT_EQ(EntityIndex(heir), EntityIndex(other));
    EXPECT_EQ(EntityIndex(secondHeir), EntityIndex(doomed));
    EXPECT_TRUE(world.IsValid(heir));
    EXPECT_TRUE(world.IsValid(secondHeir));
    // The new holder of doomed's index must still accept a request of its own, despite the older
    // one for the same index.
    world.DestroyEntity(secondHeir);
    EXPECT_FALSE(world.IsValid(secondHeir));
    world.Update(0.0f); // the stale requests of the first batch are skipped
    EXPECT_EQ(world.GetAllEntities(), (std::vector<Entity>{heir}));
}

TEST_F(WorldTest, DestroyingAParentDetachesItsChildren)
{
    const Entity parent = world.CreateEntity();
    const Entity child = world.CreateEntity();
    const Entity adopted = world.CreateEntity(); // listed, but since moved to another parent
    const Entity other = world.CreateEntity();
    // The list names both entities, but only child points back at this parent, and the component
    // on the child's side decides who is detached.
    world.AddComponent(parent, ChildrenComponent{{child, adopted}});
    world.AddComponent(child, ParentComponent{parent});
    world.AddComponent(adopted, ParentComponent{other});
    log.clear();

    world.DestroyEntity(parent);
    world.Update(0.0f);
    EXPECT_TRUE(world.IsValid(child));
    EXPECT_FALSE(world.HasComponent<ParentComponent>(child));
    ASSERT_NE(world.GetComponent<ParentComponent>(adopted), nullptr);
    EXPECT_EQ(world.GetComponent<ParentComponent>(adopted)->parent, other);
    // Detaching removes the child's ParentComponent, which brings its own notification (2) ahead
    // of the parent's (1). Entity 3 has no line because its parent is another entity.
    EXPECT_EQ(log, (std::vector<std::string>{"sys removed 2", "sys removed 1", "sys update 0.000000"}));
}

TEST_F(WorldTest, DestroyingAChildLeavesTheParentsOtherChildrenInOrder)
{
    const Entity parent = world.CreateEntity();
    const Entity a = world.CreateEntity();
    const Entity b = world.CreateEntity();
    const Entity c = world.CreateEntity();
    // b is listed twice, so removing just the first match would leave one behind.
    world.AddComponent(parent, ChildrenComponent{{a, b, c, b}});
    for (Entity child : {a, b, c}) {
        world.AddComponent(child, ParentComponent{parent});
    }
    world.DestroyEntity(b);
    world.Update(0.0f);
    // Removing the child closes the gap and keeps the order; moving the last entry into the hole
    // would be a different rule from the one held here.
    EXPECT_EQ(world.GetComponent<ChildrenComponent>(parent)->children, (std::vector<Entity>{a, c}));
}

TEST_F(WorldTest, AddingTwiceOverwritesInPlaceAndNotifiesOnce)
{
    const Entity entity = world.CreateEntity();
    log.clear();
    TagComponent* first = world.AddComponent(entity, TagComponent{{"one"}});
    TagComponent* second = world.AddComponent(entity, TagComponent{{"two"}});
    // The address stays the same, so a pointer from the first addition now reads the new value.
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->tags, (std::vector<std::string>{"two"}));
    EXPECT_EQ(world.FindPool<TagComponent>()->Size(), 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"sys added 1"}));
}

TEST_F(WorldTest, AddedNotificationSeesTheGivenValue)
{
    const Entity entity = world.CreateEntity();
    std::string seen;
    // The value has to be in the storage before systems are told; otherwise this lookup would find
    // nothing or an unset name.
    system->onAdded = [&](Entity added) { seen = world.GetComponent<NameComponent>(added)->name; };
    world.AddComponent(entity, NameComponent{"given"});
    EXPECT_EQ(seen, "given");
}

TEST_F(WorldTest, AddingFromAnotherEntitysComponentOfTheSamePoolCopiesItFirst)
{
    // One entity per addition, so the append reallocates the pool the source lives in.
    std::vector<Entity> entities{world.CreateEntity()};
    MeshComponent mesh;
    mesh.vertices.resize(3);
    mesh.vertices[1].position = {4.0f, 5.0f, 6.0f};
    mesh.indices = {0, 1, 2};
    world.AddComponent(entities[0], mesh);
    for (int i = 0; i < 40; ++i) {
        const Entity next = world.CreateEntity();
        // The argument refers straight into the pool that is about to grow. If the pool
        // reallocated before copying, the reference would dangle and the vertices and indices
        // checked below could be lost.
        const MeshComponent* added = world.AddComponent(next, *world.GetComponent<MeshComponent>(entities.back()));
        ASSERT_NE(added, nullptr);
        ASSERT_EQ(added->vertices.size(), 3u);
        EXPECT_EQ(added->vertices[1].position, (Math::Vector3{4.0f, 5.0f, 6.0f}));
        EXPECT_EQ(added->indices, (std::vector<uint32_t>{0, 1, 2}));
        entities.push_back(next);
    }
    const Entity self = entities.front();
    // Source and target are the same object here, so an overwrite that emptied the target first
    // would lose the mesh.
    world.AddComponent(self, *world.GetComponent<MeshComponent>(self));
    EXPECT_EQ(world.GetComponent<MeshComponent>(self)->indices.size(), 3u) << "assigning a component to itself";
}

TEST_F(WorldTest, AStaleIdNeverTakesTheComponentOfItsIndexsLiveHolder)
{
    const Entity old = world.CreateEntity();
    world.DestroyEntity(old);
    world.Update(0.0f);
    const Entity holder = world.CreateEntity();
    // The test means something only if both ids share an index; otherwise the refusal below would
    // prove little.
    ASSERT_EQ(EntityIndex(holder), EntityIndex(old));
    world.AddComponent(holder, NameComponent{"holder"});
    // A write that looked only at the index would overwrite the holder's name with this one.
    EXPECT_EQ(world.AddComponent(old, NameComponent{"ghost"}), nullptr);
    EXPECT_EQ(world.GetComponent<NameComponent>(holder)->name, "holder");
}

TEST_F(WorldTest, RemoveComponentNotifiesOnlyWhenThereWasOne)
{
    const Entity entity = world.CreateEntity();
    world.AddComponent(entity, TransformComponent{});
    log.clear();
    // Three cases follow: a component that is there, the same one already gone, and a type this
    // world has no storage for. Only the first may notify.
    world.RemoveComponent<TransformComponent>(entity);
    world.RemoveComponent<TransformComponent>(entity);
    world.RemoveComponent<MaterialComponent>(entity);
    EXPECT_EQ(log, (std::vector<std::string>{"sys removed 1"}));
    EXPECT_FALSE(world.HasComponent<TransformComponent>(entity));
}

TEST_F(WorldTest, LookupsCreateNoStorageAndGetOrCreatePoolDoesOnce)
{
    const Entity entity = world.CreateEntity();
    EXPECT_EQ(world.GetComponent<MaterialComponent>(entity), nullptr);
    EXPECT_FALSE(world.HasComponent<MaterialComponent>(entity));
    // Kept as a reference because the next check compares addresses, not contents.
    const std::vector<Entity>& before = world.GetEntitiesWith<MaterialComponent>();
    EXPECT_TRUE(before.empty());
    EXPECT_EQ(&before, &world.GetEntitiesWith<CameraComponent>()) << "one shared empty list";
    // Asked after the lookups above, to show that none of them created a pool on the way.
    EXPECT_EQ(world.FindPool<MaterialComponent>(), nullptr);

    ComponentPool<MaterialComponent>* pool = nullptr;
    {
        // The pool is requested with the world's mutex held, and the second request must return
        // the same pool.
        std::lock_guard lock(world.GetMutex());
        pool = world.GetOrCreatePool<MaterialComponent>();
        EXPECT_EQ(world.GetOrCreatePool<MaterialComponent>(), pool);
    }
    EXPECT_EQ(world.FindPool<MaterialComponent>(), pool);
    // With a pool in place the list is the pool's own, no longer the shared empty one.
    EXPECT_EQ(&world.GetEntitiesWith<MaterialComponent>(), &pool->GetEntities());
    // Creating a storage gives no entity a component.
    EXPECT_FALSE(world.HasComponent<MaterialComponent>(entity));
}

TEST_F(WorldTest, WritesThroughTheReturnedAddressAreSeenByTheNextLookup)
{
    const Entity entity = world.CreateEntity();
    world.AddComponent(entity, TransformComponent{});
    // Changes the component in place, without adding it again.
    world.GetComponent<TransformComponent>(entity)->position = {1.0f, 2.0f, 3.0f};
    EXPECT_EQ(world.GetComponent<TransformComponent>(entity)->position, (Math::Vector3{1.0f, 2.0f, 3.0f}));
}

TEST_F(WorldTest, ClearDropsEverythingRestartsIdsAndTellsNoSystem)
{
    const Entity entity = Named("gone");
    // Leaves a destruction pending, so Clear has something in its queue to drop.
    world.DestroyEntity(world.CreateEntity());
    log.clear();
    world.Clear();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(world.FindPool<NameComponent>(), nullptr);
    // Has to be asked before the next creation: ids restart at 1, which is also the number of this
    // old entity, so it would then count as valid again.
    EXPECT_FALSE(world.IsValid(entity));
    EXPECT_EQ(world.FindEntityByName("gone"), kNullEntity);
    EXPECT_EQ(world.CreateEntity(), 1u);
    world.Update(0.0f);
    // The system itself survives Clear and is still updated, but hears nothing about the entity
    // that was waiting to be destroyed.
    EXPECT_EQ(log, (std::vector<std::string>{"sys update 0.000000"})) << "the pending destruction was dropped";
}

TEST_F(WorldTest, NameIndexFollowsEveryAddOverwriteAndRemoval)
{
    // An empty name finds nothing; the last check repeats this once an entity really has an empty
    // name.
    EXPECT_EQ(world.FindEntityByName(""), kNullEntity);
    const Entity hero = Named("hero");
    // This lookup builds the index, so the changes below have to be noticed by an index that
    // already exists.
    EXPECT_EQ(world.FindEntityByName("hero"), hero);

    const Entity late = Named("villain"); // added after the index was built
    EXPECT_EQ(world.FindEntityByName("villain"), late);

    world.AddComponent(hero, NameComponent{"champion"}); // overwrite
    // The overwrite has to drop the old name as well as add the new one, or the old name would
    // still lead to this entity.
    EXPECT_EQ(world.FindEntityByName("hero"), kNullEntity);
    EXPECT_EQ(world.FindEntityByName("champion"), hero);

    world.RemoveComponent<NameComponent>(late);
    EXPECT_EQ(world.FindEntityByName("villain"), kNullEntity);

    const Entity twin = Named("champion");
    EXPECT_EQ(world.FindEntityByName("champion"), twin) << "the later one in storage order wins";

    // A write through the pointer bypasses the world, so the index has to be marked stale by hand
    // before the next lookup.
    world.GetComponent<NameComponent>(twin)->name = "renamed";
    world.MarkNameIndexDirty();
    EXPECT_EQ(world.FindEntityByName("renamed"), twin);
    // The earlier holder had been hidden by its twin and becomes reachable once the twin has
    // another name.
    EXPECT_EQ(world.FindEntityByName("champion"), hero);

    Named("");
    EXPECT_EQ(world.FindEntityByName(""), kNullEntity);
}

/// Describes what a removal handler can see of the storages: the dense lists of two types and the lookups
/// of every entity made so far.
std::string DescribeStorages(World& world, Entity upTo)
{
    // The first two parts keep the storage order, so a different way of filling gaps shows up even
    // when the same entities remain.
    std::string text = "transforms";
    for (const Entity entity : world.GetEntitiesWith<TransformComponent>()) {
        text += " " + std::to_string(entity);
    }
    text += "; names";
    for (const Entity entity : world.GetEntitiesWith<NameComponent>()) {
        text += " " + std::to_string(entity);
    }
    text += "; held";
    // Walks plain ids from 1 up, which reaches only entities of generation 0; those already gone
    // are left out. Each is printed with its x value, so a lookup that returned another entity's
    // transform would show.
    for (Entity entity = 1; entity <= upTo; ++entity) {
        if (const TransformComponent* transform = world.GetComponent<TransformComponent>(entity)) {
            text += " " + std::to_string(entity) + "=" + std::to_string(static_cast<int>(transform->position.x));
        }
    }
    return text;
}

TEST(WorldDestructionTest, ABatchLeavesAndShowsTheStoragesAsDestroyingOneByOne)
{
    // Every entity has a transform holding its id, every third a name; some are parents of others.
    struct Scene {
        // The log comes first because the world's systems use it, also while they are being
        // destroyed.
        std::vector<std::string> log;
        World world;
        RecordingSystem* system = world.AddSystem<RecordingSystem>(log, "sys");

        explicit Scene(bool observe)
        {
            // Ids run from 1 to 12, and those made with i = 0, 3, 6 and 9 are named: 1, 4, 7 and
            // 10.
            for (int i = 0; i < 12; ++i) {
                const Entity entity = world.CreateEntity();
                TransformComponent transform;
                transform.position.x = static_cast<float>(entity);
                world.AddComponent(entity, transform);
                if (i % 3 == 0) {
                    world.AddComponent(entity, NameComponent{"n" + std::to_string(entity)});
                }
            }
            world.AddComponent(Entity{2}, ChildrenComponent{{5, 6}});
            world.AddComponent(Entity{5}, ParentComponent{2});
            world.AddComponent(Entity{6}, ParentComponent{2});
            // Each handler writes down what it sees, or only whom it was told about.
            system->onRemoved = [this, observe](Entity removed) {
                // With observation on, every notification records the storages at that moment, so
                // a batch may not show a state that destroying one by one would not have shown.
                if (observe) {
                    log.push_back(std::to_string(removed) + ": " + DescribeStorages(world, 12));
                }
            };
            // The setup has written its own notifications; the comparison should start from an
            // empty log.
            log.clear();
        }
    };
    // Mixes the first entity, the last, named and unnamed ones, and parent 2 ahead of its child 5.
    // Entities 6, 8 and 9 survive, which leaves an order to compare.
    const std::vector<Entity> order = {1, 12, 2, 7, 11, 3, 4, 10, 5};
    // Runs once with handlers that look into the world and once with handlers that don't, since
    // the result must not depend on whether anybody looks.
    for (const bool observe : {true, false}) {
        Scene oneByOne(observe);
        for (const Entity entity : order) {
            oneByOne.world.DestroyEntity(entity);
            oneByOne.world.Update(0.0f);
        }
        Scene batch(observe);
        for (const Entity entity : order) {
            batch.world.DestroyEntity(entity);
        }
        batch.world.Update(0.0f);

        // One by one needs nine updates and the batch a single one, so these lines have to go
        // before the logs can match.
        const auto isUpdate = [](const std::string& line) { return line.starts_with("sys update"); };
        std::erase_if(oneByOne.log, isUpdate);
        std::erase_if(batch.log, isUpdate);
        EXPECT_EQ(batch.log, oneByOne.log) << "observe " << observe;
        // Compares the order inside the storages as well as their content, so the batch has to
        // leave the remaining entities in the same places.
        EXPECT_EQ(DescribeStorages(batch.world, 12), DescribeStorages(oneByOne.world, 12)) << "observe " << observe;
        EXPECT_EQ(batch.world.GetAllEntities(), oneByOne.world.GetAllEntities()) << "observe " << observe;
        // Entity 6 outlives its parent, so this also covers the component removed by detaching it.
        EXPECT_EQ(batch.world.GetEntitiesWith<ParentComponent>(), oneByOne.world.GetEntitiesWith<ParentComponent>())
            << "observe " << observe;
    }
}

/// Every storage of a hierarchy scene as dense lists with each entity's value: transforms, names, parents and
/// children.
std::string DescribeHierarchy(World& world)
{
    std::string text = "transforms";
    // Used without a null check, so the world must have stored a transform at some time; a pool
    // remains when its last component is removed.
    const auto* transforms = world.FindPool<TransformComponent>();
    for (const Entity entity : transforms->GetEntities()) {
        // The value is printed beside the id, which shows a storage that moved an entity in its
        // list without moving its component along.
        text +=
            " " + std::to_string(entity) + "=" + std::to_string(static_cast<int>(transforms->Get(entity)->position.x));
    }
    text += "; names";
    for (const Entity entity : world.GetEntitiesWith<NameComponent>()) {
        text += " " + std::to_string(entity) + "=" + world.GetComponent<NameComponent>(entity)->name;
    }
    text += "; parents";
    for (const Entity entity : world.GetEntitiesWith<ParentComponent>()) {
        text +=
            " " + std::to_string(entity) + ">" + std::to_string(world.GetComponent<ParentComponent>(entity)->parent);
    }
    text += "; children";
    for (const Entity entity : world.GetEntitiesWith<ChildrenComponent>()) {
        text += " " + std::to_string(entity) + ":";
        // The children are printed in list order, so a removal that reorders them makes the
        // descriptions differ.
        for (const Entity child : world.GetComponent<ChildrenComponent>(entity)->children) {
            text += " " + std::to_string(child);
        }
    }
    return text;
}

TEST(WorldDestructionTest, ABatchOfParentsChildrenAndReusedIdsEndsAsDestroyingOneByOne)
{
    // Ten entities with a transform each and a name on every other; 2 is the parent of 5 and 6, 3 of 7 and 4
    // of 8 and 9. Indices 10 and 1 are then reused, so two of the ids carry generation 1.
    struct Scene {
        std::vector<std::string> log;
        World world;
        std::vector<Entity> ids; ///< ids[i] is the i-th entity made, reused ones last

        explicit Scene(bool withSystem)
        {
            for (int i = 0; i < 10; ++i) {
                Add(world.CreateEntity());
            }
            // 10 is destroyed before 1, and the index freed last is reused first, so the next two
            // creations yield index 1 and then index 10.
            world.DestroyEntity(ids[9]);
            world.DestroyEntity(ids[0]);
            world.Update(0.0f);
            Add(world.CreateEntity()); // index 1, generation 1
            Add(world.CreateEntity()); // index 10, generation 1
            // Takes the children by value because the loop reads them first and the list is then
            // moved into the parent's component.
            const auto link = [this](Entity parent, std::vector<Entity> children) {
                for (const Entity child : children) {
                    world.AddComponent(child, ParentComponent{parent});
                }
                world.AddComponent(parent, ChildrenComponent{std::move(children)});
            };
            link(2, {5, 6});
            link(3, {7});
            link(4, {8, 9});
            // Added only after the scene is complete, so the log starts empty and needs no
            // clearing.
            if (withSystem) {
                RecordingSystem* system = world.AddSystem<RecordingSystem>(log, "sys");
                system->onRemoved = [this](Entity removed) {
                    log.push_back(std::to_string(removed) + ": " + DescribeHierarchy(world));
                };
            }
        }

        void Add(Entity entity)
        {
            TransformComponent transform;
            // The value is the running number and not the id: entity 1 got 0 at first, and its
            // successor at index 1 gets 10. A value left over from the previous holder is
            // therefore visible.
            transform.position.x = static_cast<float>(ids.size());
            world.AddComponent(entity, transform);
            // Asked before the entity is appended, so the first one counts as 0 and gets the name
            // n0.
            if (ids.size() % 2 == 0) {
                world.AddComponent(entity, NameComponent{"n" + std::to_string(ids.size())});
            }
            ids.push_back(entity);
        }
    };
    // Generation first, then index; these match the two entities the scene makes last.
    const Entity reusedOne = MakeEntity(1, 1);
    const Entity reusedTen = MakeEntity(1, 10);
    // The orders put a child before its parent, a parent before its child, and unrelated or reused
    // entities in between, as each of these changes the lists of the others at a different moment.
    const struct {
        const char* name;
        std::vector<Entity> order;
    } cases[] = {
        {"a child, then another entity's parent", {7, 2}},
        {"a parent, then its child", {2, 5, reusedOne}},
        {"a child, then its parent", {6, 2, 9}},
        {"reused ids among others", {reusedTen, 3, reusedOne, 8}},
        {"everything", {9, reusedOne, 4, 6, 2, reusedTen, 7, 8, 3, 5}},
    };
    for (const auto& test : cases) {
        // Without a system no handler looks in during the batch, and the end state must still be
        // the same.
        for (const bool withSystem : {false, true}) {
            Scene oneByOne(withSystem);
            for (const Entity entity : test.order) {
                // Stops at once if a listed id doesn't exist in the scene, since both runs would
                // otherwise ignore it and agree without testing anything.
                ASSERT_TRUE(oneByOne.world.IsValid(entity)) << test.name << ", entity " << entity;
                oneByOne.world.DestroyEntity(entity);
                oneByOne.world.Update(0.0f);
            }
            Scene batch(withSystem);
            for (const Entity entity : test.order) {
                batch.world.DestroyEntity(entity);
            }
            batch.world.Update(0.0f);

            const auto isUpdate = [](const std::string& line) { return line.starts_with("sys update"); };
            std::erase_if(oneByOne.log, isUpdate);
            std::erase_if(batch.log, isUpdate);
            // Tells the two runs of a case apart in the failure messages.
            const std::string label = std::string(test.name) + (withSystem ? ", with a system" : ", no system");
            EXPECT_EQ(batch.log, oneByOne.log) << label;
            EXPECT_EQ(DescribeHierarchy(batch.world), DescribeHierarchy(oneByOne.world)) << label;
            EXPECT_EQ(batch.world.GetAllEntities(), oneByOne.world.GetAllEntities()) << label;
            for (const Entity entity : test.order) {
                EXPECT_FALSE(batch.world.IsValid(entity)) << label << ", entity " << entity;
            }
            // The freed indices come back in the same order, each with its next generation.
            for (size_t i = 0; i < test.order.size(); ++i) {
                // Comes last because it changes both worlds. Equal ids mean that the batch
                // released the indices in the same order and raised their generations alike.
                EXPECT_EQ(batch.world.CreateEntity(), oneByOne.world.CreateEntity()) << label << ", creation " << i;
            }
        }
    }
}

TEST(WorldSystemsTest, SystemsAreWalkedAndDestroyedInTheOrderTheyWereAdded)
{
    std::vector<std::string> log;
    {
        // The inner scope ends the world before the log is compared, so the lines written at
        // destruction are included.
        World world;
        world.AddSystem<RecordingSystem>(log, "first");
        world.AddSystem<RecordingSystem>(log, "second");
        const Entity entity = world.CreateEntity();
        world.AddComponent(entity, TransformComponent{});
        world.Update(0.25f);
    }
    // Systems are destroyed first to last, the reverse of what C++ does with members, so a later
    // system still exists when an earlier one goes.
    EXPECT_EQ(log, (std::vector<std::string>{"first added 1", "second added 1", "first update 0.250000",
                                             "second update 0.250000", "first destroyed", "second destroyed"}));
}

TEST(ComponentTypeRegistryTest, DistinctTypesGetDistinctStableIndices)
{
    // Types local to this test can't have been numbered elsewhere, so the two first requests have
    // to yield neighbouring numbers.
    struct LocalA {};
    struct LocalB {};
    const uint32_t a = ComponentTypeRegistry::GetTypeIndex(typeid(LocalA));
    const uint32_t b = ComponentTypeRegistry::GetTypeIndex(typeid(LocalB));
    // Numbers start at 1, as 0 is the answer for a type that has none yet.
    EXPECT_GE(a, 1u);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(ComponentTypeRegistry::GetTypeIndex(typeid(LocalA)), a);
    // The lookup by template and the one by typeid have to agree, or one type would end up with
    // two numbers.
    EXPECT_EQ(ComponentTypeRegistry::TypeIndexOf<LocalB>(), b);
}

TEST_F(WorldTest, LookupsOfATypeNeverAskedForAreAbsentAndNumberIt)
{
    struct AskedByGet {};
    struct AskedByHas {};
    struct AskedLater {};
    const Entity entity = world.CreateEntity();
    world.AddComponent(entity, TransformComponent{});
    // KnownTypeIndexOf only reports and assigns nothing; if it numbered the type, this check would
    // itself spoil the test.
    ASSERT_EQ(ComponentTypeRegistry::KnownTypeIndexOf<AskedByGet>(), 0u);
    ASSERT_EQ(ComponentTypeRegistry::KnownTypeIndexOf<AskedByHas>(), 0u);

    // The lookup finds nothing, yet it gives the type its number.
    EXPECT_EQ(world.GetComponent<AskedByGet>(entity), nullptr);
    EXPECT_FALSE(world.HasComponent<AskedByHas>(entity));

    const uint32_t byGet = ComponentTypeRegistry::KnownTypeIndexOf<AskedByGet>();
    EXPECT_NE(byGet, 0u);
    EXPECT_EQ(ComponentTypeRegistry::KnownTypeIndexOf<AskedByHas>(), byGet + 1) << "numbered in the order asked";
    // This type gets its number only by this request, so it follows directly after the two above.
    EXPECT_EQ(ComponentTypeRegistry::GetTypeIndex(typeid(AskedLater)), byGet + 2);
    // A component stored earlier must still be found after new types have been numbered.
    EXPECT_NE(world.GetComponent<TransformComponent>(entity), nullptr);
}

// Each N makes a separate type, so a single template supplies as many types to number as needed.
template <int N>
struct NumberedProbe {
};

// The fold over the comma operator asks for each probe type in turn, so a sequence of 300 values
// numbers 300 types.
template <int... N>
void NumberProbes(std::integer_sequence<int, N...>)
{
    (ComponentTypeRegistry::TypeIndexOf<NumberedProbe<N>>(), ...);
}

TEST_F(WorldTest, AStorageNumberedPastTheFirstSlotsIsFoundLikeAnyOther)
{
    // The test needs a type that gets its number after the probes. Numbers belong to the process
    // and not to one world, so a test that ran earlier may have used this type already.
    if (ComponentTypeRegistry::KnownTypeIndexOf<NotesComponent>() != 0) {
        GTEST_SKIP() << "NotesComponent was numbered earlier in this process";
    }
    NumberProbes(std::make_integer_sequence<int, 300>());
    const Entity entity = world.CreateEntity();
    ASSERT_NE(world.AddComponent(entity, NotesComponent{"far"}), nullptr);
    // The probes hold 300 different numbers starting no lower than 1, so a type numbered after
    // them lies above 300.
    EXPECT_GT(ComponentTypeRegistry::KnownTypeIndexOf<NotesComponent>(), 300u);

    ASSERT_NE(world.GetComponent<NotesComponent>(entity), nullptr);
    EXPECT_EQ(world.GetComponent<NotesComponent>(entity)->notes, "far");
    EXPECT_TRUE(world.HasComponent<NotesComponent>(entity));
    EXPECT_EQ(world.GetEntitiesWith<NotesComponent>(), std::vector<Entity>{entity});
    world.RemoveComponent<NotesComponent>(entity);
    EXPECT_EQ(world.GetComponent<NotesComponent>(entity), nullptr);
    // Removing the last component empties the pool but doesn't delete it; only the Clear below
    // does that.
    ASSERT_NE(world.FindPool<NotesComponent>(), nullptr);

    world.Clear();
    EXPECT_EQ(world.FindPool<NotesComponent>(), nullptr);
    // Storage for a type with such a high number has to be created again after Clear, just as it
    // was the first time.
    const Entity again = world.CreateEntity();
    world.AddComponent(again, NotesComponent{"back"});
    EXPECT_EQ(world.GetComponent<NotesComponent>(again)->notes, "back");
}

} // namespace
} // namespace Orvek::ECS
