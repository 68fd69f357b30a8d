/*
 * Checks that the noise functions offered to scripts have the expected declarations and return
 * exactly what the C++ kernel returns. A snippet passes each result to Record, a native function
 * registered by the fixture, which keeps it as a float in a static list. The values are compared
 * from that list, so no conversion to text can hide a difference in the last bits.
 */
#include <angelscript.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Math/Noise.h"
#include "ScriptTestFixture.h"
#include "Scripting/ScriptBindingsNoise.h"
#include "Support/LogCapture.h"

namespace Orvek::Scripting::Testing {
namespace {

std::vector<float>& Recorded()
{
    // One list for the whole process, because the registered callback is a plain function with no
    // fixture to write to. Values from an earlier test would remain in it, so SetUp clears it.
    static std::vector<float> sValues;
    return sValues;
}

void RecordNative(float value) { Recorded().push_back(value); }

/// The script API plus Record(float), which keeps each value a snippet hands it.
class NoiseBindingsTest : public ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        Recorded().clear();
        // This has to follow the base SetUp, which prepares the engine, and come before a snippet
        // that calls Record is compiled. AngelScript reports a failed registration with a negative
        // number.
        ASSERT_GE(
            host.GetEngine()->RegisterGlobalFunction("void Record(float)", asFUNCTION(RecordNative), asCALL_CDECL), 0);
    }
};

TEST_F(NoiseBindingsTest, TheModuleRegistersItsSixteenDeclarationsInOrder)
{
    Orvek::Testing::LogCapture log;
    // A bare engine has no global functions of its own, so the listing can start at index 0 and
    // must match in full. The declarations use only built-in types, so no add-on has to be
    // registered first.
    asIScriptEngine* engine = asCreateScriptEngine();
    ASSERT_NE(engine, nullptr);
    RegisterNoiseBindings(engine);
    EXPECT_EQ(log.Count("AS registration failed"), 0u);
    const std::vector<std::string> expected = {
        "float Noise_Value2D(float, float, uint)",
        "float Noise_Perlin2D(float, float, uint)",
        "float Noise_Simplex2D(float, float, uint)",
        "float Noise_Worley2D(float, float, uint)",
        "float Noise_Value3D(float, float, float, uint)",
        "float Noise_Perlin3D(float, float, float, uint)",
        "float Noise_Simplex3D(float, float, float, uint)",
        "float Noise_Worley3D(float, float, float, uint)",
        "float Noise_FBM2D(float, float, int, float, float, float, uint)",
        "float Noise_Ridged2D(float, float, int, float, float, float, uint)",
        "float Noise_Billow2D(float, float, int, float, float, float, uint)",
        "float Noise_FBM3D(float, float, float, int, float, float, float, uint)",
        "float Noise_Ridged3D(float, float, float, int, float, float, float, uint)",
        "float Noise_Billow3D(float, float, float, int, float, float, float, uint)",
        "float Noise_DomainWarp2D(float, float, float, float, uint)",
        "float Noise_DomainWarp3D(float, float, float, float, float, uint)",
    };
    std::vector<std::string> registered;
    for (asUINT i = 0; i < engine->GetGlobalFunctionCount(); ++i) {
        registered.push_back(engine->GetGlobalFunctionByIndex(i)->GetDeclaration());
    }
    EXPECT_EQ(registered, expected);
    // The fixture does not own this engine, so the test has to release it itself.
    engine->ShutDownAndRelease();
}

