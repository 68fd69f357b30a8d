// One visual-script flow over a graph of 10,000 nodes: 4,999 execute nodes in a chain, each fed by a pure
// addition of the previous node's output and 1. Floors from the same run: the same additions as a plain C++
// loop over Values, and as one AngelScript function run on an acquired context.

#include <angelscript.h>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "Build/ContentSource.h"
#include "ECS/Components/BehaviourComponents.h"
#include "ECS/World.h"
#include "Scripting/ScriptEngine.h"
#include "VisualScript/NodeBuilder.h"
#include "VisualScript/NodeRegistry.h"
#include "VisualScript/VisualScriptExecutor.h"

namespace {

using namespace Orvek;
using VisualScript::Value;

// Step k yields the sum k, so the right result is 4999. A float holds that exactly, which lets the
// checks below compare without a tolerance.
constexpr uint32_t kSteps = 4999; // with the event node: 10,000 nodes

void RegisterBenchNodes()
{
    using namespace VisualScript;
    NodeRegistry& registry = NodeRegistry::Instance();
    // B's default of 1 is what each step adds, since ChainGraph never links that pin; the first
    // Add also takes A's default of 0. The node is Pure and has no exec pins, so it is evaluated
    // for the Store that needs its sum.
    NodeBuilder("Bench_Add", "Add", "A + B")
        .Flags(FlagBits(NodeFlag::Pure))
        .Inputs({MakeFloatPin("A", In, 0.0f), MakeFloatPin("B", In, 1.0f)})
        .Outputs({MakeFloatPin("Sum", Out, 0.0f)})
        .Evaluate(registry, [](const ExecutionContext&, const std::vector<Value>& inputs) {
            // Alternative 2 of Value is the float; naming it by index leaves nothing to
            // conversions.
            return Value(std::in_place_index<2>, InputOr(inputs, 0, 0.0f) + InputOr(inputs, 1, 0.0f));
        });
    NodeBuilder("Bench_Store", "Store", "Out = In")
        .Inputs({MakeExecInputPin(""), MakeFloatPin("In", In, 0.0f)})
        .Outputs({MakeExecOutputPin(""), MakeFloatPin("Out", Out, 0.0f)})
        .Execute(registry, [](ExecutionContext& context, const std::vector<Value>& inputs, std::vector<Value>& out) {
            // Index 0 is In, not the exec pin listed before it: inputs holds data values only, and
            // so does out, with one entry for Out.
            out = {Value(std::in_place_index<2>, InputOr(inputs, 0, 0.0f))};
            context.nextExecIndex = 0;
        });
}

/// Event node 1, then store k (id 2k) fed by add k (id 2k + 1) of store k-1's output and 1.
ECS::VisualScriptComponent ChainGraph()
{
    ECS::VisualScriptComponent component;
    // Ids start at 1 because 0 stands for "no output yet" in previousOut.
    uint32_t pin = 1;
    uint32_t link = 1;
    auto& graph = component.graph;
    graph.nodes.push_back({1, "Start", 0, 0, 0.3f, 0.3f, 0.6f, {}, {{pin++, "", 0, 0, 1}}, 0, 0});
    component.nodeMeta[1].nodeType = "Event_OnStart";
    component.eventNodes[0] = 1;
    // A pin id, not the node's: the event's exec output took the first value of pin++.
    uint32_t previousExec = 1;
    uint32_t previousOut = 0;
    for (uint32_t k = 1; k <= kSteps; ++k) {
        const uint32_t store = 2 * k;
        const uint32_t add = 2 * k + 1;
        // Declarators are evaluated in order, so a step takes seven ids in sequence: step 1 has
        // execIn 2, in 3, execOut 4, out 5, then a 6, b 7, sum 8, and step 2 starts at 9.
        const uint32_t execIn = pin++, in = pin++, execOut = pin++, out = pin++;
        // In a pin the third field is 0 for exec and 2 for float, and the last is the id of the
        // node that owns it.
        graph.nodes.push_back({store,
                               "Store",
                               0,
                               0,
                               0.3f,
                               0.3f,
                               0.6f,
                               {{execIn, "", 0, 0, store}, {in, "In", 2, 0, store}},
                               {{execOut, "", 0, 0, store}, {out, "Out", 2, 0, store}},
                               0,
                               0});
        const uint32_t a = pin++, b = pin++, sum = pin++;
        graph.nodes.push_back({add,
                               "Add",
                               0,
                               0,
                               0.3f,
                               0.3f,
                               0.6f,
                               {{a, "A", 2, 0, add}, {b, "B", 2, 0, add}},
                               {{sum, "Sum", 2, 0, add}},
                               0,
                               0});
        component.nodeMeta[store].nodeType = "Bench_Store";
        component.nodeMeta[add].nodeType = "Bench_Add";
        // Step 2 adds the links 4 to 9 for the flow, 15 to 10 from Add's sum into Store, and 5 to
        // 13 from the previous Store's output into Add's A.
        graph.links.push_back({link++, previousExec, execIn, 0});
        graph.links.push_back({link++, sum, in, 0});
        // Step 1 has no Store before it, so its A stays unlinked and the sums start from 0.
        if (previousOut != 0) {
            graph.links.push_back({link++, previousOut, a, 0});
        }
        previousExec = execOut;
        previousOut = out;
    }
    return component;
}

void BM_VisualScriptChain(benchmark::State& state)
{
    RegisterBenchNodes();
    ECS::World world;
    const ECS::Entity entity = world.CreateEntity();
    ECS::VisualScriptComponent* component = world.AddComponent(entity, ChainGraph());
    VisualScript::VisualScriptExecutor executor(10000);
    const uint32_t last = 2 * kSteps;
    for (auto _ : state) {
        // A firing walks the whole chain and begins again from A's default, so the last output is
        // the same after one iteration or many.
        executor.FireEvent(&world, entity, component, 0, 0.016f, 0);
    }
    const auto& outputs = component->nodeMeta.at(last).outputValues;
    // Node 9998 is the last Store. It has a single data output, so the first map entry is Out; an
    // empty map means that no value was stored there.
    if (outputs.empty() || std::get<float>(outputs.begin()->second) != static_cast<float>(kSteps)) {
        state.SkipWithError("the chain did not add up");
    }
    state.counters["graph_nodes"] = static_cast<double>(component->graph.nodes.size());
    // Items are additions, not nodes, in this row and both floors, so their items per second
    // compare directly.
    state.SetItemsProcessed(state.iterations() * kSteps);
}

void BM_PlainValueLoopFloor(benchmark::State& state)
{
    // Allocated once, so the loop pays for building Values but not for the vector.
    std::vector<Value> inputs(2);
    for (auto _ : state) {
        Value carried(std::in_place_index<2>, 0.0f);
        for (uint32_t k = 0; k < kSteps; ++k) {
            inputs[0] = carried;
            inputs[1] = Value(std::in_place_index<2>, 1.0f);
            // Makes the compiler assume the inputs are observed; otherwise it could fold the loop
            // into a constant.
            benchmark::DoNotOptimize(inputs.data());
            carried = Value(std::in_place_index<2>, std::get<float>(inputs[0]) + std::get<float>(inputs[1]));
        }
        benchmark::DoNotOptimize(carried);
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}

constexpr const char* kScript = R"(
float Chain(int steps) { float carried = 0; for (int k = 0; k < steps; k++) { carried = carried + 1.0f; } return carried; }
)";

void BM_AngelScriptLoopFloor(benchmark::State& state)
{
    // The process id keeps two runs at the same time out of each other's folder.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("orvek-vs-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "scripts");
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the script is compiled.
    std::ofstream(root / "scripts" / "Chain.as") << kScript;
    Build::ContentSource content = Build::ContentSource::FromFolder(root);
    Scripting::ScriptEngine host;
    host.Initialize();
    host.SetScriptDirectory("scripts");
    host.SetContentReader(&content);
    if (!host.CompileScript("scripts/Chain.as")) {
        state.SkipWithError("the script did not compile");
        return;
    }
    asIScriptModule* module =
        host.GetEngine()->GetModule(Scripting::ScriptEngine::ModuleNameFor("scripts/Chain.as").c_str());
    // The lookup goes by declaration, so this text must follow the signature in kScript.
    asIScriptFunction* chain = module != nullptr ? module->GetFunctionByDecl("float Chain(int)") : nullptr;
    if (chain == nullptr) {
        state.SkipWithError("no function");
        return;
    }
    // A context per call, as the script system takes one: its line counter (the runaway guard) starts at 0.
    float result = 0.0f;
    for (auto _ : state) {
        asIScriptContext* context = host.AcquireContext();
        // Prepare has to come before the argument is set, and the result has to be read before the
        // context is handed back.
        context->Prepare(chain);
        context->SetArgDWord(0, kSteps);
        context->Execute();
        result = context->GetReturnFloat();
        benchmark::DoNotOptimize(result);
        host.ReleaseContext(context);
    }
    if (result != static_cast<float>(kSteps)) {
        state.SkipWithError("the script did not add up");
    }
    host.SetContentReader(nullptr);
    host.Shutdown();
    std::error_code ignored;
    // The error_code overload reports a failure instead of throwing, so a folder that cannot be
    // removed does not end the benchmark.
    std::filesystem::remove_all(root, ignored);
    state.SetItemsProcessed(state.iterations() * kSteps);
}

BENCHMARK(BM_PlainValueLoopFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AngelScriptLoopFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VisualScriptChain)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
