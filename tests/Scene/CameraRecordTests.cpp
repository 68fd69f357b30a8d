/*
 * Checks how the 2D camera bounds, camera trigger and cinematic camera records take malformed
 * values, with a single table of cases for the shared runner.
 */
#include <gtest/gtest.h>

#include "Scene/RecordCases.h"

namespace Orvek::Scene {
namespace {

using Testing::Fails;
using Testing::Keeps;
using Testing::Reads;

TEST(CameraRecordTest, MalformedValuesReadOrFailTheLoad)
{
    // additionalTargets takes several shapes: a lone 9 becomes a list of one, and an object gives
    // its values in key order, so {"b": 2, "a": 1} reads as 1, 2. Easing is narrowed to a byte and
    // then checked against 0 to 4: 261 becomes 5 and falls back to 3, 256 becomes 0 and is kept,
    // and 4.9 is cut to 4. A waypoint that is no object still takes its place in the list, filled
    // with defaults, so later waypoints keep their index, but an object in place of the list gives
    // no waypoints.
    Testing::RunRecordCases({
        Reads("camera2DBounds", R"({"minBounds": [3]})", "/minBounds", {0.0, 0.0}),
        Reads("camera2DBounds", R"({"additionalTargets": [5, 5, 7]})", "/additionalTargets", {5, 5, 7}),
        Reads("camera2DBounds", R"({"additionalTargets": 9})", "/additionalTargets", {9}),
        Reads("camera2DBounds", R"({"additionalTargets": {"b": 2, "a": 1}})", "/additionalTargets", {1, 2}),
        Reads("camera2DBounds", R"({"additionalTargets": []})", "/additionalTargets", nullptr),
        Reads("camera2DBounds", R"({"additionalTargets": null})", "/additionalTargets", nullptr),
        Fails("camera2DBounds", R"({"additionalTargets": [true]})", "type must be number, but is boolean"),
        Reads("camera2DBounds", R"({"followTarget": 12.7})", "/followTarget", 12),
        Fails("camera2DBounds", R"({"followTarget": false})", "type must be number, but is boolean"),
        Reads("camera2DBounds", R"({"autoZoomToFitTargets": false})", "/autoZoomToFitTargets", 0.0),
        Reads("camera2DBounds", R"({"currentZoom": 2.5})", "/currentZoom", 2.5),
        Reads("cameraTrigger", R"({"priority": 2.9})", "/priority", 2),
        Reads("cameraTrigger", R"({"halfExtents": [1, 2]})", "/halfExtents", {0.0, 0.0, 0.0}),
        Fails("cameraTrigger", R"({"targetCamera": true})", "type must be number, but is boolean"),
        Keeps("cinematicCamera", R"({"waypoints": [{"easing": 9}, 4, {"fov": 30}]})", "/waypoints", 3),
        Reads("cinematicCamera", R"({"waypoints": [{"easing": 9}, 4, {"fov": 30}]})", "/waypoints/0/easing", 3),
        Reads("cinematicCamera", R"({"waypoints": [{"easing": 9}, 4, {"fov": 30}]})", "/waypoints/1",
              {{"position", {0.0, 0.0, 0.0}},
               {"lookAt", {0.0, 0.0, 0.0}},
               {"fov", 60.0},
               {"duration", 2.0},
               {"holdTime", 0.0},
               {"easing", 3}}),
        Reads("cinematicCamera", R"({"waypoints": [{"easing": 9}, 4, {"fov": 30}]})", "/waypoints/2/fov", 30.0),
        Keeps("cinematicCamera", R"({"waypoints": {"a": {}}})", "/waypoints", 0),
        Reads("cinematicCamera", R"({"waypoints": [{"easing": 261}]})", "/waypoints/0/easing", 3),
        Reads("cinematicCamera", R"({"waypoints": [{"easing": 256}]})", "/waypoints/0/easing", 0),
        Reads("cinematicCamera", R"({"waypoints": [{"easing": 4.9}]})", "/waypoints/0/easing", 4),
        Reads("cinematicCamera", R"({"hideHUD": 0, "loop": 1})", "/hideHUD", 0.0),
        Fails("cinematicCamera", R"({"waypoints": [{"lookAt": [0, "up", 0]}]})", "type must be number, but is string"),
    });
}

} // namespace
} // namespace Orvek::Scene
