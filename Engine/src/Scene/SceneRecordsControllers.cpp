// Records of the controller system's components: the seven character and vehicle controllers (one flat object
// each, the shared settings keys beside the controller's own) and "possessable", "followTarget" and
// "lookAtTarget". The follow and look-at targets name entities of the same document and are turned into the
// load's entities; an id that names none becomes 0.
#include <tuple>

#include "ECS/Components/BehaviourComponents.h"
#include "ECS/Components/ControllerComponents.h"
#include "ECS/Components/LevelObjectComponents.h"
#include "Scene/RecordFieldList.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using namespace ECS;

namespace {

// Counted in bytes of UTF-8. If a three-byte character takes up bytes 1023 to 1025, counting from
// 1, the cut drops it whole and the prompt keeps 1022 bytes.
constexpr std::size_t kMaxControllerPromptBytes = 1024;

// The run-time fields (grounded flag, velocity, grid progress) are neither read nor written.
constexpr auto kSettingsFields = Fields(
    Field("moveSpeed", &ControllerSettings::moveSpeed),
    Field("sprintMultiplier", &ControllerSettings::sprintMultiplier),
    Field("isEnabled", &ControllerSettings::isEnabled), Field("useWASD", &ControllerSettings::useWASD),
    Field("useArrowKeys", &ControllerSettings::useArrowKeys), Field("useGamepad", &ControllerSettings::useGamepad),
    Field("gamepadIndex", &ControllerSettings::gamepadIndex, kFieldAsNumber),
    Field("gamepadLookSensitivity", &ControllerSettings::gamepadLookSensitivity),
    Field("disableMouseLook", &ControllerSettings::disableMouseLook),
    Field("gridMovement", &ControllerSettings::gridMovement), Field("gridCellSize", &ControllerSettings::gridCellSize),
    Field("gridMoveSpeed", &ControllerSettings::gridMoveSpeed), Field("gridOrigin", &ControllerSettings::gridOrigin),
    Field("gridMoveStart", &ControllerSettings::gridMoveStart),
    Field("gridMoveTarget", &ControllerSettings::gridMoveTarget), Field("gridMoving", &ControllerSettings::gridMoving));

using FP = FirstPersonController;

// Joins the shared entries and the controller's own into one list at compile time, so the record
// is a single flat object and an entry added to kSettingsFields shows up in all seven controllers.
// Because the object is flat, a controller must not reuse a shared key such as moveSpeed for a
// member of its own. The pitch limits are listed here, but no current pitch.
constexpr auto kFirstPersonFields = std::tuple_cat(
    kSettingsFields,
    Fields(Field("acceleration", &FP::acceleration), Field("deceleration", &FP::deceleration),
           Field("jumpForce", &FP::jumpForce), Field("gravity", &FP::gravity),
           Field("mouseSensitivity", &FP::mouseSensitivity), Field("minPitch", &FP::minPitch),
           Field("maxPitch", &FP::maxPitch), Field("invertY", &FP::invertY), Field("enableHeadBob", &FP::enableHeadBob),
           Field("headBobFrequency", &FP::headBobFrequency), Field("headBobAmplitude", &FP::headBobAmplitude),
           Field("enableCrouch", &FP::enableCrouch), Field("standingHeight", &FP::standingHeight),
           Field("crouchingHeight", &FP::crouchingHeight), Field("crouchSpeed", &FP::crouchSpeed),
           Field("sprintFOVIncrease", &FP::sprintFOVIncrease), Field("dungeonCrawlerMode", &FP::dungeonCrawlerMode),
           Field("snapTurnAngle", &FP::snapTurnAngle)));

using TP = ThirdPersonController;

// cameraPitch and cameraYaw are stored as well as their limits, so the view direction survives a
// save. The entries do not check that cameraDistance lies between cameraMinDistance and
// cameraMaxDistance.
constexpr auto kThirdPersonFields = std::tuple_cat(
    kSettingsFields,
    Fields(Field("acceleration", &TP::acceleration), Field("deceleration", &TP::deceleration),
           Field("jumpForce", &TP::jumpForce), Field("gravity", &TP::gravity),
           Field("rotateToFaceMovement", &TP::rotateToFaceMovement),
           Field("rotateToFaceCamera", &TP::rotateToFaceCamera), Field("rotationSpeed", &TP::rotationSpeed),
           Field("cameraDistance", &TP::cameraDistance), Field("cameraHeight", &TP::cameraHeight),
           Field("cameraMinDistance", &TP::cameraMinDistance), Field("cameraMaxDistance", &TP::cameraMaxDistance),
           Field("cameraPitch", &TP::cameraPitch), Field("cameraYaw", &TP::cameraYaw),
           Field("cameraMinPitch", &TP::cameraMinPitch), Field("cameraMaxPitch", &TP::cameraMaxPitch),
           Field("cameraSensitivity", &TP::cameraSensitivity), Field("cameraLerpSpeed", &TP::cameraLerpSpeed),
           Field("enableCameraCollision", &TP::enableCameraCollision), Field("enableLockOn", &TP::enableLockOn)));

using P2 = Platformer2DController;

// Only limits and durations are listed, such as maxJumps, coyoteTime and jumpBufferTime. There is
// no entry for jumps already used or time left, so those do not come from the file.
constexpr auto kPlatformerFields = std::tuple_cat(
    kSettingsFields,
    Fields(Field("jumpForce", &P2::jumpForce), Field("gravity", &P2::gravity), Field("maxJumps", &P2::maxJumps),
           Field("acceleration", &P2::acceleration), Field("deceleration", &P2::deceleration),
           Field("airControl", &P2::airControl), Field("coyoteTime", &P2::coyoteTime),
           Field("jumpBufferTime", &P2::jumpBufferTime), Field("enableWallJump", &P2::enableWallJump),
           Field("enableWallSlide", &P2::enableWallSlide), Field("wallSlideSpeed", &P2::wallSlideSpeed),
           Field("wallJumpForce", &P2::wallJumpForce), Field("collisionRadius", &P2::collisionRadius),
           Field("collisionHeight", &P2::collisionHeight)));

using T2 = TopDown2DController;

// With the 16 shared entries and these eight, the record has 24 keys.
constexpr auto kTopDown2DFields = std::tuple_cat(
    kSettingsFields,
    Fields(Field("acceleration", &T2::acceleration), Field("deceleration", &T2::deceleration),
           Field("rotateToFaceMovement", &T2::rotateToFaceMovement), Field("rotationSpeed", &T2::rotationSpeed),
           Field("enableDash", &T2::enableDash), Field("dashSpeed", &T2::dashSpeed),
           Field("dashDuration", &T2::dashDuration), Field("dashCooldown", &T2::dashCooldown)));

using T3 = TopDown3DController;

// Repeats the eight entries of the 2D list and adds five for the camera and click-to-move. They
// cannot be shared as they stand, because the member pointers there belong to another class.
constexpr auto kTopDown3DFields = std::tuple_cat(
    kSettingsFields,
    Fields(Field("acceleration", &T3::acceleration), Field("deceleration", &T3::deceleration),
           Field("rotateToFaceMovement", &T3::rotateToFaceMovement), Field("rotationSpeed", &T3::rotationSpeed),
           Field("cameraAngle", &T3::cameraAngle), Field("cameraDistance", &T3::cameraDistance),
           Field("cameraHeight", &T3::cameraHeight), Field("lockCameraToPlayer", &T3::lockCameraToPlayer),
           Field("enableClickToMove", &T3::enableClickToMove), Field("enableDash", &T3::enableDash),
           Field("dashSpeed", &T3::dashSpeed), Field("dashDuration", &T3::dashDuration),
           Field("dashCooldown", &T3::dashCooldown)));

using SA = SurfaceAlignedController;

// There is a jumpForce but no gravity entry, unlike in the first-person, third-person and
// platformer lists.
constexpr auto kSurfaceAlignedFields = std::tuple_cat(
    kSettingsFields,
    Fields(Field("acceleration", &SA::acceleration), Field("deceleration", &SA::deceleration),
           Field("jumpForce", &SA::jumpForce), Field("cameraDistance", &SA::cameraDistance),
           Field("cameraHeight", &SA::cameraHeight), Field("cameraPitch", &SA::cameraPitch),
           Field("cameraYaw", &SA::cameraYaw), Field("cameraMinPitch", &SA::cameraMinPitch),
           Field("cameraMaxPitch", &SA::cameraMaxPitch), Field("cameraSensitivity", &SA::cameraSensitivity),
           Field("cameraLerpSpeed", &SA::cameraLerpSpeed), Field("alignSpeed", &SA::alignSpeed),
           Field("groundCheckDistance", &SA::groundCheckDistance)));

// The shared moveSpeed is stored here too, next to the vehicle's own maxSpeed and reverseMaxSpeed;
// they are separate keys and none replaces another.
constexpr auto kVehicleFields = std::tuple_cat(
    kSettingsFields,
    Fields(
        Field("maxSpeed", &VehicleController::maxSpeed), Field("reverseMaxSpeed", &VehicleController::reverseMaxSpeed),
        Field("acceleration", &VehicleController::acceleration), Field("brakeForce", &VehicleController::brakeForce),
        Field("engineBrake", &VehicleController::engineBrake),
        Field("maxSteerAngle", &VehicleController::maxSteerAngle), Field("steerSpeed", &VehicleController::steerSpeed),
        Field("steerReturnSpeed", &VehicleController::steerReturnSpeed),
        Field("wheelBase", &VehicleController::wheelBase), Field("grip", &VehicleController::grip),
        Field("driftFactor", &VehicleController::driftFactor),
        Field("downforceMultiplier", &VehicleController::downforceMultiplier), Field("mass", &VehicleController::mass),
        Field("cameraDistance", &VehicleController::cameraDistance),
        Field("cameraHeight", &VehicleController::cameraHeight),
        Field("cameraLerpSpeed", &VehicleController::cameraLerpSpeed),
        Field("cameraLookAhead", &VehicleController::cameraLookAhead),
        Field("bodyRollAmount", &VehicleController::bodyRollAmount),
        Field("bodyPitchAmount", &VehicleController::bodyPitchAmount)));

using PO = PossessableComponent;

// A prompt cut at 1024 bytes stops before a split character, so the next save still writes valid UTF-8.
constexpr auto kPossessableFields =
    Fields(Field("isPossessed", &PO::isPossessed), Field("autoDetect", &PO::autoDetect),
           Field("playerIndex", &PO::playerIndex), Field("possessRange", &PO::possessRange),
           BoundedField("promptText", &PO::promptText, kMaxControllerPromptBytes),
           Field("transitionDuration", &PO::transitionDuration), Field("disableOnUnpossess", &PO::disableOnUnpossess));

using FT = FollowTargetComponent;

// target is read as the saved id and is only valid as an entity after RemapTarget has run.
// minDistance, followDistance and maxDistance are stored without a check of their order.
constexpr auto kFollowFields = Fields(
    Field("target", &FT::target), Field("followDistance", &FT::followDistance), Field("minDistance", &FT::minDistance),
    Field("maxDistance", &FT::maxDistance), Field("moveSpeed", &FT::moveSpeed), Field("smoothTime", &FT::smoothTime),
    Field("matchTargetRotation", &FT::matchTargetRotation, kFieldAsNumber), Field("rotationSpeed", &FT::rotationSpeed),
    Field("offset", &FT::offset), Field("useLocalOffset", &FT::useLocalOffset, kFieldAsNumber));

using LA = LookAtTargetComponent;

// target and worldTarget are both stored whatever useWorldTarget says, so switching the flag later
// finds the other value still there. Only target is converted after loading.
constexpr auto kLookAtFields =
    Fields(Field("target", &LA::target), Field("worldTarget", &LA::worldTarget),
           Field("useWorldTarget", &LA::useWorldTarget, kFieldAsNumber), Field("rotationSpeed", &LA::rotationSpeed),
           Field("instant", &LA::instant, kFieldAsNumber), Field("constrainX", &LA::constrainX, kFieldAsNumber),
           Field("constrainY", &LA::constrainY, kFieldAsNumber), Field("constrainZ", &LA::constrainZ, kFieldAsNumber),
           Field("minYaw", &LA::minYaw), Field("maxYaw", &LA::maxYaw), Field("minPitch", &LA::minPitch),
           Field("maxPitch", &LA::maxPitch));

// Turns the saved id in target into the entity created for it. The target may come later in the
// document than the entity that points to it, so ids has to be complete before this runs. It must
// run once for each load: a second pass would take the new entity for a saved id and look it up
// again. T needs a member named target.
template <typename T>
void RemapTarget(World& world, Entity entity, const SavedIdTable& ids)
{
    // An entity without this component is left alone. The pointer leads to the component in the
    // World, so the assignment below changes it in place.
    if (T* component = world.GetComponent<T>(entity)) {
        // "No target" is kept without a lookup, because it is not a saved id. If saved id 7 was
        // loaded as entity 12, a target of 7 becomes 12; a target of 99 that no entity in the
        // document has becomes 0.
        component->target = component->target == kNullEntity ? kNullEntity : ids.Lookup(component->target);
    }
}

// Takes a finished record by value, sets its remap function and hands it back, so it can wrap a
// MakeListedRecord call directly.
template <typename T>
SceneRecord WithTargetRemap(SceneRecord record)
{
    // This replaces whatever remap the record held before. SceneRecord does not carry the
    // component type in its own type, so the compiler cannot tell whether T matches the record.
    record.remap = &RemapTarget<T>;
    return record;
}

} // namespace

