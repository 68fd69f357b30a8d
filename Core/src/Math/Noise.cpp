/*
 * Computes seeded noise as pure functions of coordinates and seed, with nothing kept between
 * calls. A sample floors its coordinates to 32-bit cells, hashes the nearby cells with one
 * multiplier per axis and the seed, then blends or compares what the hashes give. The fractal sums
 * hand a Perlin2D or Perlin3D lambda to one of two layer loops, the domain warps feed gradient
 * samples into the coordinates of another, and Curl3D differences FBM3D. The order of the float
 * operations is part of the result: regrouping a sum, even into an algebraically equal one, can
 * change its last bits.
 */
#include "Math/Noise.h"

#include <algorithm>
#include <bit>
#include <cmath>

// Built with -ffp-contract=off (Core/CMakeLists.txt): a fused multiply-add would change the last bits of the values
// that games and tests rely on.

namespace Orvek::Noise {

namespace {

// The axes need different multipliers: with equal ones, cells (1, 2) and (2, 1) would hash alike.
// Changing a multiplier changes the noise that existing seeds produce.
constexpr uint32_t kX = 0x9E3779B1u;
constexpr uint32_t kY = 0x517CC1B7u;
constexpr uint32_t kZ = 0x6C62272Eu;
constexpr uint32_t kMix = 0x045D9F3Bu;
// A float holds 24-bit integers exactly, so the largest masked hash gives 16777215 / 16777216 and
// the scaled value stays below 1.
constexpr float kUnit = 1.0f / 16777216.0f; // 2^-24
constexpr float kEmptyNorm = 1e-12f;

/// The floor of v as a signed 32-bit cell, stored as its bit pattern; false when v is NaN, infinite or its floor
/// does not fit (then the sample is 0).
bool Floor(float v, uint32_t& cell)
{
    // The test is written as a negated range because comparisons with NaN are false, which sends
    // NaN into this branch too. It must come before the cast: converting a float outside the
    // int32_t range is undefined.
    if (!(v >= -2147483648.0f && v < 2147483648.0f)) {
        return false;
    }
    const int32_t truncated = static_cast<int32_t>(v);
    // The cast truncates towards zero, so negative fractions need one step down: -1.25 truncates
    // to -1, which is greater than v, and the cell becomes -2. Whole numbers such as -3 stay as
    // they are, so the lowest accepted value, -2147483648, is not decremented past the range.
    cell = static_cast<uint32_t>(static_cast<float>(truncated) > v ? truncated - 1 : truncated);
    return true;
}

/// The cell's coordinate as a float (an offset cell may leave the 32-bit range; its float stays exact enough).
float CellFloat(uint32_t cell, int offset)
{
    // The cell is made signed again and widened before the offset is added: cell -2147483648 with
    // offset -1 gives -2147483649, where 32-bit arithmetic would overflow.
    return static_cast<float>(static_cast<int64_t>(static_cast<int32_t>(cell)) + offset);
}

/// One axis of the lattice cell around a point: the point's fraction in the cell and the hash terms of the cell's
/// two lattice lines.
struct Axis {
    float fraction = 0.0f;
    uint32_t line0 = 0;
    uint32_t line1 = 0;
};

/// The axis of v with the axis's multiplier; false when v's floor does not fit (then the sample is 0).
bool LocateAxis(float v, uint32_t multiplier, Axis& axis)
{
    uint32_t cell = 0;
    if (!Floor(v, cell)) {
        return false;
    }
    // The fraction lies in [0, 1]. It reaches 1 for a tiny negative v such as -1e-10, whose cell
    // is -1 and whose sum with 1 rounds up; the interpolation then simply lands on the far line.
    axis.fraction = v - static_cast<float>(static_cast<int32_t>(cell));
    axis.line0 = cell * multiplier;
    // Modulo 2^32, (cell + 1) * multiplier equals cell * multiplier + multiplier, so the second
    // line needs no multiplication. From cell -1 it wraps to 0, the term of cell 0.
    axis.line1 = axis.line0 + multiplier;
    return true;
}

/// One step of the mix, without the final shift.
uint32_t MixStep(uint32_t v) { return (v ^ (v >> 16)) * kMix; }

/// The final shift of a mix, masked to 24 bits and scaled into [0, 1).
float UnitValue(uint32_t h) { return static_cast<float>((h ^ (h >> 16)) & 0xFFFFFFu) * kUnit; }

/// 2 * unit value of the lattice hash - 1, in [-1, 1).
float LatticeValue(uint32_t h0) { return 2.0f * UnitValue(MixStep(MixStep(h0))) - 1.0f; }

// t is not clamped. With t = 1 the result is a + (b - a), which rounding can leave slightly off b.
float Lerp(float a, float b, float t) { return a + (b - a) * t; }

/// The layers' loop shared by the normalised sums (plain and billow).
template <bool Billow, typename Sample>
float NormalisedSum(int32_t octaves, float lacunarity, float gain, float frequency, uint32_t seed, const Sample& sample)
{
    // Zero or negative octaves leave the loop unentered, and the empty norm below then gives 0.
    const int32_t layers = std::min(octaves, kMaxOctaves);
    float sum = 0.0f;
    float norm = 0.0f;
    float amplitude = 1.0f;
    float f = frequency;
    for (int32_t n = 0; n < layers; ++n) {
        const float v = sample(f, seed + static_cast<uint32_t>(n));
        if constexpr (Billow) {
            // Folds the sample at zero and stretches it back: v = 0 gives -1, v = 0.5 or -0.5
            // gives 0, and v = 1 gives 1.
            sum = sum + (2.0f * std::fabs(v) - 1.0f) * amplitude;
        } else {
            sum = sum + v * amplitude;
        }
        // The norm adds the signed amplitudes, matching the weights in sum. With gain 0.5 and
        // samples 0.4 and 0.2, sum is 0.4 + 0.1 = 0.5, norm is 1.5 and the mean is about 0.333.
        norm = norm + amplitude;
        amplitude = amplitude * gain;
        f = f * lacunarity;
    }
    // No layer, or weights that cancel (gain -1 over two layers): nothing to average.
    return std::fabs(norm) < kEmptyNorm ? 0.0f : sum / norm;
}

// The layer loop for ridges, which returns the plain sum without dividing by the weights. Each
// layer is damped twice, by amplitude and by the strength of the layer before it, so detail
// gathers on the ridges. With gain 0.5 and two samples of 0, the first layer adds 1 and sets
// weight to 0.5, the second adds 0.5 * 0.5, and the sum is 1.25.
template <typename Sample>
float RidgedSum(int32_t octaves, float lacunarity, float gain, float frequency, uint32_t seed, const Sample& sample)
{
    const int32_t layers = std::min(octaves, kMaxOctaves);
    float sum = 0.0f;
    float weight = 1.0f;
    float amplitude = 1.0f;
    float f = frequency;
    for (int32_t n = 0; n < layers; ++n) {
        // The ridge crest, r = 1, lies where the sample crosses zero.
        const float r = 1.0f - std::fabs(sample(f, seed + static_cast<uint32_t>(n)));
        const float s = r * r * weight;
        // Taken from s before the amplitude is applied. A negative gain clamps the weight to 0,
        // and from there it stays 0, silencing the layers that follow.
        weight = std::clamp(s * gain, 0.0f, 1.0f);
        sum = sum + s * amplitude;
        amplitude = amplitude * gain;
        f = f * lacunarity;
    }
    return sum;
}

} // namespace

// Each step can be undone (the xor-shifts, and the multiplication by an odd constant modulo 2^32),
// so different inputs give different outputs. 0 maps to 0.
uint32_t Mix32(uint32_t v)
{
    v = MixStep(MixStep(v));
    return v ^ (v >> 16);
}

// Gives the same hash that Perlin2D, Simplex2D and Worley2D build for a cell, so the two forms
// must change together. The coordinates are cast before multiplying because unsigned overflow
// wraps while signed overflow is undefined.
uint32_t Hash2D(int32_t ix, int32_t iy, uint32_t seed)
{
    return Mix32((static_cast<uint32_t>(ix) * kX) ^ (static_cast<uint32_t>(iy) * kY) ^ seed);
}

// The 3D counterpart, matching the hashes inside Perlin3D and Simplex3D. With iz = 0 the z term
// vanishes and the result equals Hash2D.
uint32_t Hash3D(int32_t ix, int32_t iy, int32_t iz, uint32_t seed)
{
    return Mix32((static_cast<uint32_t>(ix) * kX) ^ (static_cast<uint32_t>(iy) * kY) ^
                 (static_cast<uint32_t>(iz) * kZ) ^ seed);
}

// The gradients are selected and negated on the bit patterns: the hash bits are unpredictable, and branches on them
// cost more than the noise itself. Flipping the sign bit is exactly what negation does.
float Grad2D(uint32_t h, float x, float y)
{
    // Bit 2 decides which coordinate goes first, bit 0 negates the first and bit 1 the second. For
    // h = 5, u is y negated and v is x, giving x - y. The eight cases cover the four diagonals
    // twice.
    const uint32_t g = h & 7u;
    const uint32_t bx = std::bit_cast<uint32_t>(x);
    const uint32_t by = std::bit_cast<uint32_t>(y);
    const uint32_t u = g < 4u ? bx : by;
    const uint32_t v = g < 4u ? by : bx;
    return std::bit_cast<float>(u ^ ((g & 1u) << 31)) + std::bit_cast<float>(v ^ ((g & 2u) << 30));
}

float Grad3D(uint32_t h, float x, float y, float z)
{
    // Values 0 to 3 pair x with y, 4 to 7 x with z, and 8 to 11 y with z. The remaining four
    // repeat earlier edges to fill the 16 cases: 12 is x + y, 13 is z - y, 14 is y - x and 15 is
    // -y - z.
    const uint32_t g = h & 15u;
    const uint32_t bx = std::bit_cast<uint32_t>(x);
    const uint32_t by = std::bit_cast<uint32_t>(y);
    const uint32_t bz = std::bit_cast<uint32_t>(z);
    const uint32_t u = g < 8u ? bx : by;
    const uint32_t v = g < 4u ? by : (g == 12u || g == 14u ? bx : bz);
    return std::bit_cast<float>(u ^ ((g & 1u) << 31)) + std::bit_cast<float>(v ^ ((g & 2u) << 30));
}

// The slope and curvature are zero at t = 0 and t = 1, so neighbouring cells join without a
// crease. At t = 0.5 the bracket is 4 and t^3 is 0.125, giving 0.5.
float Fade(float t) { return ((t * 6.0f - 15.0f) * t + 10.0f) * (t * t * t); }

float SimplexCorner2D(uint32_t h, float x, float y)
{
    const float r = 0.5f - x * x - y * y;
    // The fourth power would turn a negative r into a positive share, so corners out of reach must
    // be cut off here.
    if (r < 0.0f) {
        return 0.0f;
    }
    return (r * r) * (r * r) * Grad2D(h, x, y);
}

float Perlin2D(float x, float y, uint32_t seed)
{
    Axis ax, ay;
    if (!LocateAxis(x, kX, ax) || !LocateAxis(y, kY, ay)) {
        return 0.0f;
    }
    const float fx = ax.fraction;
    const float fy = ay.fraction;
    // The seed is folded into the y terms once, which spares an xor per corner; xor order does not
    // affect the hash.
    const uint32_t y0 = ay.line0 ^ seed;
    const uint32_t y1 = ay.line1 ^ seed;
    // Each corner dots its gradient with the vector from that corner to the point, hence the - 1
    // on the far sides. The first digit of the name is the x line, the second the y line.
    const float c00 = Grad2D(Mix32(ax.line0 ^ y0), fx, fy);
    const float c10 = Grad2D(Mix32(ax.line1 ^ y0), fx - 1.0f, fy);
    const float c01 = Grad2D(Mix32(ax.line0 ^ y1), fx, fy - 1.0f);
    const float c11 = Grad2D(Mix32(ax.line1 ^ y1), fx - 1.0f, fy - 1.0f);
    const float u = Fade(fx);
    const float w = Fade(fy);
    const float a = c00 + (c10 - c00) * u;
    const float b = c01 + (c11 - c01) * u;
    return a + (b - a) * w;
}

float Perlin3D(float x, float y, float z, uint32_t seed)
{
    Axis ax, ay, az;
    if (!LocateAxis(x, kX, ax) || !LocateAxis(y, kY, ay) || !LocateAxis(z, kZ, az)) {
        return 0.0f;
    }
    const float fx = ax.fraction;
    const float fy = ay.fraction;
    const float fz = az.fraction;
    const uint32_t x0 = ax.line0;
    const uint32_t x1 = ax.line1;
    const uint32_t y0 = ay.line0;
    const uint32_t y1 = ay.line1;
    const uint32_t z0 = az.line0 ^ seed;
    const uint32_t z1 = az.line1 ^ seed;
    // Offsets from the far corner on each axis; a corner takes gx, gy or gz wherever its name has
    // a 1.
    const float gx = fx - 1.0f;
    const float gy = fy - 1.0f;
    const float gz = fz - 1.0f;
    const float c000 = Grad3D(Mix32(x0 ^ y0 ^ z0), fx, fy, fz);
    const float c100 = Grad3D(Mix32(x1 ^ y0 ^ z0), gx, fy, fz);
    const float c010 = Grad3D(Mix32(x0 ^ y1 ^ z0), fx, gy, fz);
    const float c110 = Grad3D(Mix32(x1 ^ y1 ^ z0), gx, gy, fz);
    const float c001 = Grad3D(Mix32(x0 ^ y0 ^ z1), fx, fy, gz);
    const float c101 = Grad3D(Mix32(x1 ^ y0 ^ z1), gx, fy, gz);
    const float c011 = Grad3D(Mix32(x0 ^ y1 ^ z1), fx, gy, gz);
    const float c111 = Grad3D(Mix32(x1 ^ y1 ^ z1), gx, gy, gz);
    const float u = Fade(fx);
    const float v = Fade(fy);
    const float w = Fade(fz);
    // Blends along x, then y, then z. The order affects rounding, so it has to stay.
    const float y0z0 = Lerp(Lerp(c000, c100, u), Lerp(c010, c110, u), v);
    const float y0z1 = Lerp(Lerp(c001, c101, u), Lerp(c011, c111, u), v);
    return Lerp(y0z0, y0z1, w);
}

float Simplex2D(float x, float y, uint32_t seed)
{
    // (sqrt(3) - 1) / 2 skews the triangular grid onto unit squares, (3 - sqrt(3)) / 6 undoes it,
    // and the third constant is twice the second, for the corner two steps away.
    constexpr float kSkew = 0.36602542f;
    constexpr float kUnskew = 0.21132487f;
    constexpr float kUnskew2 = 0.42264974f;
    const float s = (x + y) * kSkew;
    uint32_t i = 0;
    uint32_t j = 0;
    // The range check applies to the skewed coordinates, so a point can be rejected although x and
    // y themselves would fit.
    if (!Floor(x + s, i) || !Floor(y + s, j)) {
        return 0.0f;
    }
    const float fi = static_cast<float>(static_cast<int32_t>(i));
    const float fj = static_cast<float>(static_cast<int32_t>(j));
    // The cell sum is formed in 64 bits, as two large int32_t values would overflow, and is
    // rounded to float just once.
    const float t =
        static_cast<float>(static_cast<int64_t>(static_cast<int32_t>(i)) + static_cast<int32_t>(j)) * kUnskew;
    const float x0 = x - (fi - t);
    const float y0 = y - (fj - t);
    // Picks the triangle of the skewed square by stepping first along the larger offset; a tie
    // steps along y. For the point (0.5, 0.2) the cell is (0, 0), the middle corner is (1, 0), and
    // its offset is about (-0.289, 0.411).
    const uint32_t i1 = x0 > y0 ? 1u : 0u;
    const uint32_t j1 = 1u - i1;
    const float x1 = x0 - static_cast<float>(i1) + kUnskew;
    const float y1 = y0 - static_cast<float>(j1) + kUnskew;
    const float x2 = x0 - 1.0f + kUnskew2;
    const float y2 = y0 - 1.0f + kUnskew2;
    const auto hash = [seed](uint32_t ci, uint32_t cj) { return Mix32((ci * kX) ^ (cj * kY) ^ seed); };
    // The middle corner is added first, then the near one, then the far one; another order could
    // round differently.
    return 70.0f * (SimplexCorner2D(hash(i + i1, j + j1), x1, y1) + SimplexCorner2D(hash(i, j), x0, y0) +
                    SimplexCorner2D(hash(i + 1u, j + 1u), x2, y2));
}

float Simplex3D(float x, float y, float z, uint32_t seed)
{
    constexpr float kSkew = 0.33333334f;
    constexpr float kUnskew = 0.16666667f;
    constexpr float kUnskew2 = 0.33333334f;
    const float s = (x + y + z) * kSkew;
    uint32_t i = 0;
    uint32_t j = 0;
    uint32_t k = 0;
    if (!Floor(x + s, i) || !Floor(y + s, j) || !Floor(z + s, k)) {
        return 0.0f;
    }
    // Widening the first term makes the whole sum 64-bit, so three large cells cannot overflow it.
    const int64_t cellSum =
        static_cast<int64_t>(static_cast<int32_t>(i)) + static_cast<int32_t>(j) + static_cast<int32_t>(k);
    const float t = static_cast<float>(cellSum) * kUnskew;
    const float x0 = x - (static_cast<float>(static_cast<int32_t>(i)) - t);
    const float y0 = y - (static_cast<float>(static_cast<int32_t>(j)) - t);
    const float z0 = z - (static_cast<float>(static_cast<int32_t>(k)) - t);
    uint32_t i1 = 0, j1 = 0, k1 = 0, i2 = 0, j2 = 0, k2 = 0;
    // Ranks the offsets to choose one of the cube's six tetrahedra. The second corner steps along
    // the largest offset, the third along the two largest. Offsets (0.1, 0.5, 0.3) give corners
    // (0, 1, 0) and (0, 1, 1).
    if (x0 >= y0) {
        if (y0 >= z0) {
            i1 = 1, i2 = 1, j2 = 1;
        } else if (x0 >= z0) {
            i1 = 1, i2 = 1, k2 = 1;
        } else {
            k1 = 1, i2 = 1, k2 = 1;
        }
    } else if (y0 < z0) {
        k1 = 1, j2 = 1, k2 = 1;
    } else if (x0 < z0) {
        j1 = 1, j2 = 1, k2 = 1;
    } else {
        j1 = 1, i2 = 1, j2 = 1;
    }
    // The 3D form of SimplexCorner2D, with the squared reach 0.6 and the hashing included. Cells
    // are unsigned, so the neighbour steps wrap.
    const auto corner = [seed](uint32_t ci, uint32_t cj, uint32_t ck, float a, float b, float d) {
        const float r = 0.6f - a * a - b * b - d * d;
        if (r < 0.0f) {
            return 0.0f;
        }
        return (r * r) * (r * r) * Grad3D(Mix32((ci * kX) ^ (cj * kY) ^ (ck * kZ) ^ seed), a, b, d);
    };
    const float c0 = corner(i, j, k, x0, y0, z0);
    const float c1 = corner(i + i1, j + j1, k + k1, x0 - static_cast<float>(i1) + kUnskew,
                            y0 - static_cast<float>(j1) + kUnskew, z0 - static_cast<float>(k1) + kUnskew);
    const float c2 = corner(i + i2, j + j2, k + k2, x0 - static_cast<float>(i2) + kUnskew2,
                            y0 - static_cast<float>(j2) + kUnskew2, z0 - static_cast<float>(k2) + kUnskew2);
    // Three unskew steps of 1/6 make the 0.5. The two constants stay separate because folding them
    // into -0.5 could round differently.
    const float c3 = corner(i + 1u, j + 1u, k + 1u, x0 - 1.0f + 0.5f, y0 - 1.0f + 0.5f, z0 - 1.0f + 0.5f);
    return 32.0f * (c1 + c0 + c2 + c3);
}

float Worley2D(float x, float y, uint32_t seed)
{
    uint32_t ix = 0;
    uint32_t iy = 0;
    if (!Floor(x, ix) || !Floor(y, iy)) {
        return 0.0f;
    }
    float best = 1e10f;
    for (int dx = -1; dx <= 1; ++dx) {
        // The hash uses the wrapped cell while CellFloat places the point at the unwrapped
        // position, so the search still works at the edge of the 32-bit range.
        const uint32_t cx = ix + static_cast<uint32_t>(dx);
        for (int dy = -1; dy <= 1; ++dy) {
            const uint32_t cy = iy + static_cast<uint32_t>(dy);
            const uint32_t h = Mix32((cx * kX) ^ (cy * kY) ^ seed);
            const float px = CellFloat(ix, dx) + static_cast<float>(h & 0xFFFFFFu) * kUnit;
            // Hashing h again gives the y jitter; reusing h itself would put all feature points on
            // their cell's diagonal.
            const float py = CellFloat(iy, dy) + static_cast<float>(Mix32(h) & 0xFFFFFFu) * kUnit;
            const float ex = x - px;
            const float ey = y - py;
            const float d = ex * ex + ey * ey;
            if (d < best) {
                best = d;
            }
        }
    }
    // The search compares squared distances and takes one root at the end. The clamp also
    // justifies the 3 x 3 search: a point outside these cells is at least 1 away and could not
    // lower the result.
    return std::min(std::sqrt(best), 1.0f);
}

float Worley3D(float x, float y, float z, uint32_t seed)
{
    uint32_t i = 0;
    uint32_t j = 0;
    uint32_t k = 0;
    if (!Floor(x, i) || !Floor(y, j) || !Floor(z, k)) {
        return 0.0f;
    }
    float best = 1e10f;
    for (int dk = -1; dk <= 1; ++dk) {
        const uint32_t ck = k + static_cast<uint32_t>(dk);
        for (int dj = -1; dj <= 1; ++dj) {
            const uint32_t cj = j + static_cast<uint32_t>(dj);
            for (int di = -1; di <= 1; ++di) {
                const uint32_t ci = i + static_cast<uint32_t>(di);
                // Kept without the final shift, which UnitValue applies; the x jitter thus equals
                // the low 24 bits of Hash3D. h2 and h3 continue the chain, giving each axis its
                // own jitter.
                const uint32_t h1 = MixStep(MixStep((ci * kX) ^ (cj * kY) ^ (ck * kZ) ^ seed));
                const uint32_t h2 = MixStep(h1 * kMix);
                const uint32_t h3 = MixStep(h2 * kMix);
                const float ex = x - (CellFloat(i, di) + UnitValue(h1));
                const float ey = y - (CellFloat(j, dj) + UnitValue(h2));
                const float ez = z - (CellFloat(k, dk) + UnitValue(h3));
                best = std::min(best, ex * ex + ey * ey + ez * ez);
            }
        }
    }
    return std::clamp(std::sqrt(best), 0.0f, 1.0f);
}

float Value2D(float x, float y, uint32_t seed)
{
    Axis ax, ay;
    if (!LocateAxis(x, kX, ax) || !LocateAxis(y, kY, ay)) {
        return 0.0f;
    }
    // Corner hashes are formed as in Perlin2D, but each becomes a value instead of a gradient, so
    // lattice points keep their random value rather than 0.
    const uint32_t y0 = ay.line0 ^ seed;
    const uint32_t y1 = ay.line1 ^ seed;
    const float u = Fade(ax.fraction);
    const float w = Fade(ay.fraction);
    const float a = Lerp(LatticeValue(ax.line0 ^ y0), LatticeValue(ax.line1 ^ y0), u);
    const float b = Lerp(LatticeValue(ax.line0 ^ y1), LatticeValue(ax.line1 ^ y1), u);
    return Lerp(a, b, w);
}

float Value3D(float x, float y, float z, uint32_t seed)
{
    Axis ax, ay, az;
    if (!LocateAxis(x, kX, ax) || !LocateAxis(y, kY, ay) || !LocateAxis(z, kZ, az)) {
        return 0.0f;
    }
    const float u = Fade(ax.fraction);
    const float v = Fade(ay.fraction);
    const float w = Fade(az.fraction);
    // Interpolates one z plane over x and y; zs is the plane's z term with the seed already mixed
    // in.
    const auto plane = [&](uint32_t zs) {
        return Lerp(Lerp(LatticeValue(ax.line0 ^ ay.line0 ^ zs), LatticeValue(ax.line1 ^ ay.line0 ^ zs), u),
                    Lerp(LatticeValue(ax.line0 ^ ay.line1 ^ zs), LatticeValue(ax.line1 ^ ay.line1 ^ zs), u), v);
    };
    const float near = plane(az.line0 ^ seed);
    const float far = plane(az.line1 ^ seed);
    return Lerp(near, far, w);
}

float FBM2D(float x, float y, int32_t octaves, float lacunarity, float gain, float frequency, uint32_t seed)
{
    // Each layer is range-checked separately. One whose scaled coordinates no longer fit adds 0 to
    // the sum while its amplitude still counts in the norm, pulling the mean towards 0.
    return NormalisedSum<false>(octaves, lacunarity, gain, frequency, seed,
                                [x, y](float f, uint32_t s) { return Perlin2D(x * f, y * f, s); });
}

float FBM3D(float x, float y, float z, int32_t octaves, float lacunarity, float gain, float frequency, uint32_t seed)
{
    return NormalisedSum<false>(octaves, lacunarity, gain, frequency, seed,
                                [x, y, z](float f, uint32_t s) { return Perlin3D(x * f, y * f, z * f, s); });
}

float Billow2D(float x, float y, int32_t octaves, float lacunarity, float gain, float frequency, uint32_t seed)
{
    return NormalisedSum<true>(octaves, lacunarity, gain, frequency, seed,
                               [x, y](float f, uint32_t s) { return Perlin2D(x * f, y * f, s); });
}

float Billow3D(float x, float y, float z, int32_t octaves, float lacunarity, float gain, float frequency, uint32_t seed)
{
    return NormalisedSum<true>(octaves, lacunarity, gain, frequency, seed,
                               [x, y, z](float f, uint32_t s) { return Perlin3D(x * f, y * f, z * f, s); });
}

float Ridged2D(float x, float y, int32_t octaves, float lacunarity, float gain, float frequency, uint32_t seed)
{
    // With no normalisation, the range of the result depends on octaves and gain.
    return RidgedSum(octaves, lacunarity, gain, frequency, seed,
                     [x, y](float f, uint32_t s) { return Perlin2D(x * f, y * f, s); });
}

float Ridged3D(float x, float y, float z, int32_t octaves, float lacunarity, float gain, float frequency, uint32_t seed)
{
    return RidgedSum(octaves, lacunarity, gain, frequency, seed,
                     [x, y, z](float f, uint32_t s) { return Perlin3D(x * f, y * f, z * f, s); });
}

float DomainWarp2D(float x, float y, float strength, float frequency, uint32_t seed)
{
    // The second sample is shifted and reseeded so that the two displacements differ; with equal
    // ones the warp would push along the diagonal alone.
    const float qx = Perlin2D(x * frequency, y * frequency, seed);
    const float qy = Perlin2D(x * frequency + 5.2f, y * frequency + 1.3f, seed + 1u);
    // The displacement is in input units and is scaled by frequency along with the point: x = 10,
    // qx = 0.25, strength 4 and frequency 0.1 sample at 1.1 instead of 1.0. Strength 0 leaves
    // plain Perlin2D.
    return Perlin2D((qx * strength + x) * frequency, (qy * strength + y) * frequency, seed);
}

float DomainWarp3D(float x, float y, float z, float strength, float frequency, uint32_t seed)
{
    const float qx = Perlin3D(x * frequency, y * frequency, z * frequency, seed);
    const float qy = Perlin3D(x * frequency + 5.2f, y * frequency + 1.3f, z * frequency + 2.7f, seed + 1u);
    const float qz = Perlin3D(x * frequency + 3.7f, y * frequency + 7.1f, z * frequency + 4.3f, seed + 2u);
    return Perlin3D((qx * strength + x) * frequency, (qy * strength + y) * frequency, (qz * strength + z) * frequency,
                    seed);
}

Math::Vector3 Curl3D(float x, float y, float z, int32_t octaves, float lacunarity, float gain, float frequency,
                     uint32_t seed)
{
    // The step is in input units and does not follow frequency. kSpan is twice kStep, the distance
    // between the two samples of a difference, and must change with it.
    constexpr float kStep = 0.001f;
    constexpr float kSpan = 0.002f;
    const auto potential = [&](uint32_t s, float px, float py, float pz) {
        return FBM3D(px, py, pz, octaves, lacunarity, gain, frequency, s);
    };
    const uint32_t s1 = seed;
    // Layers use seed + n with n below 32, so the seeds must lie further apart than that; with
    // seed + 1 the potentials would share layers.
    const uint32_t s2 = seed + 31337u;
    const uint32_t s3 = seed + 71093u;
    // p1y is the slope of the first potential along y, and the other names follow the same
    // pattern. Slopes along a potential's own axis do not occur in a curl and are not computed.
    const float p1y = (potential(s1, x, y + kStep, z) - potential(s1, x, y - kStep, z)) / kSpan;
    const float p1z = (potential(s1, x, y, z + kStep) - potential(s1, x, y, z - kStep)) / kSpan;
    const float p2x = (potential(s2, x + kStep, y, z) - potential(s2, x - kStep, y, z)) / kSpan;
    const float p2z = (potential(s2, x, y, z + kStep) - potential(s2, x, y, z - kStep)) / kSpan;
    const float p3x = (potential(s3, x + kStep, y, z) - potential(s3, x - kStep, y, z)) / kSpan;
    const float p3y = (potential(s3, x, y + kStep, z) - potential(s3, x, y - kStep, z)) / kSpan;
    return {p3y - p2z, p1z - p3x, p2x - p1y};
}

} // namespace Orvek::Noise
