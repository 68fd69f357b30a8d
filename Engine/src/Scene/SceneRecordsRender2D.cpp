// Records of the 2D drawables: "sprite2D", "animatedSprite2D", "tilemap", "parallaxMachine" and "text", and
// the nine-slice block of the UI records.
#include "Scene/SceneRecordsRender2D.h"

#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/UIComponents.h"
#include "Scene/RecordFieldList.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using namespace ECS;

namespace {

// Shared by sprite, normal map, tileset, parallax layer and nine-slice paths, so changing it moves
// the limit for all of them.
constexpr std::size_t kMaxSpritePath = 4096;
// Applies to each side separately, so the largest map has 4096 * 4096 = 16,777,216 cells.
constexpr uint32_t kMaxTilemapSide = 4096;
constexpr std::size_t kMaxParallaxLayers = 64;

// Looks at the switch alone. Offset, colour and scale set on a sprite whose shadow is off are not
// saved, and after a load they are back at their defaults.
bool HasDropShadow(const Sprite2DComponent& sprite) { return sprite.dropShadow; }

constexpr auto kSpriteFields = Fields(
    BoundedField("texturePath", &Sprite2DComponent::texturePath, kMaxSpritePath),
    BoundedField("normalMapPath", &Sprite2DComponent::normalMapPath, kMaxSpritePath, kFieldOmitEmpty),
    Field("srcX", &Sprite2DComponent::srcX), Field("srcY", &Sprite2DComponent::srcY),
    Field("srcWidth", &Sprite2DComponent::srcWidth), Field("srcHeight", &Sprite2DComponent::srcHeight),
    Field("size", &Sprite2DComponent::size), Field("pivot", &Sprite2DComponent::pivot),
    Field("tint", &Sprite2DComponent::tint), Field("alpha", &Sprite2DComponent::alpha),
    Field("sortingLayer", &Sprite2DComponent::sortingLayer, kFieldAsNumber),
    Field("orderInLayer", &Sprite2DComponent::orderInLayer, kFieldAsNumber), Field("flipX", &Sprite2DComponent::flipX),
    Field("flipY", &Sprite2DComponent::flipY), Field("visible", &Sprite2DComponent::visible, kFieldAsNumber),
    // A sprite without a drop shadow keeps none of its shadow settings in the file.
    Field("dropShadow", &Sprite2DComponent::dropShadow).WrittenWhen(&HasDropShadow),
    Field("shadowOffset", &Sprite2DComponent::shadowOffset).WrittenWhen(&HasDropShadow),
    Field("shadowColor", &Sprite2DComponent::shadowColor, kFieldInPlace).WrittenWhen(&HasDropShadow),
    Field("shadowScale", &Sprite2DComponent::shadowScale).WrittenWhen(&HasDropShadow));

// Describes one element of "frames". It has to be declared before the animated sprite's list,
// which takes it as an argument.
constexpr auto kSpriteFrameFields = Fields(Field("srcX", &SpriteFrame::srcX), Field("srcY", &SpriteFrame::srcY),
                                           Field("duration", &SpriteFrame::duration));

constexpr auto kAnimatedSpriteFields =
    Fields(ListField("frames", &AnimatedSprite2DComponent::frames, kSpriteFrameFields),
           Field("playing", &AnimatedSprite2DComponent::playing), Field("loop", &AnimatedSprite2DComponent::loop),
           Field("playbackSpeed", &AnimatedSprite2DComponent::playbackSpeed));

/// One mask flag per cell, with the width and height just read (64-bit, so no product wraps).
std::size_t TilemapCells(const TilemapComponent& tilemap) { return uint64_t{tilemap.width} * tilemap.height; }

// Both conditions count: a mask left in memory after collision was switched off is not saved, and
// collision without a mask writes no "collisionMask" key. The "hasCollision" key has no such
// condition and is listed on its own.
bool HasCollisionMask(const TilemapComponent& tilemap)
{
    return tilemap.hasCollision && !tilemap.collisionMask.empty();
}

// Width and height have to stay ahead of "collisionMask", because the limit on its entries is
// computed from the sides already read. A 20 by 15 map allows 300 flags; with the mask listed
// first, the product would come from the default sides.
constexpr auto kTilemapFields =
    Fields(Field("width", &TilemapComponent::width).AtMost(kMaxTilemapSide),
           Field("height", &TilemapComponent::height).AtMost(kMaxTilemapSide),
           ListField("tiles", &TilemapComponent::tiles, kFieldStrictArray),
           BoundedField("tilesetPath", &TilemapComponent::tilesetPath, kMaxSpritePath),
           Field("tileWidth", &TilemapComponent::tileWidth), Field("tileHeight", &TilemapComponent::tileHeight),
           Field("tilesetColumns", &TilemapComponent::tilesetColumns),
           Field("worldTileWidth", &TilemapComponent::worldTileWidth),
           Field("worldTileHeight", &TilemapComponent::worldTileHeight),
           Field("hasCollision", &TilemapComponent::hasCollision, kFieldAsNumber),
           ListField("collisionMask", &TilemapComponent::collisionMask)
               .AtMostEntries(&TilemapCells, "tilemap")
               .WrittenWhen(&HasCollisionMask));

// Describes one element of "layers" and is used for both reading and writing, so a key added here
// reaches every layer of a parallax machine.
constexpr auto kParallaxLayerFields =
    Fields(BoundedField("texturePath", &ParallaxLayer::texturePath, kMaxSpritePath),
           Field("distance", &ParallaxLayer::distance), Field("speedMultiplier", &ParallaxLayer::speedMultiplier),
           Field("offset", &ParallaxLayer::offset), Field("scale", &ParallaxLayer::scale),
           Field("tint", &ParallaxLayer::tint), Field("alpha", &ParallaxLayer::alpha),
           Field("repeatX", &ParallaxLayer::repeatX), Field("repeatY", &ParallaxLayer::repeatY),
           Field("visible", &ParallaxLayer::visible), Field("sortOrder", &ParallaxLayer::sortOrder));

// The entry limit takes a constant here, where the tilemap's mask passes a function, because the
// number of layers depends on no other field of the record.
constexpr auto kParallaxFields = Fields(Field("enabled", &ParallaxMachineComponent::enabled),
                                        Field("globalSpeed", &ParallaxMachineComponent::globalSpeed),
                                        Field("origin", &ParallaxMachineComponent::origin),
                                        Field("autoScrollSpeed", &ParallaxMachineComponent::autoScrollSpeed),
                                        ListField("layers", &ParallaxMachineComponent::layers, kParallaxLayerFields)
                                            .AtMostEntries(kMaxParallaxLayers, "parallaxMachine"));

/// The strings are not cut; the rasteriser bounds the texture size it makes.
constexpr auto kTextFields =
    Fields(Field("text", &TextComponent::text), Field("fontPath", &TextComponent::fontPath),
           Field("fontSize", &TextComponent::fontSize), Field("wrapWidth", &TextComponent::wrapWidth),
           Field("textureWidth", &TextComponent::textureWidth), Field("textureHeight", &TextComponent::textureHeight),
           Field("textColor", &TextComponent::textColor), Field("bgColor", &TextComponent::bgColor),
           Field("bgOpacity", &TextComponent::bgOpacity),
           RangedField("horizontalAlign", &TextComponent::horizontalAlign, 0, 2),
           Field("paddingX", &TextComponent::paddingX), Field("paddingY", &TextComponent::paddingY));

// Does two things the field list cannot: it rejects a record that is no object, and it marks the
// loaded text as dirty.
TextComponent ReadText(const Json& record)
{
    if (!record.is_object()) {
        (void)record.value("text", std::string()); // value-with-default reads: type error 306
    }
    TextComponent text = ReadRecordFields<TextComponent>(record, kTextFields);
    // "dirty" has no key in the list, so no file can set it. It is raised after the read, whatever
    // the component's default is.
    text.dirty = true;
    return text;
}

// Adds nothing to the plain list write; it exists because a record with its own reader is
// registered as a pair of functions.
Json WriteText(const TextComponent& text) { return WriteRecordFields(text, kTextFields); }

constexpr auto kNineSliceFields =
    Fields(BoundedField("texturePath", &GUI::NineSlice::texturePath, kMaxSpritePath),
           Field("borderLeft", &GUI::NineSlice::borderLeft), Field("borderRight", &GUI::NineSlice::borderRight),
           Field("borderTop", &GUI::NineSlice::borderTop), Field("borderBottom", &GUI::NineSlice::borderBottom));

} // namespace

