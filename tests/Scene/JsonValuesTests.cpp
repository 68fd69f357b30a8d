/*
 * Pins how single JSON values become engine numbers, vectors and strings, and how they are written
 * back. A wrong array length gives the default value, while a wrong element type raises the
 * library's type_error. Written values are compared through dump(), so their exact text is part of
 * the contract. The tests share no state, and the one that counts log lines opens its own capture
 * before it writes.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "Scene/JsonValues.h"
#include "Support/LogCapture.h"

namespace {

using nlohmann::json;
using namespace Orvek::Scene;
using Orvek::Math::Quaternion;
using Orvek::Math::Vector3;

TEST(SceneJsonValues, VectorReadersFallBackOnTheWrongShape)
{
    // Too few elements give the whole default, never a half-filled vector; surplus elements are
    // ignored, and a bool counts as 0 or 1.
    EXPECT_EQ(DeserializeVec3(json::parse("[1, 2]")), Vector3());
    EXPECT_EQ(DeserializeVec3(json::parse("[1, 2, 3, 4]")), (Vector3{1, 2, 3}));
    EXPECT_EQ(DeserializeVec3(json::parse("[true, 2, 3]")), (Vector3{1, 2, 3}));
    EXPECT_EQ(DeserializeVec3(json::parse(R"({"x": 1})")), Vector3());
    EXPECT_EQ(DeserializeQuat(json::parse("[0, 0, 0]")), Quaternion());
    // Four zeros have the right shape, so they are kept as read and not replaced by the default 0,
    // 0, 0, 1.
    EXPECT_EQ(DeserializeQuat(json::parse("[0, 0, 0, 0]")), (Quaternion{0, 0, 0, 0}));
    EXPECT_EQ(DeserializeVec2(json::parse("[5, 6]")).y, 6.0f);
    EXPECT_EQ(DeserializeVec4(json::parse("[1, 2, 3]")).x, 0.0f);
}

TEST(SceneJsonValues, NonNumberElementsRaiseTypeError302)
{
    for (const char* text : {R"(["1", 2, 3])", "[null, 2, 3]", "[[1], 2, 3]"}) {
        try {
            DeserializeVec3(json::parse(text));
            // FAIL returns from the test, so the first text that raises nothing ends the loop.
            FAIL() << text;
        } catch (const json::type_error& error) {
            EXPECT_EQ(error.id, 302) << text;
            EXPECT_NE(std::string(error.what()).find("type must be number, but is "), std::string::npos);
        }
    }
}

TEST(SceneJsonValues, JsonToBoolAcceptsNumbersAndNeverRaises)
{
    struct Case {
        const char* text;
        bool expected;
    };
    // Numbers are true when they differ from zero, without truncation first: 0.5 is true although
    // it would cut to 0. The text "true" is still a string and reads as false.
    for (const Case& c : {Case{"true", true}, Case{"false", false}, Case{"\"true\"", false}, Case{"null", false},
                          Case{"0.5", true}, Case{"-1", true}, Case{"0", false}, Case{"0.0", false}, Case{"[1]", false},
                          Case{"{}", false}, Case{"18446744073709551615", true}}) {
        EXPECT_EQ(JsonToBool(json::parse(c.text)), c.expected) << c.text;
    }
    // JSON text has no NaN, so the value is built directly.
    EXPECT_TRUE(JsonToBool(json(std::numeric_limits<double>::quiet_NaN())));
}

TEST(SceneJsonValues, RoundFloatKeepsSixDecimals)
{
    EXPECT_EQ(RoundFloat(0.0000004f), 0.0f);
    // -0.0 compares equal to 0.0, so the sign bit needs a check of its own.
    EXPECT_FALSE(std::signbit(RoundFloat(-0.0000004f)));
    // Plain rounding would lift 0.9 millionths to 0.000001. Magnitudes under one millionth become
    // zero instead, and 1e-6 itself is the smallest that stays.
    EXPECT_EQ(RoundFloat(0.0000009f), 0.0f);
    EXPECT_EQ(RoundFloat(1e-6f), 1e-6f);
    EXPECT_EQ(RoundFloat(0.0000025f), 0.000003f);
    EXPECT_EQ(RoundFloat(0.1234567f), 0.123457f);
    EXPECT_EQ(RoundFloat(1.0000005f), 1.000001f);
    EXPECT_EQ(RoundFloat(3.0f), 3.0f);
    EXPECT_TRUE(std::isnan(RoundFloat(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ(RoundFloat(std::numeric_limits<float>::infinity()), std::numeric_limits<float>::infinity());
    EXPECT_EQ(RoundFloat(FLT_MAX), FLT_MAX) << "too large to scale: unchanged and finite";
    EXPECT_EQ(json(static_cast<double>(RoundFloat(0.1f))).dump(), "0.10000000149011612");
}

TEST(SceneJsonValues, WritersNeverEmitNonFiniteNumbers)
{
    Orvek::Testing::LogCapture log;
    const json vector =
        SerializeVec3(std::numeric_limits<float>::quiet_NaN(), 1.0f, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(vector.dump(), "[0.0,1.0,0.0]");
    EXPECT_EQ(WriteRawFloat(std::numeric_limits<float>::infinity()).dump(), "0.0");
    // One line per bad number, not per call: two from the vector, one from the single float.
    EXPECT_EQ(log.Count("non-finite value"), 3u);
    EXPECT_EQ(SerializeQuat(Quaternion()).dump(), "[0.0,0.0,0.0,1.0]");
}

TEST(SceneJsonValues, BoundedStringsAreCutOnACharacterBoundary)
{
    EXPECT_EQ(JsonToBoundedString(json(std::string(5000, 'a')), 4096).size(), 4096u);
    EXPECT_EQ(JsonToBoundedString(json("short"), 4096), "short");
    // "aé€😀": 1 + 2 + 3 + 4 bytes.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    // The index is the byte limit, the value the size kept. Limit 5 ends inside the three-byte
    // euro sign, so the cut goes back to 3; limit 6 fits it whole.
    const std::size_t expected[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10};
    for (std::size_t limit = 0; limit <= text.size(); ++limit) {
        const std::string cut = JsonToBoundedString(json(text), limit);
        EXPECT_EQ(cut.size(), expected[limit]) << limit;
        EXPECT_NO_THROW((void)json(cut).dump()) << "the writer must be able to dump what the reader produced";
    }
    try {
        JsonToBoundedString(json(5), 10);
        FAIL();
    } catch (const json::type_error& error) {
        EXPECT_EQ(error.id, 302);
        EXPECT_NE(std::string(error.what()).find("type must be string, but is number"), std::string::npos);
    }
}

TEST(SceneJsonValues, IntegerConversionsWrapLikeTheLibrary)
{
    EXPECT_EQ(JsonToUInt32(json(-1)), 4294967295u);
    EXPECT_EQ(JsonToUInt32(json(2.9)), 2u);
    // The fraction is dropped toward zero first, so -1.5 becomes -1 and then wraps to 4294967295.
    EXPECT_EQ(JsonToUInt32(json(-1.5)), 4294967295u);
    EXPECT_EQ(JsonToUInt32(json(true)), 1u);
    // Only the low 32 bits stay: 2^32 + 7 gives 7.
    EXPECT_EQ(JsonToUInt32(json(4294967296.0 + 7)), 7u);
    EXPECT_EQ(JsonToUInt32(json(1e300)), 0u) << "beyond 64 bits: no undefined conversion";
    EXPECT_EQ(JsonToUInt32(json(std::numeric_limits<double>::quiet_NaN())), 0u);
    EXPECT_THROW(JsonToUInt32(json("3")), json::type_error);
    EXPECT_EQ(JsonToEntityId(json(42.7)), 42u);
    EXPECT_EQ(JsonToEntityId(json(-1)), 18446744073709551615ull);
    EXPECT_EQ(JsonToEntityId(json(1e300)), 0u);
    // Ids refuse a bool, although JsonToUInt32 reads one as 1.
    EXPECT_THROW(JsonToEntityId(json(true)), json::type_error);
    // Doubles beyond the float range clamp to its largest value, so no infinity comes out of a
    // finite number.
    EXPECT_EQ(JsonToFloat(json(1e300)), FLT_MAX);
    EXPECT_EQ(JsonToFloat(json(-1e300)), -FLT_MAX);
    EXPECT_EQ(JsonToFloat(json(false)), 0.0f);
    EXPECT_THROW(JsonToFloat(json(nullptr)), json::type_error);
}

} // namespace
