// The sRGB curve both ways, for the GUI's colours.

vec3 ToLinear(vec3 c) {
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), greaterThan(c, vec3(0.04045)));
}

vec3 ToSrgb(vec3 c) {
    return mix(c * 12.92, 1.055 * pow(max(c, vec3(0.0)), vec3(1.0 / 2.4)) - 0.055, greaterThan(c, vec3(0.0031308)));
}

// GUI colours and their alpha are meant to mix in sRGB space, as on a plain 8-bit target: a shade of alpha a
// keeps (1 - a) of the picture. A target that encodes sRGB on store blends in linear light, where the same
// shade keeps far more (a 220 shade over white left 41 % of it instead of 14 %). So for such a target each
// channel goes out as the straight line through the sRGB mix over black and the one over white:
// overBlack + slope * dst. That is exact for opaque colours, over black and over white, and within a few
// 8-bit steps between them. The texture's colour comes back linear from an sRGB image; the GUI mixes it in
// sRGB like its own.
void SrgbMixLine(vec4 vertexColour, vec4 texel, out vec3 overBlack, out vec3 slope) {
    vec4 colour = vec4(vertexColour.rgb * ToSrgb(texel.rgb), vertexColour.a * texel.a);
    overBlack = ToLinear(colour.rgb * colour.a);
    slope = ToLinear(colour.rgb * colour.a + vec3(1.0 - colour.a)) - overBlack;
}
