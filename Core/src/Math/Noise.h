#pragma once

#include <cstdint>

#include "Math/Vector3.h"

// Seeded coherent noise: value, gradient, simplex and cellular noise in 2D and 3D, their fractal sums, domain
// warping and a curl field. Lattice points are hashed arithmetically (no tables, no state, no allocation), every
// step is single precision in a fixed order, and seed and lattice arithmetic wraps modulo 2^32, so a value is the
// same on every machine and every call.
//
// A sample any of whose lattice floors is not finite or does not fit a signed 32-bit integer is 0 (a far, infinite
// or NaN coordinate pushes and shades nothing). The fractal sums take at most kMaxOctaves layers; a normalised sum
// whose weights add up to (almost) nothing is 0.
namespace Orvek::Noise {

inline constexpr int32_t kMaxOctaves = 32;

/// The 32-bit finaliser every lattice hash ends with.
uint32_t Mix32(uint32_t v);
uint32_t Hash2D(int32_t ix, int32_t iy, uint32_t seed);
uint32_t Hash3D(int32_t ix, int32_t iy, int32_t iz, uint32_t seed);

/// One of the four diagonal gradients, picked by the low three bits of h, dotted with (x, y).
float Grad2D(uint32_t h, float x, float y);
/// One of the twelve edge gradients, picked by the low four bits of h, dotted with (x, y, z).
float Grad3D(uint32_t h, float x, float y, float z);
/// The quintic 6t^5 - 15t^4 + 10t^3.
float Fade(float t);
/// A 2D simplex corner's share: (0.5 - |d|^2)^4 times its gradient term, 0 outside the corner's reach.
float SimplexCorner2D(uint32_t h, float x, float y);

/// Gradient noise, 0 at every lattice point.
float Perlin2D(float x, float y, uint32_t seed);
float Perlin3D(float x, float y, float z, uint32_t seed);
float Simplex2D(float x, float y, uint32_t seed);
float Simplex3D(float x, float y, float z, uint32_t seed);
/// Distance to the nearest jittered feature point, one per cell, clamped to [0, 1].
float Worley2D(float x, float y, uint32_t seed);
float Worley3D(float x, float y, float z, uint32_t seed);
/// Interpolated lattice values in [-1, 1).
float Value2D(float x, float y, uint32_t seed);
float Value3D(float x, float y, float z, uint32_t seed);

// Fractal sums: layer n samples at frequency * lacunarity^n with seed + n and weight gain^n.
/// Weighted mean of the layers.
float FBM2D(float x, float y, int32_t octaves, float lacunarity, float gain, float frequency, uint32_t seed);
float FBM3D(float x, float y, float z, int32_t octaves, float lacunarity, float gain, float frequency, uint32_t seed);
/// Weighted mean of 2|v| - 1 over the layers.
float Billow2D(float x, float y, int32_t octaves, float lacunarity, float gain, float frequency, uint32_t seed);
float Billow3D(float x, float y, float z, int32_t octaves, float lacunarity, float gain, float frequency,
               uint32_t seed);
/// Sum of (1 - |v|)^2 layers, each also weighted by the previous layer's share (kept within [0, 1]).
float Ridged2D(float x, float y, int32_t octaves, float lacunarity, float gain, float frequency, uint32_t seed);
float Ridged3D(float x, float y, float z, int32_t octaves, float lacunarity, float gain, float frequency,
               uint32_t seed);

/// Gradient noise sampled at a point displaced by strength times two (three) other gradient samples.
float DomainWarp2D(float x, float y, float strength, float frequency, uint32_t seed);
float DomainWarp3D(float x, float y, float z, float strength, float frequency, uint32_t seed);

/// The curl of three FBM3D potentials (seeds seed, seed + 31337, seed + 71093) by central differences: a
/// divergence-free flow. Twelve FBM3D evaluations.
Math::Vector3 Curl3D(float x, float y, float z, int32_t octaves, float lacunarity, float gain, float frequency,
                     uint32_t seed);

} // namespace Orvek::Noise
