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

constexpr std::size_t kMaxPath = 4096;
constexpr uint32_t kMaxTilemapSide = 4096;
constexpr std::size_t kMaxParallaxLayers = 64;

bool HasDropShadow(const Sprite2DComponent& sprite) { return sprite.dropShadow; }

using S = Sprite2DComponent;

constexpr auto kSpriteFields = Fields(
    BoundedField("texturePath", &S::texturePath, kMaxPath),
    BoundedField("normalMapPath", &S::normalMapPath, kMaxPath, kFieldOmitEmpty), Field("srcX", &S::srcX),
    Field("srcY", &S::srcY), Field("srcWidth", &S::srcWidth), Field("srcHeight", &S::srcHeight),
    Field("size", &S::size), Field("pivot", &S::pivot), Field("tint", &S::tint), Field("alpha", &S::alpha),
    Field("sortingLayer", &S::sortingLayer, kFieldAsNumber), Field("orderInLayer", &S::orderInLayer, kFieldAsNumber),
    Field("flipX", &S::flipX), Field("flipY", &S::flipY), Field("visible", &S::visible, kFieldAsNumber),
    // A sprite without a drop shadow keeps none of its shadow settings in the file.
    Field("dropShadow", &S::dropShadow).WrittenWhen(&HasDropShadow),
    Field("shadowOffset", &S::shadowOffset).WrittenWhen(&HasDropShadow),
    Field("shadowColor", &S::shadowColor, kFieldInPlace).WrittenWhen(&HasDropShadow),
    Field("shadowScale", &S::shadowScale).WrittenWhen(&HasDropShadow));

constexpr auto kSpriteFrameFields = Fields(Field("srcX", &SpriteFrame::srcX), Field("srcY", &SpriteFrame::srcY),
                                           Field("duration", &SpriteFrame::duration));

constexpr auto kAnimatedSpriteFields =
    Fields(ListField("frames", &AnimatedSprite2DComponent::frames, kSpriteFrameFields),
           Field("playing", &AnimatedSprite2DComponent::playing), Field("loop", &AnimatedSprite2DComponent::loop),
           Field("playbackSpeed", &AnimatedSprite2DComponent::playbackSpeed));

using M = TilemapComponent;

/// One mask flag per cell, with the width and height just read (64-bit, so no product wraps).
std::size_t TilemapCells(const M& tilemap) { return uint64_t{tilemap.width} * tilemap.height; }

bool HasCollisionMask(const M& tilemap) { return tilemap.hasCollision && !tilemap.collisionMask.empty(); }

constexpr auto kTilemapFields =
    Fields(Field("width", &M::width).AtMost(kMaxTilemapSide), Field("height", &M::height).AtMost(kMaxTilemapSide),
           ListField("tiles", &M::tiles, kFieldStrictArray), BoundedField("tilesetPath", &M::tilesetPath, kMaxPath),
           Field("tileWidth", &M::tileWidth), Field("tileHeight", &M::tileHeight),
           Field("tilesetColumns", &M::tilesetColumns), Field("worldTileWidth", &M::worldTileWidth),
           Field("worldTileHeight", &M::worldTileHeight), Field("hasCollision", &M::hasCollision, kFieldAsNumber),
           ListField("collisionMask", &M::collisionMask)
               .AtMostEntries(&TilemapCells, "tilemap")
               .WrittenWhen(&HasCollisionMask));

using L = ParallaxLayer;

constexpr auto kParallaxLayerFields =
    Fields(BoundedField("texturePath", &L::texturePath, kMaxPath), Field("distance", &L::distance),
           Field("speedMultiplier", &L::speedMultiplier), Field("offset", &L::offset), Field("scale", &L::scale),
           Field("tint", &L::tint), Field("alpha", &L::alpha), Field("repeatX", &L::repeatX),
           Field("repeatY", &L::repeatY), Field("visible", &L::visible), Field("sortOrder", &L::sortOrder));

constexpr auto kParallaxFields = Fields(Field("enabled", &ParallaxMachineComponent::enabled),
                                        Field("globalSpeed", &ParallaxMachineComponent::globalSpeed),
                                        Field("origin", &ParallaxMachineComponent::origin),
                                        Field("autoScrollSpeed", &ParallaxMachineComponent::autoScrollSpeed),
                                        ListField("layers", &ParallaxMachineComponent::layers, kParallaxLayerFields)
                                            .AtMostEntries(kMaxParallaxLayers, "parallaxMachine"));

using X = TextComponent;

/// The strings are not cut; the rasteriser bounds the texture size it makes.
constexpr auto kTextFields =
    Fields(Field("text", &X::text), Field("fontPath", &X::fontPath), Field("fontSize", &X::fontSize),
           Field("wrapWidth", &X::wrapWidth), Field("textureWidth", &X::textureWidth),
           Field("textureHeight", &X::textureHeight), Field("textColor", &X::textColor), Field("bgColor", &X::bgColor),
           Field("bgOpacity", &X::bgOpacity), RangedField("horizontalAlign", &X::horizontalAlign, 0, 2),
           Field("paddingX", &X::paddingX), Field("paddingY", &X::paddingY));

TextComponent ReadText(const Json& record)
{
    if (!record.is_object()) {
        (void)record.value("text", std::string()); // value-with-default reads: type error 306
    }
    TextComponent text = ReadRecordFields<TextComponent>(record, kTextFields);
    text.dirty = true;
    return text;
}

Json WriteText(const TextComponent& text) { return WriteRecordFields(text, kTextFields); }

constexpr auto kNineSliceFields =
    Fields(BoundedField("texturePath", &GUI::NineSlice::texturePath, kMaxPath),
           Field("borderLeft", &GUI::NineSlice::borderLeft), Field("borderRight", &GUI::NineSlice::borderRight),
           Field("borderTop", &GUI::NineSlice::borderTop), Field("borderBottom", &GUI::NineSlice::borderBottom));

} // namespace

void DeserializeNineSlice(const Json& block, GUI::NineSlice& slice) { ReadFields(block, slice, kNineSliceFields); }

bool HasNineSlice(const GUI::NineSlice& slice)
{
    return !slice.texturePath.empty() &&
           (slice.borderLeft > 0.0f || slice.borderRight > 0.0f || slice.borderTop > 0.0f || slice.borderBottom > 0.0f);
}

Json SerializeNineSlice(const GUI::NineSlice& slice) { return WriteRecordFields(slice, kNineSliceFields); }

void RegisterRender2DRecords(SceneRecordTable& table)
{
    table.Add(MakeListedRecord<Sprite2DComponent, kSpriteFields>("sprite2D"));
    table.Add(MakeListedRecord<AnimatedSprite2DComponent, kAnimatedSpriteFields>("animatedSprite2D"));
    table.Add(MakeListedRecord<TilemapComponent, kTilemapFields>("tilemap"));
    table.Add(MakeListedRecord<ParallaxMachineComponent, kParallaxFields>("parallaxMachine"));
    table.Add(MakeSceneRecord<TextComponent, &ReadText, &WriteText>("text"));
}

} // namespace Orvek::Scene
