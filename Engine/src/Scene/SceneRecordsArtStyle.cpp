// The record of an entity's rendering style, "artStyle": one selector and the parameters of every style side
// by side, all written whatever the style.
#include "ECS/Components/RenderingComponents.h"
#include "Scene/RecordFieldList.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using namespace ECS;

namespace {

constexpr uint32_t kLastStyle = 8; // Analog

using A = ArtStyleComponent;

// The narrow parameters keep the low byte of their number; only the style is limited.
constexpr auto kArtStyleFields = Fields(
    Field("style", &A::style).AtMost(kLastStyle), Field("propagateToChildren", &A::propagateToChildren),
    Field("prePBR_halfLambert", &A::prePBR_halfLambert), Field("prePBR_flatShading", &A::prePBR_flatShading),
    Field("prePBR_gouraudOnly", &A::prePBR_gouraudOnly), Field("prePBR_specularStrength", &A::prePBR_specularStrength),
    Field("handPainted_lightWrapAmount", &A::handPainted_lightWrapAmount),
    Field("handPainted_lightRampMode", &A::handPainted_lightRampMode),
    Field("handPainted_saturationBoost", &A::handPainted_saturationBoost),
    Field("cel_diffuseBands", &A::cel_diffuseBands), Field("cel_specularCutoff", &A::cel_specularCutoff),
    Field("cel_outlineWidth", &A::cel_outlineWidth), Field("cel_outlineColor", &A::cel_outlineColor),
    Field("cel_rimStrength", &A::cel_rimStrength), Field("cel_shadowMode", &A::cel_shadowMode),
    Field("cel_lightRampMode", &A::cel_lightRampMode), Field("npr_celOutline", &A::npr_celOutline),
    Field("npr_outlineThickness", &A::npr_outlineThickness), Field("npr_curvatureWeight", &A::npr_curvatureWeight),
    Field("npr_stipplePatternMask", &A::npr_stipplePatternMask), Field("npr_stippleDensity", &A::npr_stippleDensity),
    Field("npr_stippleStrength", &A::npr_stippleStrength), Field("npr_diffuseBands", &A::npr_diffuseBands),
    Field("retro_vertexSnapping", &A::retro_vertexSnapping), Field("retro_snapResolution", &A::retro_snapResolution),
    Field("retro_affineTexturing", &A::retro_affineTexturing), Field("retro_uvQuantize", &A::retro_uvQuantize),
    Field("retro_flatShading", &A::retro_flatShading), Field("retro_texturePageSize", &A::retro_texturePageSize),
    Field("retro_posterizeLevels", &A::retro_posterizeLevels), Field("pixel_paletteColors", &A::pixel_paletteColors),
    Field("pixel_paletteMode", &A::pixel_paletteMode), Field("pixel_pointFiltering", &A::pixel_pointFiltering),
    Field("pixel_normalQuantizeSteps", &A::pixel_normalQuantizeSteps),
    Field("matExpr_surfaceNoiseScale", &A::matExpr_surfaceNoiseScale),
    Field("matExpr_surfaceNoiseStrength", &A::matExpr_surfaceNoiseStrength),
    Field("matExpr_sssIntensity", &A::matExpr_sssIntensity), Field("matExpr_sssRadius", &A::matExpr_sssRadius),
    Field("matExpr_sssColor", &A::matExpr_sssColor), Field("analog_filmGrain", &A::analog_filmGrain),
    Field("analog_filmGrainIntensity", &A::analog_filmGrainIntensity),
    Field("analog_chromaticAberration", &A::analog_chromaticAberration),
    Field("analog_chromaticIntensity", &A::analog_chromaticIntensity),
    Field("analog_vhsEnabled", &A::analog_vhsEnabled),
    Field("analog_vhsTrackingIntensity", &A::analog_vhsTrackingIntensity),
    Field("analog_crtEnabled", &A::analog_crtEnabled), Field("analog_scanlineIntensity", &A::analog_scanlineIntensity),
    Field("analog_filmGateWeave", &A::analog_filmGateWeave),
    Field("analog_gateWeaveIntensity", &A::analog_gateWeaveIntensity),
    Field("analog_lightLeaks", &A::analog_lightLeaks),
    Field("analog_lightLeakIntensity", &A::analog_lightLeakIntensity));

} // namespace

void RegisterArtStyleRecords(SceneRecordTable& table)
{
    table.Add(MakeListedRecord<ArtStyleComponent, kArtStyleFields>("artStyle"));
}

} // namespace Orvek::Scene
