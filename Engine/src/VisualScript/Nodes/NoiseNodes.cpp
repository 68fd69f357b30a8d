/*
 * Registers pure nodes that sample procedural noise and return one float. The Perlin, Simplex and
 * Worley nodes take their pin lists from PositionPins and their bodies from Of2D or Of3D, which
 * read the inputs by position; the fractal node has its own pins and lambda because it takes more
 * parameters. All of them pass through RegisterNoiseNode for the common look, flag and output. The
 * bodies keep no state between evaluations.
 */
#include <utility>

#include "Math/Noise.h"
#include "VisualScript/NodeBuilder.h"
#include "VisualScript/NodeRegistry.h"
#include "VisualScript/Nodes/BuiltinNodeFamilies.h"
#include "VisualScript/Nodes/NodeFamilyBasics.h"

namespace Orvek::VisualScript {

namespace {

using Inputs = std::vector<Value>;

constexpr NodeLook kNoise{NodeCategory::Noise, {0.5f, 0.8f, 0.4f}};
// The octave count is both the pin's default and the fallback; lacunarity and gain have no pin. In
// the usual sense of these terms each octave has twice the frequency and half the amplitude of the
// one before: 1, 0.5, 0.25.
constexpr int32_t kFbmOctaves = 6;
constexpr float kFbmLacunarity = 2.0f;
constexpr float kFbmGain = 0.5f;

/// Input k as a coordinate: a float, else 0.
float Coordinate(const Inputs& in, std::size_t k) { return InputOr(in, k, 0.0f); }
/// Input k as a seed: an int's bits, else 0.
uint32_t Seed(const Inputs& in, std::size_t k) { return static_cast<uint32_t>(InputOr<int32_t>(in, k, 0)); }

// The pin order is a contract with Of2D and Of3D: X, Y, Seed are read at 0, 1, 2, and X, Y, Z,
// Seed at 0 to 3. A pin added in between would shift the seed.
std::vector<PinDefinition> PositionPins(bool is3D)
{
    std::vector<PinDefinition> pins{MakeFloatPin("X", In, 0.0f), MakeFloatPin("Y", In, 0.0f)};
    if (is3D) {
        pins.push_back(MakeFloatPin("Z", In, 0.0f));
    }
    // Seed goes last, so its index is 2 or 3 depending on Z. A negative seed keeps its bits: -1
    // reaches the kernel as 4294967295.
    pins.push_back(MakeIntPin("Seed", In, 0));
    return pins;
}

void RegisterNoiseNode(NodeRegistry& registry, const char* typeId, const char* title, const char* description,
                       std::vector<PinDefinition> inputs, std::vector<std::string> keywords, EvaluateFunction body)
{
    NodeBuilder(typeId, title, description)
        .Look(kNoise)
        .Flags(kPure)
        .Inputs(std::move(inputs))
        .Outputs({MakeFloatPin("Value", Out, 0.0f)})
        .Keywords(std::move(keywords))
        .Evaluate(registry, std::move(body));
}

/// A node over a kernel of (x, y, seed).
template <float (*Kernel)(float, float, uint32_t)>
EvaluateFunction Of2D()
{
    // Kernel is fixed at compile time, so the lambda needs no capture.
    return [](const ExecutionContext&, const Inputs& in) {
        return FloatValue(Kernel(Coordinate(in, 0), Coordinate(in, 1), Seed(in, 2)));
    };
}

/// A node over a kernel of (x, y, z, seed).
template <float (*Kernel)(float, float, float, uint32_t)>
EvaluateFunction Of3D()
{
    return [](const ExecutionContext&, const Inputs& in) {
        return FloatValue(Kernel(Coordinate(in, 0), Coordinate(in, 1), Coordinate(in, 2), Seed(in, 3)));
    };
}

} // namespace

void RegisterNoiseNodes(NodeRegistry& registry)
{
    RegisterNoiseNode(registry, "Noise_Perlin2D", "Perlin Noise 2D", "Sample 2D Perlin noise at a position",
                      PositionPins(false), {"noise", "perlin", "procedural", "random", "2d"}, Of2D<&Noise::Perlin2D>());
    RegisterNoiseNode(registry, "Noise_Simplex2D", "Simplex Noise 2D", "Sample 2D Simplex noise at a position",
                      PositionPins(false), {"noise", "simplex", "procedural", "random", "2d"},
                      Of2D<&Noise::Simplex2D>());
    RegisterNoiseNode(registry, "Noise_Worley2D", "Worley Noise 2D", "Sample 2D Worley (cellular) noise at a position",
                      PositionPins(false), {"noise", "worley", "cellular", "voronoi", "2d"}, Of2D<&Noise::Worley2D>());
    RegisterNoiseNode(
        registry, "Noise_FBM2D", "FBM Noise 2D", "Fractal Brownian Motion noise (layered Perlin)",
        {MakeFloatPin("X", In, 0.0f), MakeFloatPin("Y", In, 0.0f), MakeIntPin("Octaves", In, kFbmOctaves),
         MakeFloatPin("Frequency", In, 1.0f), MakeIntPin("Seed", In, 0)},
        {"noise", "fbm", "fractal", "terrain", "procedural"}, [](const ExecutionContext&, const Inputs& in) {
            // Indices follow this node's own pin list: octaves 2, frequency 3, seed 4. The call
            // takes frequency after the two constants, so argument order and pin order differ.
            return FloatValue(Noise::FBM2D(Coordinate(in, 0), Coordinate(in, 1), InputOr<int32_t>(in, 2, kFbmOctaves),
                                           kFbmLacunarity, kFbmGain, InputOr(in, 3, 1.0f), Seed(in, 4)));
        });
    RegisterNoiseNode(registry, "Noise_Perlin3D", "Perlin Noise 3D", "Sample 3D Perlin noise at a position",
                      PositionPins(true), {"noise", "perlin", "procedural", "random", "3d"}, Of3D<&Noise::Perlin3D>());
    RegisterNoiseNode(registry, "Noise_Simplex3D", "Simplex Noise 3D", "Sample 3D Simplex noise at a position",
                      PositionPins(true), {"noise", "simplex", "procedural", "random", "3d"},
                      Of3D<&Noise::Simplex3D>());
}

} // namespace Orvek::VisualScript
