#pragma once

// Records of the objects that act physically on others or are acted on: "conveyor", "gravityZone",
// "movingPlatform", "pushable", "grabbable", "tether" and "jellyMesh".

namespace Orvek::Scene {

class SceneRecordTable;

void RegisterWorldObjectRecords(SceneRecordTable& table);

} // namespace Orvek::Scene
