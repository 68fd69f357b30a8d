/*
 * Registers nodes that read and change an entity's TransformComponent. Two helpers hold the shared
 * shape: getters are pure, with an Entity pin and one Vector3 output, while setters have exec
 * pins, an Entity pin and one Vector3 input. RegisterTransformNodes gives each a small lambda that
 * GetFrom or SetOn wraps into the node body. In setters the entity is input 0 and the vector input
 * 1. The component holds its rotation as a quaternion but the pins carry Euler angles, so the
 * rotation nodes convert on the way.
 */
#include <cmath>
#include <string>
#include <utility>

#include "ECS/Components/CoreComponents.h"
#include "Math/Quaternion.h"
#include "Scripting/ScriptMathFunctions.h"
#include "VisualScript/NodeBuilder.h"
#include "VisualScript/NodeRegistry.h"
#include "VisualScript/Nodes/BuiltinNodeFamilies.h"
#include "VisualScript/Nodes/EntityTargets.h"
#include "VisualScript/Nodes/NodeFamilyBasics.h"

namespace Orvek::VisualScript {

namespace {

using ECS::TransformComponent;
using Math::Quaternion;
using Math::Vector3;
using Inputs = std::vector<Value>;

constexpr NodeLook kTransform{NodeCategory::Transform, {0.4f, 0.4f, 0.6f}};
constexpr Vector3 kOne{1.0f, 1.0f, 1.0f};

// Euler angles are radians, x then y then z, the one convention of tweens and scripts.
Vector3 EulerOf(const Quaternion& q) { return Scripting::ScriptMath::ToEuler(q); }

// The body has to deliver a Vector3, the kind of the one output pin. That pin's default is kZero
// for each getter, whatever fallback the body carries.
void RegisterTransformGetter(NodeRegistry& registry, const char* typeId, const char* title, const char* description,
                             const char* output, std::vector<std::string> keywords, EvaluateFunction body)
{
    NodeBuilder(typeId, title, description)
        .Look(kTransform)
        .Flags(FlagBits(NodeFlag::Pure))
        .Inputs({MakeEntityPin("Entity", In)})
        .Outputs({MakeVector3Pin(output, Out, kZero)})
        .Keywords(std::move(keywords))
        .Evaluate(registry, std::move(body));
}

// The body goes to Execute as it comes, with no ThenContinue added here, so it must already be a
// complete ExecuteFunction such as SetOn builds.
void RegisterTransformSetter(NodeRegistry& registry, const char* typeId, const char* title, const char* description,
                             const char* input, std::vector<std::string> keywords, ExecuteFunction body)
{
    NodeBuilder(typeId, title, description)
        .Look(kTransform)
        .Inputs({MakeExecInputPin(""), MakeEntityPin("Entity", In), MakeVector3Pin(input, In, kZero)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords(std::move(keywords))
        .Execute(registry, std::move(body));
}

} // namespace

void RegisterTransformNodes(NodeRegistry& registry)
{
    RegisterTransformGetter(
        registry, "Transform_GetPosition", "Get Position", "Get an entity's world position", "Position",
        {"position", "location", "transform", "xyz"},
        GetFrom<TransformComponent>([](const TransformComponent& t) { return t.position; }, Value(kZero)));
    // A vector input of another kind puts the entity at the origin, since the fallback is kZero.
    RegisterTransformSetter(
        registry, "Transform_SetPosition", "Set Position", "Set an entity's world position", "Position",
        {"position", "location", "move", "teleport", "transform"},
        SetOn<TransformComponent>([](TransformComponent& t, const Inputs& in) { t.position = InputOr(in, 1, kZero); }));
    RegisterTransformGetter(
        registry, "Transform_GetRotation", "Get Rotation", "Get an entity's rotation (Euler angles in degrees)",
        "Rotation", {"rotation", "euler", "angle", "transform"},
        GetFrom<TransformComponent>([](const TransformComponent& t) { return EulerOf(t.rotation); }, Value(kZero)));
    RegisterTransformSetter(registry, "Transform_SetRotation", "Set Rotation",
                            "Set an entity's rotation (Euler angles in degrees)", "Rotation",
                            {"rotation", "euler", "angle", "transform"},
                            SetOn<TransformComponent>([](TransformComponent& t, const Inputs& in) {
                                // Replaces the whole rotation. Several Euler triples describe one
                                // orientation, so Transform_GetRotation may later give other
                                // numbers than the ones set here.
                                t.rotation = Quaternion::FromEuler(InputOr(in, 1, kZero));
                            }));
    // Hands in kOne where position and rotation hand in kZero, because a scale of zero would
    // flatten whatever uses it.
    RegisterTransformGetter(
        registry, "Transform_GetScale", "Get Scale", "Get an entity's scale", "Scale", {"scale", "size", "transform"},
        GetFrom<TransformComponent>([](const TransformComponent& t) { return t.scale; }, Value(kOne)));
    // The pin default is (0, 0, 0), but a value of another kind keeps the entity its natural size.
    RegisterTransformSetter(
        registry, "Transform_SetScale", "Set Scale", "Set an entity's scale", "Scale", {"scale", "size", "transform"},
        SetOn<TransformComponent>([](TransformComponent& t, const Inputs& in) { t.scale = InputOr(in, 1, kOne); }));
    RegisterTransformSetter(registry, "Transform_Translate", "Translate", "Move entity by Delta amount", "Delta",
                            {"translate", "move", "offset", "delta"},
                            SetOn<TransformComponent>([](TransformComponent& t, const Inputs& in) {
                                // Relative to the current position: two runs with (1, 0, 0) move
                                // the entity by 2 in x. The kZero fallback leaves it in place.
                                t.position = t.position + InputOr(in, 1, kZero);
                            }));
    RegisterTransformSetter(registry, "Transform_Rotate", "Rotate", "Add Euler angles to entity's rotation", "Euler",
                            {"rotate", "turn", "spin", "euler"},
                            SetOn<TransformComponent>([](TransformComponent& t, const Inputs& in) {
                                // Adds angle by angle and rebuilds the quaternion, rather than
                                // multiplying two quaternions. Angles of (0, 0.5, 0) with a delta
                                // of (0, 0.25, 0) become (0, 0.75, 0).
                                t.rotation = Quaternion::FromEuler(EulerOf(t.rotation) + InputOr(in, 1, kZero));
                            }));
    // Turns about Y alone: the target's height and the entity's own tilt and roll play no part.
    RegisterTransformSetter(registry, "Transform_LookAt", "Look At", "Rotate entity to face target position", "Target",
                            {"look", "face", "aim", "direction"},
                            SetOn<TransformComponent>([](TransformComponent& t, const Inputs& in) {
                                const Vector3 target = InputOr(in, 1, kZero);
                                // All three angles are read first so that x and z can go back
                                // unchanged with the new y.
                                Vector3 euler = EulerOf(t.rotation);
                                // The X offset is the first argument, so angle 0 stands for +Z:
                                // from the origin, a target at (1, 0, 0) gives about 1.571 and one
                                // at (0, 0, 1) gives 0. The two-argument form keeps the quadrant
                                // and accepts a zero Z offset; a target straight above or below
                                // gives 0. The result is in radians and goes to FromEuler
                                // unconverted.
                                euler.y = std::atan2(target.x - t.position.x, target.z - t.position.z);
                                t.rotation = Quaternion::FromEuler(euler);
                            }));
}

} // namespace Orvek::VisualScript
