#pragma once

namespace Orvek::ECS {

struct AnimatedSprite2DComponent;
struct Sprite2DComponent;

/// Advances an animated sprite by dt seconds, at most one frame a call; on a change the sprite takes the new
/// frame's source position and is marked for a new mesh. A frame index past the list (the list shrank) goes
/// back to frame 0; a speed that is negative or not a number, or a step that is not finite, advances nothing.
/// True when the frame changed.
bool StepSpriteAnimation(AnimatedSprite2DComponent& animation, Sprite2DComponent& sprite, float dt);

} // namespace Orvek::ECS
