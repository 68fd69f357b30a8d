// Records of the ground and the plants: "terrain", "terrain2d", "grassVolume", "shrubVolume", "treeVolume"
// and "vegetation".
#include "ECS/Components/TerrainComponents.h"
#include "Scene/RecordFieldList.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using namespace ECS;

namespace {

constexpr std::size_t kMaxPath = 4096;
constexpr uint32_t kMaxGridSide = 4096;

constexpr auto kTerrainLayerFields = Fields(BoundedField("texturePath", &TerrainLayer::texturePath, kMaxPath),
                                            Field("tileScale", &TerrainLayer::tileScale));

using T = TerrainComponent;

/// One height per grid point, with the grid just read (64-bit, so no product wraps).
std::size_t GridPoints(const T& terrain) { return uint64_t{terrain.gridWidth} * terrain.gridHeight; }
/// Four layer weights per grid point.
std::size_t SplatWeights(const T& terrain) { return 4 * GridPoints(terrain); }

constexpr auto kTerrainFields =
    Fields(Field("gridWidth", &T::gridWidth, kFieldAsNumber).AtMost(kMaxGridSide),
           Field("gridHeight", &T::gridHeight, kFieldAsNumber).AtMost(kMaxGridSide), Field("cellSize", &T::cellSize),
           Field("maxHeight", &T::maxHeight),
           ListField("heightmap", &T::heightmap, kFieldExact).AtMostEntries(&GridPoints, "terrain"),
           ListField("splatmap", &T::splatmap, kFieldExact).AtMostEntries(&SplatWeights, "terrain"));

/// The four fixed layers, taken by index: a value that is no array (nor null, nor an empty object) raises
/// type error 305, and elements past the fourth are ignored.
void ReadTerrainLayers(const Json& record, TerrainComponent& terrain)
{
    const Json* layers = FindField(record, "layers");
    if (layers == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < terrain.layers.size() && i < layers->size(); ++i) {
        ReadFields((*layers)[i], terrain.layers[i], kTerrainLayerFields);
    }
}

TerrainComponent ReadTerrain(const Json& record)
{
    TerrainComponent terrain = ReadRecordFields<TerrainComponent>(record, kTerrainFields);
    ReadTerrainLayers(record, terrain);
    terrain.dirty = true;
    return terrain;
}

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

constexpr auto kTerrain2DFields =
    Fields(ListField("controlPoints", &Terrain2DComponent::controlPoints, kFieldAnyContainer),
           Field("depth", &Terrain2DComponent::depth), Field("uvScale", &Terrain2DComponent::uvScale),
           BoundedField("texturePath", &Terrain2DComponent::texturePath, kMaxPath),
           Field("autoColliders", &Terrain2DComponent::autoColliders, kFieldAsNumber));

using G = GrassVolumeComponent;

constexpr auto kGrassFields = Fields(
    Field("halfExtents", &G::halfExtents), Field("density", &G::density), Field("bladeHeight", &G::bladeHeight),
    Field("bladeHeightVariance", &G::bladeHeightVariance), Field("bladeWidth", &G::bladeWidth),
    Field("baseColor", &G::baseColor), Field("tipColor", &G::tipColor), Field("windSwayStrength", &G::windSwayStrength),
    BoundedField("customAssetPath", &G::customAssetPath, kMaxPath, kFieldOmitEmpty));

using H = ShrubVolumeComponent;

constexpr auto kShrubFields =
    Fields(Field("halfExtents", &H::halfExtents), Field("density", &H::density), Field("shrubHeight", &H::shrubHeight),
           Field("heightVariance", &H::heightVariance), Field("width", &H::width, kFieldExact),
           Field("baseColor", &H::baseColor), Field("tipColor", &H::tipColor),
           Field("windSwayStrength", &H::windSwayStrength), Field("quadsPerShrub", &H::quadsPerShrub),
           BoundedField("customAssetPath", &H::customAssetPath, kMaxPath, kFieldOmitEmpty));

using R = TreeVolumeComponent;

constexpr auto kTreeFields =
    Fields(Field("halfExtents", &R::halfExtents), Field("density", &R::density),
           RangedField("treeType", &R::treeType, 0, 1, kFieldWide), Field("trunkHeight", &R::trunkHeight),
           Field("trunkWidth", &R::trunkWidth), Field("canopyRadius", &R::canopyRadius),
           Field("canopyOffset", &R::canopyOffset), Field("trunkColor", &R::trunkColor),
           Field("canopyBaseColor", &R::canopyBaseColor), Field("canopyTipColor", &R::canopyTipColor),
           Field("springCanopyColor", &R::springCanopyColor), Field("summerCanopyColor", &R::summerCanopyColor),
           Field("fallCanopyColor", &R::fallCanopyColor), Field("windSwayStrength", &R::windSwayStrength),
           Field("canopyQuads", &R::canopyQuads), Field("minHeightScale", &R::minHeightScale),
           Field("maxHeightScale", &R::maxHeightScale),
           BoundedField("barkTexturePath", &R::barkTexturePath, kMaxPath, kFieldOmitEmpty),
           BoundedField("canopyTexturePath", &R::canopyTexturePath, kMaxPath, kFieldOmitEmpty));

constexpr auto kVegetationFields =
    Fields(Field("swayStrength", &VegetationComponent::swayStrength),
           Field("swayFrequency", &VegetationComponent::swayFrequency),
           Field("useVertexColorWeight", &VegetationComponent::useVertexColorWeight, kFieldAsNumber));

} // namespace

void RegisterTerrainRecords(SceneRecordTable& table)
{
    table.Add(MakeSceneRecord<TerrainComponent, &ReadTerrain, &WriteTerrain>("terrain"));
    table.Add(MakeListedRecord<Terrain2DComponent, kTerrain2DFields>("terrain2d"));
    table.Add(MakeListedRecord<GrassVolumeComponent, kGrassFields>("grassVolume"));
    table.Add(MakeListedRecord<ShrubVolumeComponent, kShrubFields>("shrubVolume"));
    table.Add(MakeListedRecord<TreeVolumeComponent, kTreeFields>("treeVolume"));
    table.Add(MakeListedRecord<VegetationComponent, kVegetationFields>("vegetation"));
}

} // namespace Orvek::Scene