// Adds the controllers first, then the components that work beside them. A component that refers
// to another entity through target has to be wrapped in WithTargetRemap; without it the number
// from the file would stay in place and could point to a different entity after the load.
void RegisterControllerRecords(SceneRecordTable& table)
{
    table.Add(MakeListedRecord<FirstPersonController, kFirstPersonFields>());
    table.Add(MakeListedRecord<ThirdPersonController, kThirdPersonFields>());
    table.Add(MakeListedRecord<Platformer2DController, kPlatformerFields>());
    table.Add(MakeListedRecord<TopDown2DController, kTopDown2DFields>());
    table.Add(MakeListedRecord<TopDown3DController, kTopDown3DFields>());
    table.Add(MakeListedRecord<SurfaceAlignedController, kSurfaceAlignedFields>());
    table.Add(MakeListedRecord<VehicleController, kVehicleFields>());

    table.Add(MakeListedRecord<PossessableComponent, kPossessableFields>());
    // The component type is named twice and has to be the same both times. With a different type
    // in the outer call, the remap would look for that other component and leave this one's target
    // unconverted.
    table.Add(WithTargetRemap<FollowTargetComponent>(MakeListedRecord<FollowTargetComponent, kFollowFields>()));
    table.Add(WithTargetRemap<LookAtTargetComponent>(MakeListedRecord<LookAtTargetComponent, kLookAtFields>()));
}

} // namespace Orvek::Scene
