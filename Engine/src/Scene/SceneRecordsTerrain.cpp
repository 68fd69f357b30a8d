// Records of the ground and the plants: "terrain", "terrain2d", "grassVolume", "shrubVolume", "treeVolume"
// and "vegetation".
#include "ECS/Components/TerrainComponents.h"
#include "Scene/RecordFieldList.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using namespace ECS;

namespace {

// Shared byte limit for each texture and asset path in the records below.
constexpr std::size_t kMaxTerrainPath = 4096;
// Limit for one side of the grid. With both sides at 4096 there are 16777216 heights and 67108864
// layer weights, which is the most the two array limits below can come to.
constexpr uint32_t kMaxGridSide = 4096;

// Used by both ReadTerrainLayers and WriteTerrain, so a layer field added here is loaded and saved
// alike.
constexpr auto kTerrainLayerFields = Fields(BoundedField("texturePath", &TerrainLayer::texturePath, kMaxTerrainPath),
                                            Field("tileScale", &TerrainLayer::tileScale));

/// One height per grid point, with the grid just read (64-bit, so no product wraps).
std::size_t GridPoints(const TerrainComponent& terrain) { return uint64_t{terrain.gridWidth} * terrain.gridHeight; }
/// Four layer weights per grid point.
std::size_t SplatWeights(const TerrainComponent& terrain) { return 4 * GridPoints(terrain); }

// The order matters: both grid sides must be read before the two arrays, because GridPoints and
// SplatWeights work out the array limits from the component as filled so far. A 3 by 2 grid allows
// 6 heights and 24 weights; with the arrays moved up, they would be measured against the default
// grid. "layers" is missing from the list because it fills a fixed array by index.
constexpr auto kTerrainFields =
    Fields(Field("gridWidth", &TerrainComponent::gridWidth, kFieldAsNumber).AtMost(kMaxGridSide),
           Field("gridHeight", &TerrainComponent::gridHeight, kFieldAsNumber).AtMost(kMaxGridSide),
           Field("cellSize", &TerrainComponent::cellSize), Field("maxHeight", &TerrainComponent::maxHeight),
           ListField("heightmap", &TerrainComponent::heightmap, kFieldExact).AtMostEntries(&GridPoints, "terrain"),
           ListField("splatmap", &TerrainComponent::splatmap, kFieldExact).AtMostEntries(&SplatWeights, "terrain"));

/// The four fixed layers, taken by index: a value that is no array (nor null, nor an empty object) raises
/// type error 305, and elements past the fourth are ignored.
void ReadTerrainLayers(const Json& record, TerrainComponent& terrain)
{
    const Json* layers = FindField(record, "layers");
    if (layers == nullptr) {
        return;
    }
    // Both bounds are needed: a file with two layers leaves the other two at their defaults.
    // size() is 0 for null and for an empty object, so the loop never starts, but 1 for a plain
    // number or string, which is how such a value reaches the indexing that throws.
    for (std::size_t i = 0; i < terrain.layers.size() && i < layers->size(); ++i) {
        ReadFields((*layers)[i], terrain.layers[i], kTerrainLayerFields);
    }
}

TerrainComponent ReadTerrain(const Json& record)
{
    TerrainComponent terrain = ReadRecordFields<TerrainComponent>(record, kTerrainFields);
    ReadTerrainLayers(record, terrain);
    // The flag is not in the field list, so it is neither stored nor read; a terrain built from a
    // record starts with it set, whatever the file says.
    terrain.dirty = true;
    return terrain;
}

// Mirror of ReadTerrain: the listed fields first, then one object per layer. Layers still at their
// defaults are written too, so an entry's index in the array stays the index of its layer.
Json WriteTerrain(const TerrainComponent& terrain)
{
    Json out = WriteRecordFields(terrain, kTerrainFields);
    Json layers = Json::array();
    for (const TerrainLayer& layer : terrain.layers) {
        layers.push_back(WriteRecordFields(layer, kTerrainLayerFields));
    }
    out["layers"] = std::move(layers);
    return out;
}

// This list and the ones below serve loading and saving at once through MakeListedRecord. Renaming
// a key therefore also changes what is looked up, and scenes saved under the former key lose that
// value.
constexpr auto kTerrain2DFields =
    Fields(ListField("controlPoints", &Terrain2DComponent::controlPoints, kFieldAnyContainer),
           Field("depth", &Terrain2DComponent::depth), Field("uvScale", &Terrain2DComponent::uvScale),
           BoundedField("texturePath", &Terrain2DComponent::texturePath, kMaxTerrainPath),
           Field("autoColliders", &Terrain2DComponent::autoColliders, kFieldAsNumber));

constexpr auto kGrassFields =
    Fields(Field("halfExtents", &GrassVolumeComponent::halfExtents), Field("density", &GrassVolumeComponent::density),
           Field("bladeHeight", &GrassVolumeComponent::bladeHeight),
           Field("bladeHeightVariance", &GrassVolumeComponent::bladeHeightVariance),
           Field("bladeWidth", &GrassVolumeComponent::bladeWidth), Field("baseColor", &GrassVolumeComponent::baseColor),
           Field("tipColor", &GrassVolumeComponent::tipColor),
           Field("windSwayStrength", &GrassVolumeComponent::windSwayStrength),
           BoundedField("customAssetPath", &GrassVolumeComponent::customAssetPath, kMaxTerrainPath, kFieldOmitEmpty));

// Flags belong to single fields: "width" is the one entry here marked kFieldExact, so take care
// when copying a neighbouring line for a new field.
constexpr auto kShrubFields =
    Fields(Field("halfExtents", &ShrubVolumeComponent::halfExtents), Field("density", &ShrubVolumeComponent::density),
           Field("shrubHeight", &ShrubVolumeComponent::shrubHeight),
           Field("heightVariance", &ShrubVolumeComponent::heightVariance),
           Field("width", &ShrubVolumeComponent::width, kFieldExact),
           Field("baseColor", &ShrubVolumeComponent::baseColor), Field("tipColor", &ShrubVolumeComponent::tipColor),
           Field("windSwayStrength", &ShrubVolumeComponent::windSwayStrength),
           Field("quadsPerShrub", &ShrubVolumeComponent::quadsPerShrub),
           BoundedField("customAssetPath", &ShrubVolumeComponent::customAssetPath, kMaxTerrainPath, kFieldOmitEmpty));

// The tree type is compared before it is cut to a byte, so 256 counts as 256 and falls outside 0
// to 1 instead of passing as 0.
constexpr auto kTreeFields = Fields(
    Field("halfExtents", &TreeVolumeComponent::halfExtents), Field("density", &TreeVolumeComponent::density),
    RangedField("treeType", &TreeVolumeComponent::treeType, 0, 1, kFieldWide),
    Field("trunkHeight", &TreeVolumeComponent::trunkHeight), Field("trunkWidth", &TreeVolumeComponent::trunkWidth),
    Field("canopyRadius", &TreeVolumeComponent::canopyRadius),
    Field("canopyOffset", &TreeVolumeComponent::canopyOffset), Field("trunkColor", &TreeVolumeComponent::trunkColor),
    Field("canopyBaseColor", &TreeVolumeComponent::canopyBaseColor),
    Field("canopyTipColor", &TreeVolumeComponent::canopyTipColor),
    Field("springCanopyColor", &TreeVolumeComponent::springCanopyColor),
    Field("summerCanopyColor", &TreeVolumeComponent::summerCanopyColor),
    Field("fallCanopyColor", &TreeVolumeComponent::fallCanopyColor),
    Field("windSwayStrength", &TreeVolumeComponent::windSwayStrength),
    Field("canopyQuads", &TreeVolumeComponent::canopyQuads),
    Field("minHeightScale", &TreeVolumeComponent::minHeightScale),
    Field("maxHeightScale", &TreeVolumeComponent::maxHeightScale),
    BoundedField("barkTexturePath", &TreeVolumeComponent::barkTexturePath, kMaxTerrainPath, kFieldOmitEmpty),
    BoundedField("canopyTexturePath", &TreeVolumeComponent::canopyTexturePath, kMaxTerrainPath, kFieldOmitEmpty));

constexpr auto kVegetationFields =
    Fields(Field("swayStrength", &VegetationComponent::swayStrength),
           Field("swayFrequency", &VegetationComponent::swayFrequency),
           Field("useVertexColorWeight", &VegetationComponent::useVertexColorWeight, kFieldAsNumber));

} // namespace

// The terrain needs its own pair of functions for the fixed layers and the flag set after loading.
// The other five are fully described by their lists.
void RegisterTerrainRecords(SceneRecordTable& table)
{
    table.Add(MakeSceneRecord<TerrainComponent, &ReadTerrain, &WriteTerrain>());
    table.Add(MakeListedRecord<Terrain2DComponent, kTerrain2DFields>());
    table.Add(MakeListedRecord<GrassVolumeComponent, kGrassFields>());
    table.Add(MakeListedRecord<ShrubVolumeComponent, kShrubFields>());
    table.Add(MakeListedRecord<TreeVolumeComponent, kTreeFields>());
    table.Add(MakeListedRecord<VegetationComponent, kVegetationFields>());
}

} // namespace Orvek::Scene
