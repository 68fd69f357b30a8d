#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ECS/Components/BehaviourComponents.h"
#include "Logging/Logger.h"
#include "VisualScript/GraphIndex.h"
#include "VisualScript/VisualScriptExecutor.h"

// The executor's pieces shared by its flow, pure-evaluation and wait sources; included by those alone.
namespace Orvek::VisualScript {

struct VisualScriptExecutor::RunState {
    uint32_t nodesEntered = 0;
    bool ended = false; ///< the component or its entity went away: every flow of the run stops
};

// The scope hands the executor the address of its own state and takes it back in its destructor; the
// optimiser's dangling-pointer check sees only the first half.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
/// Gives a run its state, or joins the run in progress; restores the outer run's on leaving.
class VisualScriptExecutor::RunScope {
public:
    RunScope(VisualScriptExecutor& executor, bool fresh) : m_Executor(executor), m_Outer(executor.m_Run)
    {
        m_OuterDepth = executor.m_Depth;
        if (fresh || executor.m_Run == nullptr) {
            executor.m_Run = &m_State;
            if (fresh) {
                executor.m_Depth = 0;
            }
        }
    }
    ~RunScope()
    {
        if (m_Executor.m_Run == &m_State) {
            m_Executor.m_Run = m_Outer;
            m_Executor.m_Depth = m_OuterDepth;
        }
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    VisualScriptExecutor& m_Executor;
    RunState* m_Outer;
    uint32_t m_OuterDepth = 0;
    RunState m_State;
};
#pragma GCC diagnostic pop

/// Keeps the program a flow walks alive while its bodies run, whatever they do to the component's graph;
/// the inputs gathered from that program take no hold of their own.
class VisualScriptExecutor::HeldProgram {
public:
    explicit HeldProgram(VisualScriptExecutor& executor) : m_Executor(executor), m_Outer(executor.m_Held) {}
    ~HeldProgram() { m_Executor.m_Held = m_Outer; }
    HeldProgram(const HeldProgram&) = delete;
    HeldProgram& operator=(const HeldProgram&) = delete;

    /// Holds the component's current program (one count for as long as the flow keeps to it).
    void Keep(const ECS::VisualScriptComponent& component)
    {
        if (m_Program != component.graphIndex) {
            m_Program = component.graphIndex;
        }
        m_Executor.m_Held = m_Program.get();
    }

private:
    VisualScriptExecutor& m_Executor;
    const GraphIndex* m_Outer;
    std::shared_ptr<GraphIndex> m_Program;
};

namespace ExecutorParts {

inline void WarnFailed(uint32_t nodeId, const std::string& typeId, const char* reason)
{
    ORVEK_LOG_WARN(SCRIPT, "VisualScript: Node %u (%s) failed: %s", nodeId, typeId.c_str(), reason);
}

inline ECS::VisualScriptNodeMeta* MetaOf(ECS::VisualScriptComponent& component, uint32_t nodeId)
{
    const auto found = component.nodeMeta.find(nodeId);
    return found == component.nodeMeta.end() ? nullptr : &found->second;
}

/// A property of the node's metadata, or null.
inline const std::string* Property(ECS::VisualScriptComponent& component, uint32_t nodeId, const char* name)
{
    const ECS::VisualScriptNodeMeta* meta = MetaOf(component, nodeId);
    if (meta == nullptr) {
        return nullptr;
    }
    const auto found = meta->properties.find(name);
    return found == meta->properties.end() ? nullptr : &found->second;
}

} // namespace ExecutorParts

} // namespace Orvek::VisualScript
