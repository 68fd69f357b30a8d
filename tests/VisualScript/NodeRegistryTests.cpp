/*
 * Tests the node registry from the single definition up to the full built-in set. The first tests
 * cover the defaults of a definition, the pin factories, and replacement and lookup in a registry.
 * The later ones fill a registry of their own with RegisterBuiltinNodes(), compare its order with
 * the catalogue, then check the shape of each type and call its body with no inputs. Apart from
 * the lookup of Flow_Branch in the process-wide instance, each test uses local objects, so the
 * tests can run in any order.
 */
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "VisualScript/NodeRegistry.h"
#include "VisualScript/Nodes/BuiltinNodeFamilies.h"

namespace {

using namespace Orvek::VisualScript;

TEST(NodeDefinitionTest, DefaultsAndPinFactories)
{
    const NodeDefinition definition;
    EXPECT_EQ(definition.category, NodeCategory::Script);
    EXPECT_EQ(definition.headerColor, (Orvek::Math::Vector3{0.3f, 0.3f, 0.6f}));
    EXPECT_EQ(definition.flags, 0);
    EXPECT_TRUE(definition.inputs.empty() && definition.outputs.empty() && definition.keywords.empty());
    // A new definition has neither body. A built-in must set exactly one of them, which the last
    // test enforces.
    EXPECT_FALSE(definition.execute || definition.evaluate);

    // The index is the position of the held alternative in the Value variant, so reordering the
    // alternatives breaks these checks even when the pins still work.
    EXPECT_EQ(MakeEntityPin("e", PinDirection::Input).defaultValue.index(), 7u);
    EXPECT_EQ(MakeAnyPin("a", PinDirection::Input).defaultValue, Value(false));
    const PinDefinition count = MakeIntPin("n", PinDirection::Output, 4);
    EXPECT_EQ(count.type, PinType::Int);
    EXPECT_EQ(count.defaultValue.index(), 1u);
    EXPECT_EQ(count.direction, PinDirection::Output);
    // 33 is 32 + 1: the two flags are separate bits, and joining them gives a number that compares
    // directly with an int.
    EXPECT_EQ(NodeFlag::Pure | NodeFlag::Operator, 33);
}

TEST(NodeRegistryTest, RegisterReplacesInPlaceAndLookupIsExact)
{
    NodeRegistry registry;
    NodeDefinition first;
    first.typeId = "Test_Node";
    first.title = "One";
    registry.RegisterNode(first);
    // The pointer is taken before the second registration on purpose. It must stay valid and show
    // the new title afterwards, so a replacement has to write into the existing entry instead of
    // erasing it and adding another.
    const NodeDefinition* found = registry.FindNode("Test_Node");
    first.title = "Two";
    registry.RegisterNode(first);
    EXPECT_EQ(registry.Count(), 1u);
    EXPECT_EQ(registry.FindNode("Test_Node"), found);
    EXPECT_EQ(found->title, "Two");
    // Lookup is case-sensitive, and an unknown or empty id gives null instead of a near match.
    EXPECT_EQ(registry.FindNode("test_node"), nullptr);
    EXPECT_EQ(registry.FindNode(""), nullptr);
}

TEST(NodeRegistryTest, ProcessRegistryHoldsTheBuiltIns)
{
    const NodeDefinition* branch = NodeRegistry::Instance().FindNode("Flow_Branch");
    ASSERT_NE(branch, nullptr);
    EXPECT_EQ(branch->title, "Branch");
    EXPECT_EQ(NodeRegistry::Instance().FindNode("flow_branch"), nullptr);
}

// The registry lists the built-ins as the catalogue numbers them, each family's types at its places (checked
// where one family gives way to another), and every type a family registers is in the catalogue.
TEST(NodeRegistryTest, BuiltInsAreListedInCatalogueOrder)
{
    // A local registry holds just what RegisterBuiltinNodes() adds, so the exact count below does
    // not depend on what was put into the process-wide one.
    NodeRegistry registry;
    registry.RegisterBuiltinNodes();
    std::vector<std::string> listed;
    for (const NodeDefinition* node : registry.All()) {
        listed.push_back(node->typeId);
    }
    // Stops the test on a wrong count, because the table below indexes up to listed[260].
    ASSERT_EQ(listed.size(), 261u);
    // Numbers start at 1, as in the catalogue: {3, "Flow_Branch"} is checked against listed[2].
    // Adding a type in the middle shifts the number of each later place as well as the total.
    const std::pair<std::size_t, const char*> places[] = {{1, "Event_OnStart"},
                                                          {3, "Flow_Branch"},
                                                          {6, "Var_Get"},
                                                          {9, "Math_Add"},
                                                          {30, "Transform_GetPosition"},
                                                          {32, "Debug_Print"},
                                                          {33, "Logic_Greater"},
                                                          {44, "Vector_Make3"},
                                                          {52, "Flow_ForLoop"},
                                                          {57, "Transform_GetRotation"},
                                                          {64, "Entity_Find"},
                                                          {69, "Physics_AddForce"},
                                                          {77, "Event_OnCollisionEnter"},
                                                          {81, "Audio_Play"},
                                                          {87, "Animator_Play"},
                                                          {95, "Math_Negate"},
                                                          {97, "Debug_PrintWarning"},
                                                          {99, "Function_Entry"},
                                                          {152, "Event_OnCollision"},
                                                          {179, "Noise_Perlin2D"},
                                                          {241, "Entity_SetVisible"},
                                                          {248, "Physics_SetKinematic"},
                                                          {250, "Elemental_SpawnFire"},
                                                          {261, "Elemental_GetSurfaceState"}};
    for (const auto& [number, id] : places) {
        EXPECT_EQ(listed[number - 1], id) << "number " << number;
    }
    const std::span<const std::string_view> catalogue = BuiltinNodeCatalogue();
    // Equal sizes are required before the loop, which uses one index for both lists. A type
    // registered but not catalogued, or the reverse, already shows up here unless the two cancel
    // out.
    ASSERT_EQ(catalogue.size(), listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i], catalogue[i]) << "number " << i + 1 << ": a type of a family missing in the catalogue?";
    }
}

