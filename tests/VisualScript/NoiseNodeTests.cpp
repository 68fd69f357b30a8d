/*
 * Checks the 2D and 3D noise nodes in two ways: how they are registered and what they compute. The
 * first test walks a table of contracts beside the registry's own list of "Noise_" ids, so names,
 * pins, defaults and order are compared node by node. The second runs nodes through EvaluateNode
 * with literal pin values and compares the float that comes back. Expected values are either fixed
 * numbers, which pin the noise kernels themselves, or direct calls to the kernel, which pin just
 * how the node hands its inputs over.
 */
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GraphBuilder.h"
#include "Math/Noise.h"
#include "NodeValues.h"
#include "VisualScript/NodeRegistry.h"

namespace {

using namespace Orvek;
using Testing::EvaluateNode;
using VisualScript::NodeCategory;
using VisualScript::NodeDefinition;
using VisualScript::PinType;
using VisualScript::Value;

using Testing::Float;
using Testing::Int;

// One row of the registration table. Defaults are not stored here, since the test derives them
// from a pin's name and type.
struct NoiseContract {
    const char* typeId;
    const char* title;
    // In pin order. The test compares by position, so swapping two pins fails even when the set of
    // pins is the same.
    std::vector<std::pair<const char*, PinType>> inputs;
    std::vector<std::string> keywords;
};

// What stored graphs and the node browser rely on.
TEST(NoiseNodeTest, SixPureNodesWithTheirPinsDefaultsAndKeywords)
{
    // Rows stand in the order of registration, because row i is compared with the i-th registered
    // id. A new noise node needs its row at the matching place.
    const std::vector<NoiseContract> contracts = {
        {"Noise_Perlin2D",
         "Perlin Noise 2D",
         {{"X", PinType::Float}, {"Y", PinType::Float}, {"Seed", PinType::Int}},
         {"noise", "perlin", "procedural", "random", "2d"}},
        {"Noise_Simplex2D",
         "Simplex Noise 2D",
         {{"X", PinType::Float}, {"Y", PinType::Float}, {"Seed", PinType::Int}},
         {"noise", "simplex", "procedural", "random", "2d"}},
        {"Noise_Worley2D",
         "Worley Noise 2D",
         {{"X", PinType::Float}, {"Y", PinType::Float}, {"Seed", PinType::Int}},
         {"noise", "worley", "cellular", "voronoi", "2d"}},
        {"Noise_FBM2D",
         "FBM Noise 2D",
         {{"X", PinType::Float},
          {"Y", PinType::Float},
          {"Octaves", PinType::Int},
          {"Frequency", PinType::Float},
          {"Seed", PinType::Int}},
         {"noise", "fbm", "fractal", "terrain", "procedural"}},
        {"Noise_Perlin3D",
         "Perlin Noise 3D",
         {{"X", PinType::Float}, {"Y", PinType::Float}, {"Z", PinType::Float}, {"Seed", PinType::Int}},
         {"noise", "perlin", "procedural", "random", "3d"}},
        {"Noise_Simplex3D",
         "Simplex Noise 3D",
         {{"X", PinType::Float}, {"Y", PinType::Float}, {"Z", PinType::Float}, {"Seed", PinType::Int}},
         {"noise", "simplex", "procedural", "random", "3d"}},
    };
    const VisualScript::NodeRegistry& registry = VisualScript::NodeRegistry::Instance();
    const std::vector<std::string> order = Testing::RegisteredTypeIds("Noise_");
    // Must stop the test on a mismatch, because order[i] below is indexed by the contract count.
    ASSERT_EQ(order.size(), contracts.size());
    for (std::size_t i = 0; i < contracts.size(); ++i) {
        const NoiseContract& contract = contracts[i];
        SCOPED_TRACE(contract.typeId);
        EXPECT_EQ(order[i], contract.typeId) << "registration order";
        const NodeDefinition* node = registry.FindNode(contract.typeId);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->title, contract.title);
        // These nodes pair flags 1 with an evaluate function and have no Exec pin, while the
        // Procedural nodes pair flags 0 with execute.
        EXPECT_EQ(node->flags, 1);
        EXPECT_TRUE(static_cast<bool>(node->evaluate));
        EXPECT_EQ(node->category, NodeCategory::Noise);
        EXPECT_EQ(node->headerColor, (Math::Vector3{0.5f, 0.8f, 0.4f}));
        EXPECT_EQ(node->keywords, contract.keywords);
        // The loop indexes both lists with k, so a differing length has to end the test here. The
        // data pins start at index 0.
        ASSERT_EQ(node->inputs.size(), contract.inputs.size());
        for (std::size_t k = 0; k < contract.inputs.size(); ++k) {
            const VisualScript::PinDefinition& pin = node->inputs[k];
            EXPECT_EQ(pin.name, contract.inputs[k].first);
            EXPECT_EQ(pin.type, contract.inputs[k].second);
            const std::string name = pin.name;
            // The names are tested before the type because Octaves is itself an Int pin and would
            // otherwise be expected to be 0. For Noise_FBM2D this gives X 0.0, Y 0.0, Octaves 6,
            // Frequency 1.0 and Seed 0.
            const Value expected = name == "Octaves"          ? Int(6)
                                   : name == "Frequency"      ? Float(1.0f)
                                   : pin.type == PinType::Int ? Int(0)
                                                              : Float(0.0f);
            EXPECT_EQ(pin.defaultValue, expected) << name;
        }
        ASSERT_EQ(node->outputs.size(), 1u);
        EXPECT_EQ(node->outputs[0].name, "Value");
        EXPECT_EQ(node->outputs[0].type, PinType::Float);
    }
}

