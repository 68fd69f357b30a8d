#pragma once

#include "ECS/Entity.h"

namespace Orvek::Gameplay {

/// Record and rewind as game code drives it: start and stop an entity's or the scene's recording, look back,
/// and ask what rewinds. Its owner keeps the World, the physics back-ends and the frame update to itself.
class IRewindControl {
public:
    virtual ~IRewindControl() = default;

    virtual void StartEntity(ECS::Entity entity) = 0;
    virtual void StopEntity(ECS::Entity entity) = 0;
    virtual void StartScene() = 0;
    virtual void StopScene() = 0;
    /// Shows, for every scene recording, the snapshot nearest to seconds before its newest; changes no state.
    virtual void SeekScene(float seconds) = 0;
    /// Playback time of the first scene recording (0 when there is none).
    virtual float GetCurrentTime() const = 0;
    virtual float GetRecordedDuration() const = 0;
    /// Some entity or scene rewound in the last update.
    virtual bool IsAnyRewinding() const = 0;
    /// A scene rewound in the last update.
    virtual bool IsSceneRewinding() const = 0;
};

} // namespace Orvek::Gameplay