// Every built-in type, whatever its family: the shape rules the executor and the node browser rely on, and a
// call of its body with no inputs and no World (the null paths) that must neither throw nor write more outputs
// than the type has data output pins.
TEST(BuiltinNodesTest, EveryRegisteredTypeKeepsTheCatalogueRules)
{
    NodeRegistry registry;
    registry.RegisterBuiltinNodes();
    // The parts add up to the total: 25 + 98 + 6 + 123 + 9 = 261.
    EXPECT_EQ(registry.Count(), 261u); // the runtime's 25, the 98 of the math to render-component families, the
                                       // 6 noise nodes, the 123 that reach engine services and the 9 procedural
    std::set<std::string> titles;
    for (const NodeDefinition* node : registry.All()) {
        // Adds the type id to each failure reported in this pass of the loop; without it a failed
        // check would not say which node it concerns.
        SCOPED_TRACE(node->typeId);
        const std::size_t underscore = node->typeId.find('_');
        // Without an underscore, npos + 1 would wrap to 0 and the capital-letter check would look
        // at the first character, so the test stops here.
        ASSERT_NE(underscore, std::string::npos);
        EXPECT_GT(underscore, 0u);
        // The cast is needed because std::isupper is undefined for negative char values. For an id
        // that ends in the underscore the index reads the terminating null, which is not a
        // capital, so the check fails as it should.
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(node->typeId[underscore + 1])));
        // The set lives across the whole loop and insert() reports false for a value already
        // present, so titles must be unique over all families, not just within one.
        EXPECT_TRUE(titles.insert(node->title).second) << "title used twice";
        EXPECT_FALSE(node->description.empty());
        EXPECT_FALSE(node->keywords.empty());
        // Comparing the two as bools acts as an exclusive or: a node with both bodies fails, and
        // so does a node with none.
        EXPECT_NE(static_cast<bool>(node->execute), static_cast<bool>(node->evaluate)) << "exactly one body";
        EXPECT_EQ(node->IsPure(), static_cast<bool>(node->evaluate));
        // Holds in one direction only: an operator must be pure, but a pure node need not be an
        // operator.
        if ((node->flags & FlagBits(NodeFlag::Operator)) != 0) {
            EXPECT_TRUE(node->IsPure());
        }
        std::size_t dataOutputs = 0;
        for (const PinDefinition& pin : node->outputs) {
            EXPECT_EQ(pin.direction, PinDirection::Output);
            // Exec pins carry control and no value, so they are left out: two Exec outputs and one
            // Float output count as 1.
            dataOutputs += pin.type != PinType::Exec ? 1 : 0;
        }
        for (const PinDefinition& pin : node->inputs) {
            EXPECT_EQ(pin.direction, PinDirection::Input);
            // A pure node is evaluated for its value and not stepped into, so an Exec input on it
            // is rejected.
            if (node->IsPure()) {
                EXPECT_NE(pin.type, PinType::Exec);
            }
        }
        // Made anew for each type, so nothing one body leaves in the context can reach the next.
        ExecutionContext context;
        if (node->execute) {
            std::vector<Value> outputs;
            // A marker below the lowest accepted value. A body that forgets to choose an exit
            // leaves -2 and fails the check for at least -1, while -1 itself is a permitted
            // result.
            context.nextExecIndex = -2;
            EXPECT_NO_THROW(node->execute(context, {}, outputs));
            // An upper bound only: on the null paths a body may write fewer values than it has
            // data pins, or none.
            EXPECT_LE(outputs.size(), dataOutputs);
            EXPECT_GE(context.nextExecIndex, -1);
        } else {
            // The value is dropped on purpose; with no inputs the only demand on a pure body is
            // that it returns without throwing.
            EXPECT_NO_THROW((void)node->evaluate(context, {}));
        }
    }
}

} // namespace
