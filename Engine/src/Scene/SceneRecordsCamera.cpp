// Records of the camera behaviours: "camera2DBounds", "cameraTrigger" and "cinematicCamera". Their entity
// fields keep the number stored in the file: the loader does not convert them.
#include "ECS/Components/CameraBehaviourComponents.h"
#include "Scene/RecordFieldList.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using namespace ECS;

namespace {

using B = Camera2DBoundsComponent;

constexpr auto kCamera2DBoundsFields =
    Fields(Field("useBounds", &B::useBounds), Field("minBounds", &B::minBounds), Field("maxBounds", &B::maxBounds),
           Field("boundsPadding", &B::boundsPadding), Field("followTarget", &B::followTarget),
           Field("followSmoothing", &B::followSmoothing), Field("followOffset", &B::followOffset),
           Field("minZoom", &B::minZoom), Field("maxZoom", &B::maxZoom), Field("currentZoom", &B::currentZoom),
           Field("targetZoom", &B::targetZoom), Field("zoomSmoothing", &B::zoomSmoothing),
           Field("deadZoneSize", &B::deadZoneSize), Field("lookAheadDistance", &B::lookAheadDistance),
           Field("lookAheadSmoothing", &B::lookAheadSmoothing), Field("shakeFrequency", &B::shakeFrequency),
           ListField("additionalTargets", &B::additionalTargets, kFieldAnyContainer | kFieldOmitEmpty),
           Field("multiTargetPadding", &B::multiTargetPadding),
           Field("autoZoomToFitTargets", &B::autoZoomToFitTargets, kFieldAsNumber));

constexpr auto kCameraTriggerFields = Fields(Field("halfExtents", &CameraTriggerComponent::halfExtents),
                                             Field("targetCamera", &CameraTriggerComponent::targetCamera),
                                             Field("priority", &CameraTriggerComponent::priority),
                                             Field("blendTime", &CameraTriggerComponent::blendTime));

/// An easing code of 5 or more (after the cut to 8 bits) leaves the waypoint's EaseInOut.
constexpr auto kWaypointFields =
    Fields(Field("position", &CinematicWaypoint::position), Field("lookAt", &CinematicWaypoint::lookAt),
           Field("fov", &CinematicWaypoint::fov), Field("duration", &CinematicWaypoint::duration),
           Field("holdTime", &CinematicWaypoint::holdTime), RangedField("easing", &CinematicWaypoint::easing, 0, 4));

using K = CinematicCameraComponent;

constexpr auto kCinematicFields =
    Fields(Field("loop", &K::loop), Field("autoPlay", &K::autoPlay, kFieldAsNumber),
           Field("hideHUD", &K::hideHUD, kFieldAsNumber), Field("disableInput", &K::disableInput, kFieldAsNumber),
           Field("onCompleteNotify", &K::onCompleteNotify), Field("onWaypointReachNotify", &K::onWaypointReachNotify),
           ListField("waypoints", &K::waypoints, kWaypointFields));

} // namespace

void RegisterCameraBehaviourRecords(SceneRecordTable& table)
{
    table.Add(MakeListedRecord<Camera2DBoundsComponent, kCamera2DBoundsFields>("camera2DBounds"));
    table.Add(MakeListedRecord<CameraTriggerComponent, kCameraTriggerFields>("cameraTrigger"));
    table.Add(MakeListedRecord<CinematicCameraComponent, kCinematicFields>("cinematicCamera"));
}

} // namespace Orvek::Scene