// Each row: the script call, and the value the kernel gives for the same arguments in C++ (bit for bit).
TEST_F(NoiseBindingsTest, ScriptCallsGiveTheKernelsValuesForAnyArguments)
{
    using namespace Noise;
    const uint32_t top = 0xFFFFFFFFu;
    struct Row {
        const char* call;
        float expected;
    };
    // Rows with a literal pin the number itself, while rows that call the kernel show that
    // arguments arrive in the right order and type. An octave count of 0 or below gives 0, and
    // 2147483647 gives the same value as 32, so the count is capped. Infinite and NaN coordinates
    // give 0, as does 3e9f, which is finite but beyond the signed 32-bit limit of 2147483647. Seed
    // -1 wraps to 4294967295.
    const Row rows[] = {
        {"Noise_Perlin2D(0.5f, 0.25f, 0)", 0.25f},
        {"Noise_Perlin3D(0.5f, 0.5f, 0.5f, 0)", 0.25f},
        {"Noise_Simplex3D(0.5f, 0.25f, -1.75f, 0)", 0.5086236f},
        {"Noise_FBM2D(0.5f, 0.25f, 6, 2.0f, 0.5f, 1.0f, 0)", 0.253968269f},
        {"Noise_FBM2D(1.3f, -2.7f, 6, 2.0f, 0.5f, 1.0f, 42)", -0.298152566f},
        {"Noise_Value2D(3, -2, 9)", Value2D(3.0f, -2.0f, 9)},
        {"Noise_Value2D(-0.5f, 0.0f, 9)", Value2D(-0.5f, 0.0f, 9)},
        {"Noise_Value3D(0.3f, 0.1f, -4.2f, 9)", Value3D(0.3f, 0.1f, -4.2f, 9)},
        {"Noise_Simplex2D(1.3f, -2.7f, 42)", -0.00356300315f},
        {"Noise_Worley2D(1.3f, -2.7f, 42)", 0.673545718f},
        {"Noise_Worley3D(0, 0, 0, 0)", 0.0f},
        {"Noise_Worley3D(7.1f, -0.3f, 2.2f, 5)", Worley3D(7.1f, -0.3f, 2.2f, 5)},
        {"Noise_Ridged2D(0.3f, 0.7f, 0, 2.0f, 0.5f, 1.0f, 1)", 0.0f},
        {"Noise_Ridged3D(0.3f, 0.7f, 0.2f, 5, 2.0f, 3.0f, 1.0f, 1)",
         Ridged3D(0.3f, 0.7f, 0.2f, 5, 2.0f, 3.0f, 1.0f, 1)},
        {"Noise_Billow2D(0.3f, 0.7f, 3, 2.0f, 0.5f, 1.0f, 1)", Billow2D(0.3f, 0.7f, 3, 2.0f, 0.5f, 1.0f, 1)},
        {"Noise_Billow3D(0.3f, 0.7f, 0.2f, 0, 2.0f, 0.5f, 1.0f, 1)", 0.0f},
        {"Noise_FBM3D(0.3f, 0.7f, 0.2f, 2, 2.0f, -1.0f, 1.0f, 1)", 0.0f},
        {"Noise_FBM3D(0.3f, 0.7f, 0.2f, 2, 2.0f, 0.5f, 1.0f, 4294967295)",
         FBM3D(0.3f, 0.7f, 0.2f, 2, 2.0f, 0.5f, 1.0f, top)},
        {"Noise_FBM2D(0.5f, 0.25f, 2147483647, 2.0f, 0.5f, 1.0f, 0)", FBM2D(0.5f, 0.25f, 32, 2.0f, 0.5f, 1.0f, 0)},
        {"Noise_FBM2D(0.5f, 0.25f, -2147483647, 2.0f, 0.5f, 1.0f, 0)", 0.0f},
        {"Noise_DomainWarp2D(0.3f, 0.7f, 2.0f, 1.5f, 3)", DomainWarp2D(0.3f, 0.7f, 2.0f, 1.5f, 3)},
        {"Noise_DomainWarp3D(0.3f, 0.7f, 0.1f, 2.0f, 1.5f, 3)", DomainWarp3D(0.3f, 0.7f, 0.1f, 2.0f, 1.5f, 3)},
        {"Noise_Perlin2D(inf, 0.25f, 0)", 0.0f},
        {"Noise_Perlin3D(0.5f, nan, 0.5f, 0)", 0.0f},
        {"Noise_Simplex2D(3e9f, 0.25f, 0)", 0.0f},
        {"Noise_Worley2D(-inf, 0.25f, 0)", 0.0f},
        {"Noise_DomainWarp3D(0.3f, 0.7f, nan, 2.0f, 1.5f, 3)", 0.0f},
        {"Noise_Perlin2D(0.5f, 0.25f, -1)", Perlin2D(0.5f, 0.25f, top)},
    };
    // 3e38 times 10 passes the largest float, about 3.4e38, and becomes infinity; infinity minus
    // itself is NaN. The rows use both by name.
    std::string body = "float inf = 3e38f * 10.0f; float nan = inf - inf;\n";
    for (const Row& row : rows) {
        body += std::string("Record(") + row.call + ");\n";
    }
    RunSnippet(body);
    // Fatal, because the loop indexes both lists together and a script that stopped early would
    // leave this one short.
    ASSERT_EQ(Recorded().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        // Exact equality on purpose, with no tolerance. It still treats 0 and -0 as equal.
        EXPECT_EQ(Recorded()[i], rows[i].expected) << rows[i].call;
    }
}

} // namespace
} // namespace Orvek::Scripting::Testing