// The caller's slice is the starting point and is not reset first: a block holding only
// "borderLeft" changes that border and leaves the path and the other three borders as they were.
void DeserializeNineSlice(const Json& block, GUI::NineSlice& slice) { ReadFields(block, slice, kNineSliceFields); }

// One positive border is enough: a path with borders 0, 0, 4, 0 counts, while the same path with
// all borders at 0 does not. A negative border counts as none, and borders without a path are
// ignored.
bool HasNineSlice(const GUI::NineSlice& slice)
{
    return !slice.texturePath.empty() &&
           (slice.borderLeft > 0.0f || slice.borderRight > 0.0f || slice.borderTop > 0.0f || slice.borderBottom > 0.0f);
}

// Does not ask HasNineSlice itself, so an empty slice also gives a block; leaving it out is up to
// the caller.
Json SerializeNineSlice(const GUI::NineSlice& slice) { return WriteRecordFields(slice, kNineSliceFields); }

// Four of the components need nothing beyond their field lists, so their records are made from the
// list alone. A component that needs an extra step on load has to take the route of the text
// record, with functions of its own.
void RegisterRender2DRecords(SceneRecordTable& table)
{
    table.Add(MakeListedRecord<Sprite2DComponent, kSpriteFields>());
    table.Add(MakeListedRecord<AnimatedSprite2DComponent, kAnimatedSpriteFields>());
    table.Add(MakeListedRecord<TilemapComponent, kTilemapFields>());
    table.Add(MakeListedRecord<ParallaxMachineComponent, kParallaxFields>());
    // MakeListedRecord would bypass ReadText, and with it the object check and the dirty flag.
    // DescribedBy still attaches the field list to the record.
    table.Add(DescribedBy<TextComponent, kTextFields>(MakeSceneRecord<TextComponent, &ReadText, &WriteText>()));
}

} // namespace Orvek::Scene
