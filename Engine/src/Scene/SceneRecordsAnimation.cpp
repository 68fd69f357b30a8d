// Records of "skeleton", "animator" and "animationRecorder", and the written-only "poseLibrary". The skeleton
// record runs first for an entity and hands its skeleton to the animator record, so that both components share
// one skeleton.
#include "Scene/SceneRecordsAnimation.h"

#include <memory>
#include <tuple>

#include "ECS/Components/AnimationComponents.h"
#include "Logging/Logger.h"
#include "Scene/JsonValues.h"
#include "Scene/RecordFieldList.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using namespace ECS;
using namespace Animation;

namespace {

// The bone limit applies to one skeleton and the track limit to one clip. The key limit applies to
// each of the six lists of a track separately, so times and values of one channel are bounded on
// their own.
constexpr std::size_t kMaxBones = 1000;
constexpr std::size_t kMaxTracks = 1000;
constexpr std::size_t kMaxAnimationKeys = 100000;

constexpr auto kBoneOverrideFields =
    Fields(Field("boneName", &BoneOverride::boneName), Field("rotation", &BoneOverride::rotation),
           Field("weight", &BoneOverride::weight));

// The tables nest from the inside out: a pose holds bone overrides and the library below holds
// poses. Each inner table is an argument of the next, so it must be declared first.
constexpr auto kPoseFields = Fields(Field("name", &Pose::name), Field("category", &Pose::category),
                                    ListField("overrides", &Pose::overrides, kBoneOverrideFields));

// Shared by SerializePoseLibraryComponent and the record registered at the end, which keeps their
// output alike.
constexpr auto kPoseLibraryFields = Fields(Field("blendWeight", &PoseLibraryComponent::blendWeight),
                                           Field("blendSpeed", &PoseLibraryComponent::blendSpeed),
                                           Field("activePose", &PoseLibraryComponent::activePose),
                                           ListField("poses", &PoseLibraryComponent::poses, kPoseFields));

// "parentIndex" is a position in the same bone list, with -1 for a root, so the order of the bones
// is part of the data and must survive saving and loading.
constexpr auto kBoneFields =
    Fields(Field("name", &Bone::name), Field("parentIndex", &Bone::parentIndex, kFieldAsNumber),
           Field("bindPosition", &Bone::bindPosition), Field("bindRotation", &Bone::bindRotation),
           Field("bindScale", &Bone::bindScale), Field("inverseBindMatrix", &Bone::inverseBindMatrix));

constexpr auto kSkeletonFields =
    Fields(BoundedField("name", &Skeleton::name, 1024),
           ListField("bones", &Skeleton::bones, kBoneFields).AtMostEntries(kMaxBones, "skeleton"));

// These three members are the whole record; anything else the recorder holds is not saved.
constexpr auto kRecorderFields = Fields(Field("recordedAnimName", &AnimationRecorderComponent::recordedAnimName),
                                        Field("recordInterval", &AnimationRecorderComponent::recordInterval),
                                        Field("recordCount", &AnimationRecorderComponent::recordCount));

// Key times are written exactly; the keys themselves through the rounding writer.
constexpr auto kTrackFields = Fields(
    Field("boneName", &AnimationTrack::boneName), Field("boneIndex", &AnimationTrack::boneIndex, kFieldAsNumber),
    ListField("positionTimes", &AnimationTrack::positionTimes, kFieldExact)
        .AtMostEntries(kMaxAnimationKeys, "animator"),
    ListField("positions", &AnimationTrack::positions).AtMostEntries(kMaxAnimationKeys, "animator"),
    ListField("rotationTimes", &AnimationTrack::rotationTimes, kFieldExact)
        .AtMostEntries(kMaxAnimationKeys, "animator"),
    ListField("rotations", &AnimationTrack::rotations).AtMostEntries(kMaxAnimationKeys, "animator"),
    ListField("scaleTimes", &AnimationTrack::scaleTimes, kFieldExact).AtMostEntries(kMaxAnimationKeys, "animator"),
    ListField("scales", &AnimationTrack::scales).AtMostEntries(kMaxAnimationKeys, "animator"));

constexpr auto kEventFields = Fields(Field("time", &AnimationEvent::time), Field("name", &AnimationEvent::name));

// The clip's name is not listed because it is the key of the clip in the "animations" object;
// ReadAnimator puts it back from there.
constexpr auto kClipFields =
    Fields(Field("duration", &AnimationClip::duration), Field("ticksPerSecond", &AnimationClip::ticksPerSecond),
           RangedField("playMode", &AnimationClip::playMode, 0, 3, kFieldWide),
           ListField("tracks", &AnimationClip::tracks, kTrackFields).AtMostEntries(kMaxTracks, "animator"),
           ListField("events", &AnimationClip::events, kEventFields));

// As with clips, the name is the key in the "states" object and ReadStateMachine restores it.
constexpr auto kAnimatorStateFields =
    Fields(Field("animationName", &AnimationState::animationName), Field("speed", &AnimationState::speed),
           RangedField("playMode", &AnimationState::playMode, 0, 3, kFieldWide),
           Field("editorPosition", &AnimationState::editorPosition));

// Triggers share boolValue with plain booleans, so one key serves both types.
bool HoldsBool(const AnimatorCondition& c)
{
    return c.type == AnimatorParameterType::Bool || c.type == AnimatorParameterType::Trigger;
}
// These tests decide both which value key is written and which one ReadCondition reads. A new
// parameter type has to be given a place in them, or it would be written without a value.
bool HoldsFloat(const AnimatorCondition& c) { return c.type == AnimatorParameterType::Float; }
bool HoldsInt(const AnimatorCondition& c) { return c.type == AnimatorParameterType::Int; }

// Kept apart from the value fields because the type must be known before the right value key can
// be chosen.
constexpr auto kAnimatorConditionHeadFields =
    Fields(Field("parameterName", &AnimatorCondition::parameterName),
           RangedField("type", &AnimatorCondition::type, 0, 3, kFieldWide),
           RangedField("comparison", &AnimatorCondition::comparison, 0, 5, kFieldWide));

// One value key per condition: the one its type names.
constexpr auto kFloatValueField = Fields(Field("floatValue", &AnimatorCondition::floatValue).WrittenWhen(&HoldsFloat));
constexpr auto kIntValueField = Fields(Field("intValue", &AnimatorCondition::intValue).WrittenWhen(&HoldsInt));
constexpr auto kBoolValueField =
    Fields(Field("boolValue", &AnimatorCondition::boolValue, kFieldAsNumber).WrittenWhen(&HoldsBool));

// The full table is for writing, where WrittenWhen drops the keys that do not apply. A Float
// condition with value 0.5 is saved with its three head keys and "floatValue", without "intValue"
// or "boolValue". Reading uses the parts one by one instead.
constexpr auto kAnimatorConditionFields =
    std::tuple_cat(kAnimatorConditionHeadFields, kFloatValueField, kIntValueField, kBoolValueField);

// Split from the condition list for the same reason: ReadTransition reads these fields by table
// and the conditions by hand, since each condition needs ReadCondition to pick its value key.
constexpr auto kAnimatorTransitionHeadFields =
    Fields(Field("fromState", &AnimatorTransition::fromState), Field("toState", &AnimatorTransition::toState),
           Field("blendTime", &AnimatorTransition::blendTime),
           Field("hasExitTime", &AnimatorTransition::hasExitTime, kFieldAsNumber),
           Field("exitTime", &AnimatorTransition::exitTime));

// Used by WriteStateMachine only. The key "conditions" must match the one ReadTransition looks up.
constexpr auto kAnimatorTransitionFields =
    std::tuple_cat(kAnimatorTransitionHeadFields,
                   Fields(ListField("conditions", &AnimatorTransition::conditions, kAnimatorConditionFields)));

constexpr auto kBlendNodeFields =
    Fields(Field("animationName", &BlendTreeNode::animationName), Field("threshold", &BlendTreeNode::threshold));

constexpr auto kBlendTreeFields =
    Fields(Field("enabled", &BlendTree1D::enabled), Field("parameterName", &BlendTree1D::parameterName),
           ListField("nodes", &BlendTree1D::nodes, kBlendNodeFields));

/// A stray value key of another type is no part of the condition: it is not even looked at, so a value of the
/// wrong JSON type there does not fail the load.
AnimatorCondition ReadCondition(const Json& element)
{
    // The head comes first, as the tests below depend on the type it has just read.
    AnimatorCondition condition = ReadRecordFields<AnimatorCondition>(element, kAnimatorConditionHeadFields);
    if (HoldsFloat(condition)) {
        ReadFields(element, condition, kFloatValueField);
    } else if (HoldsInt(condition)) {
        ReadFields(element, condition, kIntValueField);
    } else {
        // Bool and Trigger both end here, matching HoldsBool.
        ReadFields(element, condition, kBoolValueField);
    }
    return condition;
}

AnimatorTransition ReadTransition(const Json& element)
{
    AnimatorTransition transition = ReadRecordFields<AnimatorTransition>(element, kAnimatorTransitionHeadFields);
    // The order of the conditions is kept. A value that is no array leaves the transition without
    // conditions.
    if (const Json* conditions = FindField(element, "conditions"); conditions != nullptr && conditions->is_array()) {
        for (const Json& condition : *conditions) {
            transition.conditions.push_back(ReadCondition(condition));
        }
    }
    return transition;
}

/// A record's member of the given key when it is an object, else null.
const Json* FindObject(const Json& record, const char* key)
{
    // Callers iterate or read the result as an object, so a section of another shape is treated
    // like one that is absent.
    const Json* found = FindField(record, key);
    return found != nullptr && found->is_object() ? found : nullptr;
}

/// Only an earlier bone can be a parent; others read as roots. Said once per skeleton, the value is kept.
void WarnMisplacedParents(const Skeleton& skeleton)
{
    for (size_t i = 0; i < skeleton.bones.size(); ++i) {
        const int32_t parent = skeleton.bones[i].parentIndex;
        // In a list of three bones, the last (index 2) may have parent 0, 1 or -1; parent 2, 7 or
        // -3 triggers the warning. The first bone can only be a root, because no index is smaller
        // than 0.
        if (parent != -1 && (parent < 0 || static_cast<size_t>(parent) >= i)) {
            ORVEK_LOG_WARN(ASSET,
                           "Skeleton '%s': bone %zu ('%s') has parent %d, which is not an earlier bone; "
                           "it is treated as a root",
                           skeleton.name.c_str(), i, skeleton.bones[i].name.c_str(), parent);
            return;
        }
    }
}

// The skeleton is created whatever the record holds, so a loaded component has a non-null one even
// if its bone list is empty.
void ReadSkeleton(RecordReadContext& context, const Json& record)
{
    SkeletonComponent component;
    ReadBoundedField(record, "sourceAssetPath", component.sourceAssetPath, 4096);
    auto skeleton = std::make_shared<Skeleton>();
    ReadFields(record, *skeleton, kSkeletonFields);
    // Runs after the fields are read because it needs the finished bone list and the name for its
    // message.
    WarnMisplacedParents(*skeleton);
    component.skeleton = skeleton;
    // Component and context point to the same object, not to copies. ReadAnimator casts this
    // pointer back without a check, so nothing but a Skeleton may be stored here when the animator
    // record is read.
    context.sharedState = skeleton;
    context.world.AddComponent(context.entity, component);
}

// The skeleton's fields sit beside "sourceAssetPath" in one flat object, which is why ReadSkeleton
// reads both from the same record. Without a skeleton only the path is written.
Json WriteSkeleton(const SkeletonComponent& component)
{
    Json out = Json::object();
    out["sourceAssetPath"] = component.sourceAssetPath;
    if (component.skeleton) {
        WriteFields(out, *component.skeleton, kSkeletonFields);
    }
    return out;
}

// Sections are optional and independent; one that is absent leaves that part of the machine as it
// was constructed.
void ReadStateMachine(const Json& record, AnimationStateMachine& machine)
{
    if (const Json* found = FindField(record, "defaultState")) {
        machine.SetDefaultState(JsonToString(*found));
    }
    if (const Json* states = FindObject(record, "states")) {
        for (const auto& [name, value] : states->items()) {
            AnimationState state;
            // The name comes from the object key, as the state fields do not include it.
            state.name = name;
            ReadFields(value, state, kAnimatorStateFields);
            machine.AddState(state);
        }
    }
    if (const Json* transitions = FindField(record, "transitions"); transitions != nullptr && transitions->is_array()) {
        for (const Json& value : *transitions) {
            machine.AddTransition(ReadTransition(value));
        }
    }
    // The section a parameter stands in decides its type, so the name alone is enough as key.
    // Triggers have no section of their own.
    if (const Json* params = FindObject(record, "boolParams")) {
        for (const auto& [name, value] : params->items()) {
            machine.SetBool(name, JsonToBool(value));
        }
    }
    if (const Json* params = FindObject(record, "floatParams")) {
        for (const auto& [name, value] : params->items()) {
            machine.SetFloat(name, JsonToFloat(value));
        }
    }
    if (const Json* params = FindObject(record, "intParams")) {
        for (const auto& [name, value] : params->items()) {
            machine.SetInt(name, JsonToInt32(value));
        }
    }
}

// Builds the animator in an order that matters: the skeleton before the clips, and the clips
// before the current animation is started. The component joins the world only once it is complete.
void ReadAnimator(RecordReadContext& context, const Json& record)
{
    AnimatorComponent animator;
    // The skeleton goes first so that the clips' bone indices resolve against it.
    if (auto skeleton = std::static_pointer_cast<Skeleton>(context.sharedState)) {
        animator.SetSkeleton(std::move(skeleton));
    }
    // Set before the read so that a record without "speed" plays at normal speed.
    animator.player.speed = 1.0f;
    ReadField(record, "speed", animator.player.speed);
    if (const Json* animations = FindObject(record, "animations")) {
        for (const auto& [name, value] : animations->items()) {
            AnimationClip clip;
            clip.name = name;
            ReadFields(value, clip, kClipFields);
            animator.player.AddClip(clip);
        }
    }
    if (const Json* machine = FindObject(record, "stateMachine")) {
        ReadStateMachine(*machine, animator.stateMachine);
    }
    // Reads into the blend tree the animator already has, so an absent section keeps its defaults.
    if (const Json* tree = FindObject(record, "blendTree")) {
        ReadFields(*tree, animator.blendTree, kBlendTreeFields);
    }
    if (const Json* params = FindObject(record, "blendParameters")) {
        for (const auto& [name, value] : params->items()) {
            animator.blendParameters[name] = JsonToFloat(value);
        }
    }
    std::string current;
    ReadField(record, "currentAnimation", current);
    // Needs the clips added above, since a name is played only if its clip exists. A saved name
    // whose clip is not in the record is dropped without an error, and nothing is started.
    if (!current.empty() && animator.player.HasClip(current)) {
        animator.player.Play(current, 0.0f);
    }
    context.world.AddComponent(context.entity, animator);
}

// Mirrors ReadStateMachine: states and parameters are objects keyed by name, while transitions
// have no name and form an array that keeps their order.
Json WriteStateMachine(const AnimationStateMachine& machine)
{
    Json states = Json::object();
    for (const auto& [name, state] : machine.states) {
        states[name] = WriteRecordFields(state, kAnimatorStateFields);
    }
    Json transitions = Json::array();
    for (const AnimatorTransition& transition : machine.transitions) {
        transitions.push_back(WriteRecordFields(transition, kAnimatorTransitionFields));
    }
    Json bools = Json::object();
    for (const auto& [name, value] : machine.boolParams) {
        bools[name] = value;
    }
    Json floats = Json::object();
    for (const auto& [name, value] : machine.floatParams) {
        floats[name] = WriteRawFloat(value);
    }
    Json ints = Json::object();
    for (const auto& [name, value] : machine.intParams) {
        ints[name] = value;
    }
    return Json{{"defaultState", machine.defaultState},  {"states", std::move(states)},
                {"transitions", std::move(transitions)}, {"boolParams", std::move(bools)},
                {"floatParams", std::move(floats)},      {"intParams", std::move(ints)}};
}

// The skeleton is left out, as its own record stores it. Of the playback only the speed and the
// clip name are saved, not the position within the clip. An empty clip name is written as is, and
// the reader then starts nothing.
Json WriteAnimator(const AnimatorComponent& animator)
{
    Json animations = Json::object();
    for (const auto& [name, clip] : animator.player.clips) {
        animations[name] = WriteRecordFields(clip, kClipFields);
    }
    Json blendParameters = Json::object();
    for (const auto& [name, value] : animator.blendParameters) {
        blendParameters[name] = WriteFloat(value);
    }
    return Json{{"speed", WriteFloat(animator.player.speed)},
                {"currentAnimation", animator.player.currentClipName},
                {"animations", std::move(animations)},
                {"stateMachine", WriteStateMachine(animator.stateMachine)},
                {"blendTree", WriteRecordFields(animator.blendTree, kBlendTreeFields)},
                {"blendParameters", std::move(blendParameters)}};
}

/// A record whose reader needs the read context (the skeleton handed between records).
template <typename T, auto Writer>
SceneRecord ContextRecord(void (*read)(RecordReadContext&, const Json&))
{
    // Only key, reader and writer are set, so the other hooks of the record, such as remap, stay
    // at their defaults.
    SceneRecord record;
    record.key = ECS::RecordKeyOf<T>();
    record.read = read;
    // The writer is a template argument so that each one gets its own WriteRecord function, whose
    // address is all the record needs.
    record.write = &RecordDetail::WriteRecord<T, Writer>;
    return record;
}

} // namespace

Json SerializePoseLibraryComponent(const PoseLibraryComponent& library)
{
    return WriteRecordFields(library, kPoseLibraryFields);
}

// The skeleton is added ahead of the animator, in line with the order ReadAnimator depends on.
// Were the animator read first, it would find no shared skeleton for its clips' bone indices. The
// recorder needs no context and uses its table directly, and the pose library is given a key by
// name and no reader.
void RegisterAnimationRecords(SceneRecordTable& table)
{
    table.Add(ContextRecord<SkeletonComponent, &WriteSkeleton>(&ReadSkeleton));
    table.Add(ContextRecord<AnimatorComponent, &WriteAnimator>(&ReadAnimator));
    table.Add(MakeListedRecord<AnimationRecorderComponent, kRecorderFields>());
    table.Add(MakeWrittenOnlyRecord<PoseLibraryComponent, kPoseLibraryFields>("poseLibrary"));
}

} // namespace Orvek::Scene
