// The record of an entity's rendering style, "artStyle": one selector and the parameters of every style side
// by side, all written whatever the style.
#include "ECS/Components/RenderingComponents.h"
#include "Scene/RecordFieldList.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using namespace ECS;

namespace {

// The selector runs from 0 to 8, which makes nine styles. The limit sits on the "style" field
// alone, so 8 is the last number accepted as it stands and 9 is already beyond it. A style added
// at the end needs this constant raised along with it, or its number falls outside the limit when
// a scene is loaded.
constexpr uint32_t kLastStyle = 8; // Analog

// The narrow parameters keep the low byte of their number; only the style is limited.
constexpr auto kArtStyleFields =
    Fields(Field("style", &ArtStyleComponent::style).AtMost(kLastStyle),
           Field("propagateToChildren", &ArtStyleComponent::propagateToChildren),
           Field("prePBR_halfLambert", &ArtStyleComponent::prePBR_halfLambert),
           Field("prePBR_flatShading", &ArtStyleComponent::prePBR_flatShading),
           Field("prePBR_gouraudOnly", &ArtStyleComponent::prePBR_gouraudOnly),
           Field("prePBR_specularStrength", &ArtStyleComponent::prePBR_specularStrength),
           Field("handPainted_lightWrapAmount", &ArtStyleComponent::handPainted_lightWrapAmount),
           Field("handPainted_lightRampMode", &ArtStyleComponent::handPainted_lightRampMode),
           Field("handPainted_saturationBoost", &ArtStyleComponent::handPainted_saturationBoost),
           Field("cel_diffuseBands", &ArtStyleComponent::cel_diffuseBands),
           Field("cel_specularCutoff", &ArtStyleComponent::cel_specularCutoff),
           Field("cel_outlineWidth", &ArtStyleComponent::cel_outlineWidth),
           Field("cel_outlineColor", &ArtStyleComponent::cel_outlineColor),
           Field("cel_rimStrength", &ArtStyleComponent::cel_rimStrength),
           Field("cel_shadowMode", &ArtStyleComponent::cel_shadowMode),
           Field("cel_lightRampMode", &ArtStyleComponent::cel_lightRampMode),
           Field("npr_celOutline", &ArtStyleComponent::npr_celOutline),
           Field("npr_outlineThickness", &ArtStyleComponent::npr_outlineThickness),
           Field("npr_curvatureWeight", &ArtStyleComponent::npr_curvatureWeight),
           Field("npr_stipplePatternMask", &ArtStyleComponent::npr_stipplePatternMask),
           Field("npr_stippleDensity", &ArtStyleComponent::npr_stippleDensity),
           Field("npr_stippleStrength", &ArtStyleComponent::npr_stippleStrength),
           Field("npr_diffuseBands", &ArtStyleComponent::npr_diffuseBands),
           Field("retro_vertexSnapping", &ArtStyleComponent::retro_vertexSnapping),
           Field("retro_snapResolution", &ArtStyleComponent::retro_snapResolution),
           Field("retro_affineTexturing", &ArtStyleComponent::retro_affineTexturing),
           Field("retro_uvQuantize", &ArtStyleComponent::retro_uvQuantize),
           Field("retro_flatShading", &ArtStyleComponent::retro_flatShading),
           Field("retro_texturePageSize", &ArtStyleComponent::retro_texturePageSize),
           Field("retro_posterizeLevels", &ArtStyleComponent::retro_posterizeLevels),
           Field("pixel_paletteColors", &ArtStyleComponent::pixel_paletteColors),
           Field("pixel_paletteMode", &ArtStyleComponent::pixel_paletteMode),
           Field("pixel_pointFiltering", &ArtStyleComponent::pixel_pointFiltering),
           Field("pixel_normalQuantizeSteps", &ArtStyleComponent::pixel_normalQuantizeSteps),
           Field("matExpr_surfaceNoiseScale", &ArtStyleComponent::matExpr_surfaceNoiseScale),
           Field("matExpr_surfaceNoiseStrength", &ArtStyleComponent::matExpr_surfaceNoiseStrength),
           Field("matExpr_sssIntensity", &ArtStyleComponent::matExpr_sssIntensity),
           Field("matExpr_sssRadius", &ArtStyleComponent::matExpr_sssRadius),
           Field("matExpr_sssColor", &ArtStyleComponent::matExpr_sssColor),
           Field("analog_filmGrain", &ArtStyleComponent::analog_filmGrain),
           Field("analog_filmGrainIntensity", &ArtStyleComponent::analog_filmGrainIntensity),
           Field("analog_chromaticAberration", &ArtStyleComponent::analog_chromaticAberration),
           Field("analog_chromaticIntensity", &ArtStyleComponent::analog_chromaticIntensity),
           Field("analog_vhsEnabled", &ArtStyleComponent::analog_vhsEnabled),
           Field("analog_vhsTrackingIntensity", &ArtStyleComponent::analog_vhsTrackingIntensity),
           Field("analog_crtEnabled", &ArtStyleComponent::analog_crtEnabled),
           Field("analog_scanlineIntensity", &ArtStyleComponent::analog_scanlineIntensity),
           Field("analog_filmGateWeave", &ArtStyleComponent::analog_filmGateWeave),
           Field("analog_gateWeaveIntensity", &ArtStyleComponent::analog_gateWeaveIntensity),
           Field("analog_lightLeaks", &ArtStyleComponent::analog_lightLeaks),
           Field("analog_lightLeakIntensity", &ArtStyleComponent::analog_lightLeakIntensity));

} // namespace

// The only function here visible to other files: the field table lives in the unnamed namespace,
// so the art style record exists for scenes only after this call has added it to their table.
void RegisterArtStyleRecords(SceneRecordTable& table)
{
    // The one table drives loading and saving, so a new parameter needs a single Field entry, and
    // a member without an entry is not stored. Each string is the key in saved scenes: renaming
    // one means that values saved under the old key are no longer found. Because parameters are
    // written whatever the style, an entity with style 0 and four cel bands saves both numbers,
    // and the bands are still there if the style is changed after loading. No remap hook is set,
    // so loaded values are not translated through the saved id table.
    table.Add(MakeListedRecord<ArtStyleComponent, kArtStyleFields>());
}

} // namespace Orvek::Scene
