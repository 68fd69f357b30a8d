/*
 * Lets scripts change an entity's 2D sprite and control its frame animation by writing straight
 * into the components. Edits to the look of the sprite pass through ChangeSprite, which also
 * raises the flag that has the sprite read again, while order, visibility and animation are
 * written without it. Where the World or the component is absent, setters do nothing and getters
 * return an empty or zero value.
 */
#include "Scripting/ScriptBindingsSprite.h"

#include <angelscript.h>

#include <string>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/World.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptRegistration.h"
#include "Scripting/ScriptServices.h"

namespace Orvek::Scripting {

namespace {

// T picks the component type to look up. The result is null without a World or without that
// component, and callers test it before each use.
template <typename T>
T* FindSpriteComponent(uint64_t entity)
{
    ECS::World* world = ActiveScriptServices().world;
    return world != nullptr ? world->GetComponent<T>(entity) : nullptr;
}

/// Applies change to the entity's sprite and tells the render system to read it again.
template <typename F>
void ChangeSprite(uint64_t entity, F change)
{
    // The flag goes up whenever the sprite exists, even if the new value equals the old one, so a
    // script that sets the same colour each frame has the sprite read again each time.
    if (auto* sprite = FindSpriteComponent<ECS::Sprite2DComponent>(entity)) {
        change(*sprite);
        sprite->sourceDirty = true;
    }
}

// An empty path clears the texture; any other goes through the same check as every script-supplied path.
void SpriteSetTexture(uint64_t entity, const std::string& path)
{
    // The empty path is tested first so that clearing never reaches the path check. A refused path
    // returns before the sprite is touched, and the old texture stays.
    if (!path.empty() && !ValidateScriptAssetPath(path, "Sprite_SetTexture")) {
        return;
    }
    ChangeSprite(entity, [&](ECS::Sprite2DComponent& s) { s.texturePath = path; });
}
std::string SpriteGetTexture(uint64_t entity)
{
    const auto* sprite = FindSpriteComponent<ECS::Sprite2DComponent>(entity);
    return sprite != nullptr ? sprite->texturePath : std::string();
}
// Colour and opacity are separate fields: r, g and b go to the tint and a to alpha, the same field
// SpriteSetAlpha writes. The values are stored as given, with no clamping to a range.
void SpriteSetColor(uint64_t entity, float r, float g, float b, float a)
{
    ChangeSprite(entity, [&](ECS::Sprite2DComponent& s) {
        s.tint = Math::Vector3{r, g, b};
        s.alpha = a;
    });
}
void SpriteSetAlpha(uint64_t entity, float alpha)
{
    ChangeSprite(entity, [&](ECS::Sprite2DComponent& s) { s.alpha = alpha; });
}
void SpriteSetFlipX(uint64_t entity, bool flip)
{
    ChangeSprite(entity, [&](ECS::Sprite2DComponent& s) { s.flipX = flip; });
}
void SpriteSetFlipY(uint64_t entity, bool flip)
{
    ChangeSprite(entity, [&](ECS::Sprite2DComponent& s) { s.flipY = flip; });
}
// Drawing order is read every frame: no change flag.
void SpriteSetSortOrder(uint64_t entity, int order)
{
    if (auto* sprite = FindSpriteComponent<ECS::Sprite2DComponent>(entity)) {
        sprite->orderInLayer = order;
    }
}
// The transform's flag, so it works on any entity with a transform; either flag hides a sprite.
void SpriteSetVisible(uint64_t entity, bool visible)
{
    if (auto* transform = FindSpriteComponent<ECS::TransformComponent>(entity)) {
        transform->visible = visible;
    }
}
// The entity has one animation: the name is not used.
void SpriteAnimPlay(uint64_t entity, const std::string&)
{
    if (auto* anim = FindSpriteComponent<ECS::AnimatedSprite2DComponent>(entity)) {
        // Restarts from the first frame even if the animation is already playing, so a script that
        // calls this every frame holds it at the start. The finished mark is cleared as well, so
        // an animation that had ended can run again.
        anim->playing = true;
        anim->currentFrame = 0;
        anim->frameTimer = 0.0f;
        anim->finished = false;
    }
}
// Acts as a pause in that frame and timer keep their values, but SpriteAnimPlay does not resume
// from them: it goes back to frame 0.
void SpriteAnimStop(uint64_t entity)
{
    if (auto* anim = FindSpriteComponent<ECS::AnimatedSprite2DComponent>(entity)) {
        anim->playing = false;
    }
}
// Stored unchecked, zero and negative speeds included. Frame, timer and playing state are left as
// they are.
void SpriteAnimSetSpeed(uint64_t entity, float speed)
{
    if (auto* anim = FindSpriteComponent<ECS::AnimatedSprite2DComponent>(entity)) {
        anim->playbackSpeed = speed;
    }
}
bool SpriteAnimIsPlaying(uint64_t entity)
{
    const auto* anim = FindSpriteComponent<ECS::AnimatedSprite2DComponent>(entity);
    return anim != nullptr && anim->playing;
}
// A result of 0 means either the first frame or no animation at all; this function does not tell
// them apart.
uint32_t SpriteAnimGetCurrentFrame(uint64_t entity)
{
    const auto* anim = FindSpriteComponent<ECS::AnimatedSprite2DComponent>(entity);
    return anim != nullptr ? anim->currentFrame : 0;
}

} // namespace

void RegisterSpriteBindings(asIScriptEngine* engine)
{
    // The script declaration and the C++ function in a row must match in parameter order and type,
    // as with the four floats of Sprite_SetColor, which arrive as r, g, b, a.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("void Sprite_SetTexture(uint64, const string &in)", SpriteSetTexture),
        ORVEK_SCRIPT_ROW("string Sprite_GetTexture(uint64)", SpriteGetTexture),
        ORVEK_SCRIPT_ROW("void Sprite_SetColor(uint64, float, float, float, float)", SpriteSetColor),
        ORVEK_SCRIPT_ROW("void Sprite_SetAlpha(uint64, float)", SpriteSetAlpha),
        ORVEK_SCRIPT_ROW("void Sprite_SetFlipX(uint64, bool)", SpriteSetFlipX),
        ORVEK_SCRIPT_ROW("void Sprite_SetFlipY(uint64, bool)", SpriteSetFlipY),
        ORVEK_SCRIPT_ROW("void Sprite_SetSortOrder(uint64, int)", SpriteSetSortOrder),
        ORVEK_SCRIPT_ROW("void Sprite_SetVisible(uint64, bool)", SpriteSetVisible),
        ORVEK_SCRIPT_ROW("void SpriteAnim_Play(uint64, const string &in)", SpriteAnimPlay),
        ORVEK_SCRIPT_ROW("void SpriteAnim_Stop(uint64)", SpriteAnimStop),
        ORVEK_SCRIPT_ROW("void SpriteAnim_SetSpeed(uint64, float)", SpriteAnimSetSpeed),
        ORVEK_SCRIPT_ROW("bool SpriteAnim_IsPlaying(uint64)", SpriteAnimIsPlaying),
        ORVEK_SCRIPT_ROW("uint SpriteAnim_GetCurrentFrame(uint64)", SpriteAnimGetCurrentFrame),
    };
    RegisterGlobalFunctions(engine, "Orvek::Scripting::RegisterSpriteBindings", kRows);
}

} // namespace Orvek::Scripting
