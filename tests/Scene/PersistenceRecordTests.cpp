/*
 * Runs save, rewind and tween records through the shared cases, which compare the values or
 * element counts found at a JSON path, or the error text. An empty record shows the defaults and
 * the number of keys written. Each case carries its own JSON, so none depends on another.
 */
#include <gtest/gtest.h>

#include <string>

#include "Scene/RecordCases.h"

namespace Orvek::Scene {
namespace {

using Testing::Fails;
using Testing::Keeps;
using Testing::Reads;

// Builds a record with tags t0 up to t(count - 1), so the last tag kept shows where a list was
// cut.
std::string Tags(int count)
{
    std::string list = "[";
    for (int i = 0; i < count; ++i) {
        list += (i == 0 ? "\"t" : ", \"t") + std::to_string(i) + "\"";
    }
    return R"({"tags": )" + list + "]}";
}

TEST(PersistenceRecordTest, SaveDataAndMenuRecordsReadTheirKeys)
{
    const char* s = "saveData";
    const char* m = "saveLoadMenu";
    // Tier 258 keeps its low byte 2, which is valid, while 3 is out of range and gives the default
    // 1. At 1001 tags the last one kept is t999. Custom data takes arrays of at least two strings
    // and uses the first two: ["x"] and the object are skipped, "z" is dropped, and a repeated key
    // stays twice.
    Testing::RunRecordCases({
        Keeps(s, "{}", "", 6),
        Reads(s, "{}", "/savePosition", 1.0),
        Reads(s, "{}", "/saveScale", 0.0),
        Reads(s, "{}", "/tier", 1),
        Reads(s, "{}", "/customData", Json::array()),
        Reads(s, "{}", "/tags", nullptr),
        Reads(s, R"({"savePosition": false})", "/savePosition", 0.0),
        Reads(s, R"({"savePosition": 0})", "/savePosition", 0.0),
        Reads(s, R"({"savePosition": "yes"})", "/savePosition", 0.0),
        Reads(s, R"({"tier": 3})", "/tier", 1),
        Reads(s, R"({"tier": 0})", "/tier", 0),
        Reads(s, R"({"tier": 258})", "/tier", 2),
        Keeps(s, Tags(1000), "/tags", 1000),
        // Written whole but once refused whole: the first 1000 stay.
        Keeps(s, Tags(1001), "/tags", 1000, "saveData"),
        Reads(s, Tags(1001), "/tags/999", "t999"),
        Fails(s, R"({"tags": ["a", 5]})", "type must be string, but is number"),
        Reads(s, R"({"customData": [["k", "v"], ["x"], {"a": "b"}, ["k", "w", "z"]]})", "/customData",
              Json::array({Json::array({"k", "v"}), Json::array({"k", "w"})})),
        Reads(s, R"({"customData": {"k": "v"}})", "/customData", Json::array()),
        Fails(s, R"({"customData": [["k", 1]]})", "type must be string, but is number"),

        Keeps(m, "{}", "", 7),
        Reads(m, "{}", "/headerText", "Save / Load Game"),
        Reads(m, R"({"columnsPerRow": -3, "allowDelete": false})", "/columnsPerRow", -3),
    });
}

TEST(PersistenceRecordTest, RewindRecordsReadTheirKeys)
{
    const char* r = "recordRewind";
    const char* s = "sceneRewind";
    // The tint needs exactly three elements: four fall back to the default here, whereas
    // DeserializeVec3 would take the first three. Unsigned fields wrap -1 to 4294967295, but
    // rewindKey is signed and keeps -5. The isRewinding key is not written back, even when the
    // input has it.
    Testing::RunRecordCases({
        Keeps(r, "{}", "", 9),
        Reads(r, "{}", "/rewindKey", 82),
        Reads(r, "{}", "/channels", 7),
        Reads(r, "{}", "/rewindTint", Json::array({0.4, 0.6, 1.0})),
        Reads(r, R"({"rewindTint": [1, 0, 0, 1]})", "/rewindTint", Json::array({0.4, 0.6, 1.0})),
        Reads(r, R"({"rewindTint": [1, 0, 0]})", "/rewindTint", Json::array({1.0, 0.0, 0.0})),
        Reads(r, R"({"channels": -1})", "/channels", 4294967295u),
        Reads(r, R"({"rewindKey": -5})", "/rewindKey", -5),
        Reads(r, R"({"frames": [1], "isRewinding": true})", "/isRewinding", nullptr),
        Fails(r, R"({"maxDuration": "long"})", "type must be number, but is string"),

        Keeps(s, "{}", "", 12),
        Reads(s, "{}", "/rewindKey", 84),
        Reads(s, "{}", "/charges", 0),
        Reads(s, "{}", "/keyframeInterval", 30),
        Reads(s, R"({"keyframeInterval": -1})", "/keyframeInterval", 4294967295u),
        Reads(s, R"({"charges": 2, "deltaCompression": false})", "/deltaCompression", false),
        Reads(s, R"({"rewindTint": [1, 0]})", "/rewindTint", Json::array({0.8, 0.6, 0.2})),
    });
}

TEST(PersistenceRecordTest, TweenRecordsReadTheirEntries)
{
    const char* t = "tween";
    // An entry that is not an object still counts and reads as all defaults, so [5] gives one
    // tween; an object in place of the list gives none. Out-of-range choices fall back one by one:
    // easing -1 becomes 6 and mode 3 becomes 0. Property 262 ends at 0, not at its low byte 6. An
    // absent callback is not written as a string.
    Testing::RunRecordCases({
        Keeps(t, "{}", "", 2),
        Reads(t, "{}", "/autoPlay", 0.0),
        Reads(t, "{}", "/tweens", Json::array()),
        Reads(t, R"({"autoPlay": true})", "/autoPlay", 1.0),
        Keeps(t, R"({"tweens": {}})", "/tweens", 0),
        Keeps(t, R"({"tweens": [5]})", "/tweens", 1),
        Reads(t, R"({"tweens": [5]})", "/tweens/0/easing", 6),
        Reads(t, R"({"tweens": [5]})", "/tweens/0/useCurrentAsStart", 1.0),
        Reads(t, R"({"tweens": [5]})", "/tweens/0/onCompleteCallback", nullptr),
        Reads(t, R"({"tweens": [{"property": 7, "easing": -1, "mode": 3}]})", "/tweens/0",
              Json{{"property", 0},
                   {"easing", 6},
                   {"mode", 0},
                   {"startValue", {0.0, 0.0, 0.0}},
                   {"endValue", {0.0, 0.0, 0.0}},
                   {"duration", 1.0},
                   {"delay", 0.0},
                   {"useCurrentAsStart", 1.0}}),
        Reads(t, R"({"tweens": [{"property": 262, "easing": 24, "mode": 2}]})", "/tweens/0/property", 0),
        Reads(t, R"({"tweens": [{"property": 5, "onCompleteCallback": "Done"}]})", "/tweens/0/onCompleteCallback",
              "Done"),
        Fails(t, R"({"tweens": [{"duration": "slow"}]})", "type must be number, but is string"),
    });
}

} // namespace
} // namespace Orvek::Scene
