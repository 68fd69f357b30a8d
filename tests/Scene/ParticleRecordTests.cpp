/*
 * Feeds malformed particle emitter values through the shared record cases, each naming the value
 * expected at a path or the error text.
 */
#include <gtest/gtest.h>

#include "Scene/RecordCases.h"

namespace Orvek::Scene {
namespace {

using Testing::Fails;
using Testing::Reads;

TEST(ParticleRecordTest, MalformedValuesReadOrFailTheLoad)
{
    // Shape 260 keeps its low byte, 260 - 256 = 4, which is valid; 5 is out of range and falls
    // back to 3. A negative maxParticles wraps, a fraction is cut, and a one-element colour reads
    // as zeros. Only a wrong type fails the load.
    Testing::RunRecordCases({
        Reads("particleEmitter", R"({})", "/gravity", {0.0, -9.8, 0.0}),
        Reads("particleEmitter", R"({"shape": 260})", "/shape", 4),
        Reads("particleEmitter", R"({"shape": 5})", "/shape", 3),
        Reads("particleEmitter", R"({"simulationSpace": 2})", "/simulationSpace", 0),
        Reads("particleEmitter", R"({"renderMode": 1})", "/renderMode", 1),
        Reads("particleEmitter", R"({"playOnAwake": false})", "/playOnAwake", 0.0),
        Reads("particleEmitter", R"({"playOnAwake": 2})", "/playOnAwake", 1.0),
        Reads("particleEmitter", R"({"textureSheetX": 4.7})", "/textureSheetX", 4.0),
        Reads("particleEmitter", R"({"maxParticles": -1})", "/maxParticles", 4294967295u),
        Reads("particleEmitter", R"({"sizeMid": -1})", "/sizeMid", -1.0),
        Reads("particleEmitter", R"({"startColor": [1]})", "/startColor", {0.0, 0.0, 0.0}),
        Fails("particleEmitter", R"({"texturePath": 7})", "type must be string, but is number"),
        Fails("particleEmitter", R"({"burstCount": "many"})", "type must be number, but is string"),
    });
}

} // namespace
} // namespace Orvek::Scene
