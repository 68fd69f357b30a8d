#version 450

layout(location = 0) in vec2 fragUV;
layout(location = 0) out vec4 outColor;

layout(set = 0, binding = 0) uniform sampler2D sceneTexture;
layout(set = 0, binding = 2) uniform sampler2D lutTexture;
layout(set = 0, binding = 3) uniform sampler2D depthTexture;

// The effect parameters as the stage's record lays them out (the first 752 bytes of it).
layout(set = 0, binding = 1) uniform PostProcessSettings {
    uint toneMappingMode; float exposure; float gamma; float whitePoint;
    uint bloomEnabled; float bloomThreshold; float bloomIntensity; float bloomRadius;
    uint vignetteEnabled; float vignetteIntensity; float vignetteSmoothness; uint hdrOutputMode;
    uint chromaticAberrationEnabled; float chromaticAberrationIntensity; float _pad1; float _pad2;
    vec3 colorFilter; float saturation;
    float contrast; float brightness; uint colorblindMode; float colorblindStrength;
    uint filmGrainEnabled; float filmGrainIntensity; float time; float _pad5;
    uint fxaaEnabled; float fxaaSpanMax; float fxaaReduceMin; float fxaaReduceMul;
    uint screenWidth; uint screenHeight; uint aaMode; float _pad7;
    uint ditherEnabled; uint ditherPattern; float ditherStrength; float _retroPad0;
    uint colorQuantEnabled; uint colorBitDepth; float _retroPad1; float _retroPad2;
    uint resDownscaleEnabled; uint internalWidth; uint internalHeight; uint usePointFiltering;
    uint crtEnabled; float scanlineIntensity; float scanlineWidth; float crtCurvature;
    uint lutEnabled; float lutStrength; uint lutSize; float _lutPad0;
    uint crtPhosphorEnabled; uint crtMaskType; float crtMaskPitch; float crtBloomRadius;
    float crtBloomStrength; float crtBloomSigma; float crtModelPreset; float crtTVL;
    uint vhsEnabled; float vhsTrackingIntensity; float vhsTrackingSpeed; float vhsWobbleIntensity;
    float vhsWobbleSpeed; float vhsColorBleed; float vhsNoiseIntensity; float vhsBlueShift;
    uint vhsScreenTear; float vhsTearOffset; uint vhsInterlacing; float vhsTapeDropout;
    uint filmGateWeaveEnabled; float filmGateWeaveIntensity; float filmGateWeaveSpeed; uint lightLeakEnabled;
    float lightLeakIntensity; float lightLeakSpeed; uint tamHatchingEnabled; uint watercolorEnabled;
    uint paletteEnabled; uint paletteColors; uint paletteMode; uint normalQuantizeSteps;
    uint dofEnabled; float dofFocalDistance; float dofFocalRange; float dofNearBlurStrength;
    float dofFarBlurStrength; float dofBokehSize; uint dofApertureShape; uint dofDebugCoC;
    float cameraNearPlane; float cameraFarPlane; float _cameraPad0; float _cameraPad1;
    uint tiltShiftEnabled; float tiltShiftFocusY; float tiltShiftBandWidth; float tiltShiftBlurAmount;
    uint celOutlineEnabled; float celOutlineThickness; float celOutlineThreshold; float celOutlineNormalWeight;
    vec3 celOutlineColor; float celOutlineDepthWeight;
    float celOutlineCurvatureWeight; uint stippleEnabled; uint stipplePatternMask; uint stippleColorMode;
    float stippleScale; float stippleDensity; float stippleStrength; float _stipplePad0;
    vec3 stippleFgColor; float _stipplePad2;
    vec3 stippleBgColor; float _stipplePad3;
    vec4 invViewProj0; vec4 invViewProj1; vec4 invViewProj2; vec4 invViewProj3;
    vec3 lightDirWorld; float _ssPad0;
    vec4 lightScreenPos;
    uint godRaysEnabled; float godRaysIntensity; float godRaysDecay; float godRaysDensity;
    uint godRaysSamples; float godRaysWeight; float _godRaysPad0; float _godRaysPad1;
    uint ssaoEnabled; float ssaoRadius; float ssaoIntensity; float ssaoBias;
    uint ssaoSamples; float _ssaoPad0; float _ssaoPad1; float _ssaoPad2;
    uint contactShadowsEnabled; float contactShadowsLength; uint contactShadowsSteps; float contactShadowsIntensity;
    uint causticsEnabled; float causticsIntensity; float causticsScale; float causticsSpeed;
    float causticsWaterY; float _causticsPad0; float _causticsPad1; float _causticsPad2;
    uint fogShaftsEnabled; float fogShaftsIntensity; float fogShaftsDensity; float fogShaftsDecay;
    uint fogShaftsSamples; float fogShaftsMaxDistance; float _fogShaftsPad0; float _fogShaftsPad1;
} settings;

// The stage passes the scene colour through; the parameters are carried, not yet drawn.
void main()
{
    outColor = vec4(texture(sceneTexture, fragUV).rgb, 1.0);
}
