/*
 * Adds test-only nodes to the shared node registry, for graphs that need to be observed or
 * disturbed while they run. Some record or count what happens, others throw or change the World,
 * the component or the node list under the running flow. Results go into two process-wide stores
 * that are not reset here, so a test has to clear them or note their value before it starts.
 * RegisterTestNodes must run before a graph uses these types.
 */
#include "TestNodes.h"

#include <stdexcept>

#include "ECS/Components/BehaviourComponents.h"
#include "ECS/World.h"
#include "VisualScript/NodeBuilder.h"
#include "VisualScript/NodeRegistry.h"

namespace Orvek::Testing {

using namespace VisualScript;

// Returned by mutable reference so that a test can empty it; the values stand in the order in
// which the recording nodes ran.
std::vector<Value>& RecordedValues()
{
    static std::vector<Value> sValues;
    return sValues;
}

// Shared by all Test_Int nodes and raised once per evaluation, so reading two pins adds 2 if each
// read evaluates the node and 1 if the result is reused.
int& PureEvaluations()
{
    static int sCount = 0;
    return sCount;
}

namespace {

// Puts an exec input ahead of the given pins. The body has to set nextExecIndex to 0 itself if the
// flow is to continue.
void Flow(NodeRegistry& registry, const char* typeId, std::vector<PinDefinition> inputs, ExecuteFunction body)
{
    inputs.insert(inputs.begin(), MakeExecInputPin(""));
    NodeBuilder(typeId, typeId, "test node")
        .Inputs(std::move(inputs))
        .Outputs({MakeExecOutputPin("")})
        .Execute(registry, std::move(body));
}

} // namespace

void RegisterTestNodes()
{
    // The initializer of a function-local static runs once, so later calls register nothing a
    // second time.
    static const bool sRegistered = [] {
        NodeRegistry& registry = NodeRegistry::Instance();
        Flow(registry, "Test_Record", {MakeAnyPin("Value", In)},
             [](ExecutionContext& context, const std::vector<Value>& inputs, std::vector<Value>&) {
                 // Exec pins carry no value, so inputs[0] is the "Value" pin; with no inputs at
                 // all, false is recorded.
                 RecordedValues().push_back(inputs.empty() ? Value(false) : inputs[0]);
                 context.nextExecIndex = 0;
             });
        Flow(registry, "Test_Throw", {}, [](ExecutionContext&, const std::vector<Value>&, std::vector<Value>&) {
            throw std::runtime_error("boom");
        });
        Flow(registry, "Test_ClearWorld", {},
             [](ExecutionContext& context, const std::vector<Value>&, std::vector<Value>&) {
                 // Removes the running entity and its component too. Only the context is touched
                 // afterwards.
                 context.world->Clear();
                 context.nextExecIndex = 0;
             });
        Flow(registry, "Test_AddScripts", {},
             [](ExecutionContext& context, const std::vector<Value>&, std::vector<Value>&) {
                 // Adds components of the type that is being executed, so their storage may grow
                 // and move while the flow is still inside one of them.
                 for (int i = 0; i < 64; ++i) {
                     context.world->AddComponent(context.world->CreateEntity(), ECS::VisualScriptComponent{});
                 }
                 context.nextExecIndex = 0;
             });
        Flow(registry, "Test_ReverseNodes", {},
             [](ExecutionContext& context, const std::vector<Value>&, std::vector<Value>&) {
                 auto& nodes = context.component->graph.nodes;
                 // The reversed copy is complete before it is assigned. Nodes keep their contents
                 // but change position, so a position or reference held from before now means
                 // another node.
                 nodes = std::vector<VisualScript::GraphNode>(nodes.rbegin(), nodes.rend());
                 context.nextExecIndex = 0;
             });
        Flow(registry, "Test_RemoveSelf", {},
             [](ExecutionContext& context, const std::vector<Value>&, std::vector<Value>&) {
                 // The context's component pointer must not be used after this line.
                 context.world->RemoveComponent<ECS::VisualScriptComponent>(context.self);
                 context.nextExecIndex = 0;
             });
        NodeBuilder("Test_Store", "Test_Store", "test node")
            .Inputs({MakeExecInputPin(""), MakeAnyPin("In", In)})
            .Outputs({MakeExecOutputPin(""), MakeAnyPin("Out", Out)})
            .Execute(registry,
                     [](ExecutionContext& context, const std::vector<Value>& inputs, std::vector<Value>& out) {
                         // Holds just the value for "Out"; the exec output has no entry.
                         out = {inputs.empty() ? Value(false) : inputs[0]};
                         context.nextExecIndex = 0;
                     });
        NodeBuilder("Test_Int", "Test_Int", "test node")
            .Flags(FlagBits(NodeFlag::Pure))
            .Outputs({MakeIntPin("A", Out, 0), MakeIntPin("B", Out, 0)})
            .Evaluate(registry, [](const ExecutionContext&, const std::vector<Value>&) {
                ++PureEvaluations();
                // Index 1 selects the Int alternative explicitly. One value is returned although
                // two output pins are declared.
                return Value(std::in_place_index<1>, 7);
            });
        NodeBuilder("Test_Echo", "Test_Echo", "test node")
            .Flags(FlagBits(NodeFlag::Pure))
            .Inputs({MakeAnyPin("In", In)})
            .Outputs({MakeAnyPin("Out", Out)})
            .Evaluate(registry, [](const ExecutionContext&, const std::vector<Value>& inputs) {
                return inputs.empty() ? Value(false) : inputs[0];
            });
        return true;
    }();
    (void)sRegistered;
}

} // namespace Orvek::Testing
