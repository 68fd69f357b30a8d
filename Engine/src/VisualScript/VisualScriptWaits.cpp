/*
 * Lets a flow pause at a latent node and go on in a later frame. WaitRole sorts the node type,
 * StartWait builds the record to store, and UpdateLatentWaits polls the component's stored records
 * through WaitFinished. It marks the finished ones first and runs their flows afterwards, because
 * a resumed flow can change the very table being polled.
 */
#include "VisualScript/VisualScriptWaits.h"

#include <variant>

#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/AudioComponents.h"
#include "ECS/World.h"
#include "VisualScript/VisualScriptExecutorParts.h"

namespace Orvek::VisualScript {

using ECS::VisualScriptComponent;
using ECS::VisualScriptLatentWait;

// UpdateLatentWaits derives the role again from the node's type at each poll, so a type string
// dropped here would turn stored waits into Body, which WaitFinished never ends.
NodeRole WaitRole(const std::string& typeId)
{
    if (typeId == "Flow_Delay") {
        return NodeRole::Delay;
    }
    if (typeId == "Audio_WaitComplete") {
        return NodeRole::AudioWait;
    }
    if (typeId == "Animator_WaitComplete") {
        return NodeRole::AnimatorWait;
    }
    return NodeRole::Body;
}

float DelaySeconds(const std::vector<Value>& inputs)
{
    if (inputs.empty()) {
        return 1.0f;
    }
    if (const float* seconds = std::get_if<float>(&inputs[0])) {
        return *seconds;
    }
    // An Int 3 gives 3.0; a first input of some other type ends at the same one second as no
    // input.
    if (const int32_t* seconds = std::get_if<int32_t>(&inputs[0])) {
        return static_cast<float>(*seconds);
    }
    return 1.0f;
}

VisualScriptLatentWait StartWait(NodeRole role, const std::vector<Value>& inputs, ECS::Entity self,
                                 const std::vector<uint32_t>& exits)
{
    VisualScriptLatentWait wait;
    if (role == NodeRole::Delay) {
        wait.remaining = DelaySeconds(inputs);
    } else {
        const uint64_t* target = inputs.empty() ? nullptr : std::get_if<uint64_t>(&inputs[0]);
        // An Id of 0 or a value that is not an Id falls back to self, so the record names the
        // entity to poll.
        wait.entity = target != nullptr && *target != 0 ? *target : self;
    }
    wait.resumePin = exits.empty() ? 0 : exits.front();
    return wait;
}

bool WaitFinished(ECS::World& world, ECS::Entity self, NodeRole role, VisualScriptLatentWait& wait, float dt)
{
    const ECS::Entity polled = wait.entity != ECS::kNullEntity ? wait.entity : self;
    switch (role) {
    // With 0.05 s left and a dt of 0.02, the third poll ends the wait; a delay of 0 s already ends
    // at its first.
    case NodeRole::Delay: wait.remaining -= dt; return wait.remaining <= 0.0f;
    case NodeRole::AudioWait: {
        const auto* source = world.GetComponent<ECS::AudioSourceComponent>(polled);
        // A missing component counts as finished, so the flow does not hang on an entity without a
        // sound source.
        return source == nullptr || !source->isPlaying;
    }
    case NodeRole::AnimatorWait: {
        const auto* animator = world.GetComponent<ECS::AnimatorComponent>(polled);
        return animator == nullptr || !animator->player.isPlaying;
    }
    default: return false;
    }
}

void VisualScriptExecutor::UpdateLatentWaits(ECS::World* world, ECS::Entity entity, VisualScriptComponent* component,
                                             float deltaTime)
{
    if (world == nullptr || component == nullptr) {
        return;
    }
    // Holds node ids rather than iterators, since the flows run below may add or erase waits.
    std::vector<uint32_t> finished;
    for (auto& [nodeId, wait] : component->latentWaits) {
        if (!wait.waiting) {
            continue;
        }
        const auto meta = component->nodeMeta.find(nodeId);
        if (meta == component->nodeMeta.end()) {
            continue;
        }
        if (WaitFinished(*world, entity, WaitRole(meta->second.nodeType), wait, deltaTime)) {
            wait.waiting = false;
            finished.push_back(nodeId);
        }
    }
    for (const uint32_t nodeId : finished) {
        // A flow resumed before this one may have replaced or removed the component.
        component = world->IsValid(entity) ? world->GetComponent<VisualScriptComponent>(entity) : nullptr;
        if (component == nullptr) {
            return;
        }
        const auto wait = component->latentWaits.find(nodeId);
        // An earlier flow in this loop may have erased this wait or started it anew; a restarted
        // one must run its full course.
        if (wait == component->latentWaits.end() || wait->second.waiting) {
            continue;
        }
        const uint32_t next = GetNextNode(*component, wait->second.resumePin);
        if (next != 0) {
            RunScope run(*this, true);
            ExecutionContext context = MakeContext(world, entity, component, deltaTime, ECS::kNullEntity);
            ExecuteFlow(context, next);
            component = world->IsValid(entity) ? world->GetComponent<VisualScriptComponent>(entity) : nullptr;
            if (component == nullptr) {
                return;
            }
        }
        // A wait the resumed flow stored again for the same node stays.
        if (const auto after = component->latentWaits.find(nodeId);
            after != component->latentWaits.end() && !after->second.waiting) {
            component->latentWaits.erase(after);
        }
    }
}

} // namespace Orvek::VisualScript