// Each input is read on its own: the pin's own alternative, else its default; nothing is converted and a short
// list reads the missing pins as their defaults.
TEST(NoiseNodeTest, InputsOfTheirOwnAlternativeReachTheKernelOthersReadAsDefaults)
{
    // The inputs follow the node's pin order and may be shorter than its pin list.
    struct Case {
        const char* name;
        const char* typeId;
        std::vector<Value> inputs;
        float expected;
    };
    // Some rows work in pairs: FBM with X and Y alone and FBM with a Float on Octaves expect the
    // same 0.253968269, so both must have run with 6 octaves. Where FBM2D is called directly, 2.0f
    // and 0.5f belong to no pin and the node has to supply them. Int(-1) as a seed becomes
    // 0xFFFFFFFF, and an octave count of 2147483647 has to give the same value as kMaxOctaves.
    const Case cases[] = {
        {"Perlin2D reference", "Noise_Perlin2D", {Float(0.5f), Float(0.25f), Int(0)}, 0.25f},
        {"Perlin2D seed 42", "Noise_Perlin2D", {Float(1.3f), Float(-2.7f), Int(42)}, -0.0818909109f},
        {"nothing linked", "Noise_Perlin2D", {}, 0.0f},
        {"an Int on X reads 0", "Noise_Perlin2D", {Int(3), Float(0.25f), Int(0)}, Noise::Perlin2D(0.0f, 0.25f, 0)},
        {"a Float on Seed reads 0",
         "Noise_Simplex2D",
         {Float(1.3f), Float(-2.7f), Float(42.0f)},
         Noise::Simplex2D(1.3f, -2.7f, 0)},
        {"Simplex2D seed 42", "Noise_Simplex2D", {Float(1.3f), Float(-2.7f), Int(42)}, -0.00356300315f},
        {"Worley2D", "Noise_Worley2D", {Float(1.3f), Float(-2.7f), Int(42)}, 0.673545718f},
        {"negative seed is its bits",
         "Noise_Worley2D",
         {Float(1.3f), Float(-2.7f), Int(-1)},
         Noise::Worley2D(1.3f, -2.7f, 0xFFFFFFFFu)},
        {"FBM with only X and Y", "Noise_FBM2D", {Float(0.5f), Float(0.25f)}, 0.253968269f},
        {"FBM seed 42", "Noise_FBM2D", {Float(1.3f), Float(-2.7f), Int(6), Float(1.0f), Int(42)}, -0.298152566f},
        {"a Float on Octaves reads 6", "Noise_FBM2D", {Float(0.5f), Float(0.25f), Float(2.0f)}, 0.253968269f},
        {"FBM octaves and frequency",
         "Noise_FBM2D",
         {Float(0.5f), Float(0.25f), Int(2), Float(3.0f), Int(5)},
         Noise::FBM2D(0.5f, 0.25f, 2, 2.0f, 0.5f, 3.0f, 5)},
        {"FBM two billion octaves",
         "Noise_FBM2D",
         {Float(0.5f), Float(0.25f), Int(2147483647)},
         Noise::FBM2D(0.5f, 0.25f, Noise::kMaxOctaves, 2.0f, 0.5f, 1.0f, 0)},
        {"FBM no octaves", "Noise_FBM2D", {Float(0.5f), Float(0.25f), Int(0)}, 0.0f},
        {"Perlin3D", "Noise_Perlin3D", {Float(0.5f), Float(0.5f), Float(0.5f)}, 0.25f},
        {"Perlin3D short list", "Noise_Perlin3D", {Float(0.5f), Float(0.5f)}, Noise::Perlin3D(0.5f, 0.5f, 0.0f, 0)},
        {"Simplex3D", "Noise_Simplex3D", {Float(0.5f), Float(0.25f), Float(-1.75f), Int(0)}, 0.5086236f},
        {"Simplex3D Int on Z",
         "Noise_Simplex3D",
         {Float(1.3f), Float(-2.7f), Int(1), Int(42)},
         Noise::Simplex3D(1.3f, -2.7f, 0.0f, 42)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Value result = EvaluateNode(c.typeId, c.inputs);
        // Ends the test before std::get, which would throw on another alternative.
        ASSERT_EQ(result.index(), 2u) << "a Float";
        // Compared exactly, without a tolerance, so a kernel change that moves even the last bit
        // of a result shows up.
        EXPECT_EQ(std::get<float>(result), c.expected);
    }
}

} // namespace
