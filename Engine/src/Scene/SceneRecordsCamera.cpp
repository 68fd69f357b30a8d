// Records of the camera behaviours: "camera2DBounds", "cameraTrigger" and "cinematicCamera". Their entity
// fields keep the number stored in the file: the loader does not convert them.
#include "ECS/Components/CameraBehaviourComponents.h"
#include "Scene/RecordFieldList.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using namespace ECS;

namespace {

// followTarget and additionalTargets keep the file's numbers. additionalTargets takes flags in
// place of an element field list, since its elements are single values and not objects with keys.
// With kFieldOmitEmpty an empty list leaves its key out of the record, so a missing key is a
// normal case and not a damaged file. currentZoom is stored beside targetZoom, so a camera saved
// halfway through a zoom keeps both values.
constexpr auto kCamera2DBoundsFields = Fields(
    Field("useBounds", &Camera2DBoundsComponent::useBounds), Field("minBounds", &Camera2DBoundsComponent::minBounds),
    Field("maxBounds", &Camera2DBoundsComponent::maxBounds),
    Field("boundsPadding", &Camera2DBoundsComponent::boundsPadding),
    Field("followTarget", &Camera2DBoundsComponent::followTarget),
    Field("followSmoothing", &Camera2DBoundsComponent::followSmoothing),
    Field("followOffset", &Camera2DBoundsComponent::followOffset), Field("minZoom", &Camera2DBoundsComponent::minZoom),
    Field("maxZoom", &Camera2DBoundsComponent::maxZoom), Field("currentZoom", &Camera2DBoundsComponent::currentZoom),
    Field("targetZoom", &Camera2DBoundsComponent::targetZoom),
    Field("zoomSmoothing", &Camera2DBoundsComponent::zoomSmoothing),
    Field("deadZoneSize", &Camera2DBoundsComponent::deadZoneSize),
    Field("lookAheadDistance", &Camera2DBoundsComponent::lookAheadDistance),
    Field("lookAheadSmoothing", &Camera2DBoundsComponent::lookAheadSmoothing),
    Field("shakeFrequency", &Camera2DBoundsComponent::shakeFrequency),
    ListField("additionalTargets", &Camera2DBoundsComponent::additionalTargets, kFieldAnyContainer | kFieldOmitEmpty),
    Field("multiTargetPadding", &Camera2DBoundsComponent::multiTargetPadding),
    Field("autoZoomToFitTargets", &Camera2DBoundsComponent::autoZoomToFitTargets, kFieldAsNumber));

// The list has no position entry: halfExtents gives only the size of the trigger.
constexpr auto kCameraTriggerFields = Fields(Field("halfExtents", &CameraTriggerComponent::halfExtents),
                                             Field("targetCamera", &CameraTriggerComponent::targetCamera),
                                             Field("priority", &CameraTriggerComponent::priority),
                                             Field("blendTime", &CameraTriggerComponent::blendTime));

/// An easing code of 5 or more (after the cut to 8 bits) leaves the waypoint's EaseInOut.
constexpr auto kCameraWaypointFields =
    Fields(Field("position", &CinematicWaypoint::position), Field("lookAt", &CinematicWaypoint::lookAt),
           Field("fov", &CinematicWaypoint::fov), Field("duration", &CinematicWaypoint::duration),
           Field("holdTime", &CinematicWaypoint::holdTime), RangedField("easing", &CinematicWaypoint::easing, 0, 4));

// Waypoints are nested objects described by kCameraWaypointFields, which therefore has to be
// defined first. The easing code is cut to 8 bits before its range is checked, so a stored 260
// becomes 4 and is accepted, while a stored 5 is refused.
constexpr auto kCinematicFields =
    Fields(Field("loop", &CinematicCameraComponent::loop),
           Field("autoPlay", &CinematicCameraComponent::autoPlay, kFieldAsNumber),
           Field("hideHUD", &CinematicCameraComponent::hideHUD, kFieldAsNumber),
           Field("disableInput", &CinematicCameraComponent::disableInput, kFieldAsNumber),
           Field("onCompleteNotify", &CinematicCameraComponent::onCompleteNotify),
           Field("onWaypointReachNotify", &CinematicCameraComponent::onWaypointReachNotify),
           ListField("waypoints", &CinematicCameraComponent::waypoints, kCameraWaypointFields));

} // namespace

// Makes the three camera records available for both reading and writing. No remap function is
// attached to them here, in contrast to the follow and look-at records of the controllers.
void RegisterCameraBehaviourRecords(SceneRecordTable& table)
{
    table.Add(MakeListedRecord<Camera2DBoundsComponent, kCamera2DBoundsFields>());
    table.Add(MakeListedRecord<CameraTriggerComponent, kCameraTriggerFields>());
    table.Add(MakeListedRecord<CinematicCameraComponent, kCinematicFields>());
}

} // namespace Orvek::Scene
