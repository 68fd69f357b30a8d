/*
 * Registers the physics nodes: changes to and reads from rigidbody components, and ray and overlap
 * queries on the 3D and 2D back-ends. Body nodes are built by BodySetter and BodyGetter and work
 * on the component record through SetOn and GetFrom. Query nodes take the back-end from the
 * context's services and treat a null one as finding nothing. The executed queries write their
 * outputs as a whole list in the order of the data pins, while nextExecIndex counts the execution
 * pins separately. Defaults appear both on the pins and in the bodies, so the two should be
 * changed together.
 */
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "ECS/Components/PhysicsComponents.h"
#include "Physics/IPhysicsBackend.h"
#include "Physics/IPhysicsBackend2D.h"
#include "Scripting/ScriptServices.h"
#include "VisualScript/NodeBuilder.h"
#include "VisualScript/NodeRegistry.h"
#include "VisualScript/Nodes/BuiltinNodeFamilies.h"
#include "VisualScript/Nodes/EntityTargets.h"
#include "VisualScript/Nodes/NodeFamilyBasics.h"

namespace Orvek::VisualScript {

namespace {

using ECS::RigidbodyComponent;
using Math::Vector2;
using Math::Vector3;
using Inputs = std::vector<Value>;
using Outputs = std::vector<Value>;

constexpr NodeLook kRigidbody{NodeCategory::Physics, {0.3f, 0.5f, 0.5f}};
constexpr NodeLook kQuery{NodeCategory::Physics, {0.4f, 0.6f, 0.3f}};
constexpr NodeLook kBodyState{NodeCategory::Physics, {0.4f, 0.6f, 0.8f}};
constexpr NodeLook kPhysics2D{NodeCategory::Physics, {0.2f, 0.6f, 0.8f}};
constexpr Vector2 kZero2{0.0f, 0.0f};
// The 3D pins leave bit 31 out by default; a mask of another kind means every layer.
constexpr int32_t kDefaultMask3D = 2147483647;

/// Input k as a layer mask: an Int bit for bit, anything else all layers.
uint32_t MaskInput(const Inputs& in, std::size_t k)
{
    // An Int of -1 becomes 4294967295, all 32 bits set, and 5 selects bits 0 and 2. An Int of 0 is
    // kept as an empty mask; only a missing or differently typed input widens to all layers.
    const int32_t* mask = InputAs<int32_t>(in, k);
    return mask != nullptr ? static_cast<uint32_t>(*mask) : Physics::kAllLayers;
}

// Adds input 1 to the velocity, input 0 being the entity. A velocity of (1, 0, 0) and an input of
// (0, 5, 0) give (1, 5, 0), and running the node again adds the input again.
void ChangeVelocity(RigidbodyComponent& body, const Inputs& in)
{
    body.velocity = body.velocity + InputOr(in, 1, kZero);
}

// On the rigidbody record, scaled by inverse mass; the 2D bodies are built from other records.
void ChangeVelocity2D(RigidbodyComponent& body, const Inputs& in)
{
    if (body.bodyType != ECS::BodyType::Dynamic) {
        return;
    }
    const Vector2 v = InputOr(in, 1, kZero2);
    // A mass of zero or less gives an inverse of 0 instead of a division by zero, so the push has
    // no effect. With mass 2 an input of (10, 4) adds (5, 2); z is not touched.
    const float inverseMass = body.mass > 0.0f ? 1.0f / body.mass : 0.0f;
    body.velocity.x += v.x * inverseMass;
    body.velocity.y += v.y * inverseMass;
}

// Casts one 3D ray, writes the five data outputs and leaves through Hit or Miss. The outputs are
// written on a miss too, so a graph reading them after Miss gets the default record and not values
// from an earlier run.
void Raycast(ExecutionContext& context, const Inputs& in, Outputs& out)
{
    Physics::RaycastHit hit;
    if (context.Services().physics != nullptr) {
        Physics::Ray ray{InputOr(in, 0, kZero), InputOr(in, 1, Vector3{0.0f, 0.0f, -1.0f})};
        const float length = ray.direction.Length();
        // Shorter (or not finite) directions go to the back-end as they are.
        if (length > kShortestNormalisable) {
            // Only the direction counts, not its length: (0, 0, -5) is cast as (0, 0, -1).
            ray.direction = ray.direction / length;
        }
        hit = context.Services().physics->Raycast(ray, InputOr(in, 2, 1000.0f), MaskInput(in, 3));
    }
    // A back-end may have filled some fields before reporting no hit; the reset keeps them off the
    // pins.
    if (!hit.hit) {
        hit = Physics::RaycastHit{};
    }
    out = {Value(hit.hit), Value(hit.point), Value(hit.normal), FloatValue(hit.distance), EntityValue(hit.entity)};
    context.nextExecIndex = hit.hit ? 0 : 1;
}

// Turns a 3D overlap query into a node body. The query is called only when there is a back-end,
// which is why it can take it by reference. The node passes on whether the list is non-empty and
// its first entry: a list of 7 and 9 gives true and 7, an empty one false and the null entity.
// Both cases leave through the same execution output.
template <typename Query>
ExecuteFunction OverlapCheck(Query query)
{
    return [query](ExecutionContext& context, const Inputs& in, Outputs& out) {
        std::vector<ECS::Entity> found;
        if (context.Services().physics != nullptr) {
            found = query(*context.Services().physics, in);
        }
        out = {Value(!found.empty()), EntityValue(found.empty() ? ECS::kNullEntity : found.front())};
        context.nextExecIndex = 0;
    };
}

// Differs from Raycast in two ways: the back-end returns the verdict and fills the record by
// reference, and the direction is handed over without normalising. There is no bool output, so the
// Hit and Miss branches carry the result.
void Raycast2D(ExecutionContext& context, const Inputs& in, Outputs& out)
{
    Physics::RaycastHit2D hit;
    bool found = false;
    if (context.Services().physics2D != nullptr) {
        found = context.Services().physics2D->Raycast(InputOr(in, 0, kZero2), InputOr(in, 1, Vector2{1.0f, 0.0f}),
                                                      InputOr(in, 2, 100.0f), hit, MaskInput(in, 3));
    }
    if (!found) {
        hit = Physics::RaycastHit2D{};
    }
    out = {EntityValue(hit.entity), Value(hit.point), Value(hit.normal)};
    context.nextExecIndex = found ? 0 : 1;
}

// Turns a 2D overlap query into a pure node body giving one bool. Null is tested first, so the
// query can take a reference, and no back-end reads as no overlap.
template <typename Query>
EvaluateFunction Overlap2D(Query query)
{
    return [query](const ExecutionContext& context, const Inputs& in) {
        // The back-end call needs a list to fill, though the node uses only the returned bool. A
        // fresh list per evaluation keeps the stored lambda free of state.
        std::vector<ECS::Entity> discarded;
        return Value(context.Services().physics2D != nullptr && query(*context.Services().physics2D, in, discarded));
    };
}

// Builds a node with an execution input, an entity and one value. The fixed pin order is what lets
// the setter bodies read their value at input 1. The body is installed as given, so it has to be a
// complete ExecuteFunction, as the results of SetOn are.
void BodySetter(NodeRegistry& registry, const NodeLook& look, const char* typeId, const char* title,
                const char* description, PinDefinition value, std::vector<std::string> keywords, ExecuteFunction body)
{
    NodeBuilder(typeId, title, description)
        .Look(look)
        .Inputs({MakeExecInputPin(""), MakeEntityPin("Entity", In), std::move(value)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords(std::move(keywords))
        .Execute(registry, std::move(body));
}

// Builds a pure node from an entity to one vector; output is the name of that pin. The pin type is
// fixed to Vector3, so a scalar property would need another builder.
void BodyGetter(NodeRegistry& registry, const NodeLook& look, const char* typeId, const char* title,
                const char* description, const char* output, std::vector<std::string> keywords, EvaluateFunction body)
{
    NodeBuilder(typeId, title, description)
        .Look(look)
        .Flags(FlagBits(NodeFlag::Pure))
        .Inputs({MakeEntityPin("Entity", In)})
        .Outputs({MakeVector3Pin(output, Out, kZero)})
        .Keywords(std::move(keywords))
        .Evaluate(registry, std::move(body));
}

} // namespace

void RegisterPhysicsNodes(NodeRegistry& registry)
{
    // Force and impulse are one and the same velocity change: no mass, no time step, no body type.
    BodySetter(registry, kRigidbody, "Physics_AddForce", "Add Force", "Apply force to rigidbody",
               MakeVector3Pin("Force", In, kZero), {"force", "push", "physics", "rigidbody"},
               SetOn<RigidbodyComponent>(ChangeVelocity));
    BodySetter(registry, kRigidbody, "Physics_AddImpulse", "Add Impulse", "Apply instant impulse to rigidbody",
               MakeVector3Pin("Impulse", In, kZero), {"impulse", "instant", "physics", "rigidbody"},
               SetOn<RigidbodyComponent>(ChangeVelocity));
    // Replaces the velocity where Add Force and Add Impulse add to it, so an input of zero clears
    // the velocity held in the record.
    BodySetter(registry, kRigidbody, "Physics_SetVelocity", "Set Velocity", "Set rigidbody velocity directly",
               MakeVector3Pin("Velocity", In, kZero), {"velocity", "speed", "physics", "rigidbody"},
               SetOn<RigidbodyComponent>(
                   [](RigidbodyComponent& body, const Inputs& in) { body.velocity = InputOr(in, 1, kZero); }));
    BodyGetter(registry, kRigidbody, "Physics_GetVelocity", "Get Velocity", "Get rigidbody velocity", "Velocity",
               {"velocity", "speed", "physics", "rigidbody"},
               GetFrom<RigidbodyComponent>([](const RigidbodyComponent& body) { return body.velocity; }, Value(kZero)));
    BodySetter(registry, kRigidbody, "Physics_SetGravityScale", "Set Gravity Scale", "Set rigidbody gravity multiplier",
               MakeFloatPin("Scale", In, 1.0f), {"gravity", "scale", "physics", "rigidbody"},
               SetOn<RigidbodyComponent>(
                   [](RigidbodyComponent& body, const Inputs& in) { body.gravityScale = InputOr(in, 1, 1.0f); }));

    NodeBuilder("Physics_Raycast", "Raycast", "Cast a ray and check for collisions")
        .Look(kQuery)
        .Inputs({MakeExecInputPin(""), MakeVector3Pin("Origin", In, kZero),
                 MakeVector3Pin("Direction", In, Vector3{0.0f, 0.0f, -1.0f}), MakeFloatPin("Max Distance", In, 1000.0f),
                 MakeIntPin("Layer Mask", In, kDefaultMask3D)})
        .Outputs({MakeExecOutputPin("Hit"), MakeExecOutputPin("Miss"), MakeBoolPin("Did Hit", Out, false),
                  MakeVector3Pin("Hit Point", Out, kZero), MakeVector3Pin("Hit Normal", Out, kZero),
                  MakeFloatPin("Distance", Out, 0.0f), MakeEntityPin("Hit Entity", Out)})
        .Keywords({"raycast", "ray", "cast", "trace", "line", "physics"})
        .Execute(registry, Raycast);

    NodeBuilder("Physics_SphereCheck", "Sphere Check", "Find all entities within a sphere radius")
        .Look(kQuery)
        .Inputs({MakeExecInputPin(""), MakeVector3Pin("Center", In, kZero), MakeFloatPin("Radius", In, 5.0f),
                 MakeIntPin("Layer Mask", In, kDefaultMask3D)})
        .Outputs({MakeExecOutputPin(""), MakeBoolPin("Has Hits", Out, false), MakeEntityPin("First Entity", Out)})
        .Keywords({"sphere", "overlap", "check", "radius", "physics"})
        .Execute(registry, OverlapCheck([](Physics::IPhysicsBackend& physics, const Inputs& in) {
                     // The radius falls back to 5 as on its pin; the mask is input 2 here but
                     // input 3 in the raycasts.
                     return physics.OverlapSphere(InputOr(in, 0, kZero), InputOr(in, 1, 5.0f), MaskInput(in, 2));
                 }));

    NodeBuilder("Physics_BoxCheck", "Box Check", "Find all entities within a box volume")
        .Look(kQuery)
        .Inputs({MakeExecInputPin(""), MakeVector3Pin("Center", In, kZero),
                 MakeVector3Pin("Half Extents", In, Vector3{1.0f, 1.0f, 1.0f}),
                 MakeIntPin("Layer Mask", In, kDefaultMask3D)})
        .Outputs({MakeExecOutputPin(""), MakeBoolPin("Has Hits", Out, false), MakeEntityPin("First Entity", Out)})
        .Keywords({"box", "overlap", "check", "aabb", "physics"})
        .Execute(registry, OverlapCheck([](Physics::IPhysicsBackend& physics, const Inputs& in) {
                     return physics.OverlapBox(InputOr(in, 0, kZero), InputOr(in, 1, Vector3{1.0f, 1.0f, 1.0f}),
                                               MaskInput(in, 2));
                 }));

    // The mask default 65535 sets the low 16 bits; an input that is not an Int widens to all
    // layers through MaskInput.
    NodeBuilder("Physics2D_Raycast", "Raycast 2D", "Cast a 2D ray and return the hit entity")
        .Look(kPhysics2D)
        .Inputs({MakeExecInputPin(""), MakeVector2Pin("Origin", In, kZero2),
                 MakeVector2Pin("Direction", In, Vector2{1.0f, 0.0f}), MakeFloatPin("Distance", In, 100.0f),
                 MakeIntPin("Layer Mask", In, 65535)})
        .Outputs({MakeExecOutputPin("Hit"), MakeExecOutputPin("Miss"), MakeEntityPin("Entity", Out),
                  MakeVector2Pin("Point", Out, kZero2), MakeVector2Pin("Normal", Out, kZero2)})
        .Keywords({"raycast", "2d", "physics", "ray", "hit", "collision"})
        .Execute(registry, Raycast2D);

    NodeBuilder("Physics2D_OverlapCircle", "Overlap Circle 2D", "Check if any 2D physics bodies overlap a circle")
        .Look(kPhysics2D)
        .Flags(FlagBits(NodeFlag::Pure))
        .Inputs({MakeVector2Pin("Center", In, kZero2), MakeFloatPin("Radius", In, 1.0f)})
        .Outputs({MakeBoolPin("Hit", Out, false)})
        .Keywords({"overlap", "circle", "2d", "physics", "check"})
        .Evaluate(registry,
                  Overlap2D([](Physics::IPhysicsBackend2D& physics, const Inputs& in, std::vector<ECS::Entity>& found) {
                      // This node has no mask pin, so all layers are asked for.
                      return physics.OverlapCircle(InputOr(in, 0, kZero2), InputOr(in, 1, 1.0f), found,
                                                   Physics::kAllLayers);
                  }));

    NodeBuilder("Physics2D_OverlapBox", "Overlap Box 2D", "Check if any 2D physics bodies overlap a box")
        .Look(kPhysics2D)
        .Flags(FlagBits(NodeFlag::Pure))
        .Inputs({MakeVector2Pin("Center", In, kZero2), MakeVector2Pin("Half Extents", In, Vector2{0.5f, 0.5f})})
        .Outputs({MakeBoolPin("Hit", Out, false)})
        .Keywords({"overlap", "box", "2d", "physics", "aabb"})
        .Evaluate(registry,
                  Overlap2D([](Physics::IPhysicsBackend2D& physics, const Inputs& in, std::vector<ECS::Entity>& found) {
                      return physics.OverlapBox(InputOr(in, 0, kZero2), InputOr(in, 1, Vector2{0.5f, 0.5f}), found,
                                                Physics::kAllLayers);
                  }));

    // Force and impulse share ChangeVelocity2D and so have the same effect: the input divided by
    // the mass, once per execution, with no time step.
    BodySetter(registry, kPhysics2D, "Physics2D_AddForce", "Add Force 2D",
               "Apply a 2D force to a rigidbody (scaled by inverse mass)", MakeVector2Pin("Force", In, kZero2),
               {"force", "2d", "physics", "push", "rigidbody"}, SetOn<RigidbodyComponent>(ChangeVelocity2D));
    BodySetter(registry, kPhysics2D, "Physics2D_AddImpulse", "Add Impulse 2D",
               "Apply a 2D impulse (instant velocity change) to a rigidbody", MakeVector2Pin("Impulse", In, kZero2),
               {"impulse", "2d", "physics", "jump", "rigidbody"}, SetOn<RigidbodyComponent>(ChangeVelocity2D));

    BodySetter(registry, kBodyState, "Physics_SetKinematic", "Set Kinematic",
               "Set whether a rigidbody is kinematic or dynamic", MakeBoolPin("Kinematic", In, false),
               {"physics", "kinematic", "dynamic", "rigidbody", "body type"},
               SetOn<RigidbodyComponent>([](RigidbodyComponent& body, const Inputs& in) {
                   // The earlier type is overwritten, not remembered: false yields Dynamic
                   // whatever the body was before. The choice also decides whether
                   // ChangeVelocity2D acts, since that skips bodies that are not Dynamic.
                   body.bodyType = InputOr(in, 1, false) ? ECS::BodyType::Kinematic : ECS::BodyType::Dynamic;
               }));
    BodyGetter(
        registry, kBodyState, "Physics_GetAngularVelocity", "Get Angular Velocity",
        "Get the angular velocity of a rigidbody", "Angular Velocity",
        {"physics", "angular", "velocity", "rotation", "spin"},
        GetFrom<RigidbodyComponent>([](const RigidbodyComponent& body) { return body.angularVelocity; }, Value(kZero)));
}

} // namespace Orvek::VisualScript
