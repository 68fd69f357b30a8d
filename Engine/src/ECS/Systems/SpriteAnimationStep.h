#pragma once

namespace Orvek::ECS {

class World;
struct AnimatedSprite2DComponent;
struct Sprite2DComponent;

/// Advances an animated sprite by dt seconds, at most one frame a call; on a change the sprite takes the new
/// frame's source position and is marked for a new mesh. A frame index past the list (the list shrank) goes
/// back to frame 0; a speed that is negative or not a number, or a step that is not finite, advances nothing.
/// True when the frame changed.
bool StepSpriteAnimation(AnimatedSprite2DComponent& animation, Sprite2DComponent& sprite, float dt);

/// Advances every animated sprite of the world that has a sprite by dt; a sprite that changed frame takes that
/// frame's box collider when it has one of its own. The render system turns the new source into a mesh.
void StepSpriteAnimations(World& world, float dt);

} // namespace Orvek::ECS
