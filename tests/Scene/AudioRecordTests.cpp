/*
 * Checks the audio records in two groups. Source, listener and footstep records are read and
 * written, so they go through the shared case table with malformed input. The others here are
 * written only: one test fills their structs and inspects the JSON from the serializer functions,
 * and the last one loads scenes holding such keys to show that they are passed over without
 * harming the rest of the entity.
 */
#include <gtest/gtest.h>

#include <string>

#include "ECS/Components/AudioComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/UnstoredAudioComponents.h"
#include "ECS/World.h"
#include "Scene/RecordCases.h"
#include "Scene/SceneRecordsAudio.h"
#include "Scene/SceneSerializer.h"

namespace Orvek::Scene {
namespace {

using Testing::Fails;
using Testing::Keeps;
using Testing::Reads;

TEST(AudioRecordTest, SourceListenerAndFootstepRecordsReadTheirKeys)
{
    const char* s = "audioSource";
    const char* f = "footstep";
    const std::string longPath(5000, 'a');
    // 4,095 ASCII bytes and a two-byte character: the cut keeps whole characters.
    const std::string accented = std::string(4095, 'b') + "\xC3\xA9" + "c";
    // The channel is narrowed to a byte before its range check: 258 becomes 2 and is kept, while
    // -1 becomes 255 and, like 4, falls back to 0. Priority is signed and keeps -5. Paths are cut
    // at 4096 bytes, and since byte 4096 of the accented path is the first half of a character,
    // that character is dropped and 4095 bytes remain. In surfaceSounds an element that is no
    // object, such as 5, becomes an entry of defaults, but an object in place of the array gives
    // an empty list.
    Testing::RunRecordCases({
        Keeps(s, "{}", "", 12),
        Reads(s, "{}", "/is3D", 1.0),
        Reads(s, "{}", "/playOnAwake", 0.0),
        Reads(s, "{}", "/priority", 128),
        Reads(s, R"({"channel": 3})", "/channel", 3),
        Reads(s, R"({"channel": 4})", "/channel", 0),
        Reads(s, R"({"channel": -1})", "/channel", 0),
        Reads(s, R"({"channel": 258})", "/channel", 2),
        Reads(s, R"({"channel": 1.9})", "/channel", 1),
        Reads(s, R"({"rolloff": 2})", "/rolloff", 2),
        Reads(s, R"({"rolloff": 3})", "/rolloff", 0),
        Reads(s, R"({"rolloff": 1.9})", "/rolloff", 1),
        Reads(s, R"({"playOnAwake": 1})", "/playOnAwake", 1.0),
        Reads(s, R"({"playOnAwake": 1.0})", "/playOnAwake", 1.0),
        Reads(s, R"({"playOnAwake": true})", "/playOnAwake", 1.0),
        Reads(s, R"({"is3D": false})", "/is3D", 0.0),
        Reads(s, R"({"priority": -5})", "/priority", -5),
        Reads(s, R"({"volume": 0.25, "pitch": 2, "loop": true})", "/pitch", 2.0),
        Reads(s, R"({"clipPath": ")" + longPath + R"("})", "/clipPath", longPath.substr(0, 4096)),
        Reads(s, R"({"clipPath": ")" + accented + R"("})", "/clipPath", std::string(4095, 'b')),
        Reads(s, R"({"isPlaying": true, "soundHandle": 7})", "/soundHandle", nullptr),
        Fails(s, R"({"clipPath": 5})", "type must be string, but is number"),
        Fails(s, R"({"volume": "loud"})", "type must be number, but is string"),

        Keeps("audioListener", "{}", "", 2),
        Reads("audioListener", R"({"isActive": false, "volumeScale": 0.5})", "/isActive", false),
        Reads("audioListener", "7", "/volumeScale", 1.0),

        Keeps(f, "{}", "", 8),
        Reads(f, "{}", "/currentSurface", "default"),
        Reads(f, "{}", "/surfaceSounds", Json::array()),
        Reads(f, R"({"surfaceSounds": [5, {"surfaceTag": "grass"}]})", "/surfaceSounds",
              {{{"surfaceTag", ""}, {"walkSound", ""}, {"runSound", ""}, {"volumeScale", 1.0}},
               {{"surfaceTag", "grass"}, {"walkSound", ""}, {"runSound", ""}, {"volumeScale", 1.0}}}),
        Reads(f, R"({"surfaceSounds": {"surfaceTag": "grass"}})", "/surfaceSounds", Json::array()),
        Reads(f, R"({"currentSurface": ")" + std::string(2000, 'c') + R"("})", "/currentSurface",
              std::string(1024, 'c')),
        Reads(f, R"({"walkStepInterval": 0.4, "volume": 0.5})", "/volume", 0.5),
        Fails(f, R"({"surfaceSounds": [{"walkSound": {}}]})", "type must be string, but is object"),
        Fails(f, R"({"defaultRunSound": 1})", "type must be string, but is number"),
    });
}

// Calls the serializer functions directly, with no World or scene, since these records have no
// reader that could carry them through the case table.
TEST(AudioRecordTest, WrittenOnlyRecordsWriteEveryKeyOfAFilledStruct)
{
    ECS::ReverbZoneComponent reverb;
    reverb.shape = 2;
    // These components are exact in binary, so the comparison with double literals below needs no
    // tolerance.
    reverb.halfExtents = {1.0f, 2.0f, 0.5f};
    reverb.priority = -3;
    reverb.wetDryMix = 0.25f;
    reverb.preset = 7;
    const Json reverbJson = SerializeReverbZoneComponent(reverb);
    EXPECT_EQ(reverbJson.size(), 12u);
    EXPECT_EQ(reverbJson["halfExtents"], Json::array({1.0, 2.0, 0.5}));
    EXPECT_EQ(reverbJson["priority"], -3);
    // nlohmann json treats signed and unsigned numbers of the same value as equal, so an equality
    // check would not notice a change of number type. The type is therefore tested on its own.
    EXPECT_TRUE(reverbJson["shape"].is_number_unsigned());
    EXPECT_EQ(reverbJson["preset"], 7);

    EXPECT_EQ(SerializeMaterialInteractionTableComponent({}), Json({{"interactions", Json::array()}}));
    ECS::MaterialInteractionTableComponent table;
    // The values are positional, and three neighbouring fields are strings, so swapping two of
    // them would still compile. Each clip has its own name here so that a swap shows up under the
    // wrong key.
    table.interactions.push_back({1, 2, "soft.wav", "hard.wav", "scrape.wav", 0.5f, 2.0f});
    EXPECT_EQ(SerializeMaterialInteractionTableComponent(table)["interactions"][0], Json({{"a", 1},
                                                                                          {"b", 2},
                                                                                          {"softClip", "soft.wav"},
                                                                                          {"hardClip", "hard.wav"},
                                                                                          {"scrapeClip", "scrape.wav"},
                                                                                          {"pitchOffset", 0.5},
                                                                                          {"volumeMultiplier", 2.0}}));

    // Taken from a default conductor: the empty stem list is still written as an array, so a
    // consumer finds the key in any case.
    const Json conductor = SerializeConductorComponent({});
    EXPECT_EQ(conductor.size(), 7u);
    EXPECT_EQ(conductor["stems"], Json::array());

    ECS::BeatSyncComponent beat;
    // The two beat components differ in number type: beatDivisor is written as unsigned, while
    // beatsPerBar is signed and keeps a -1 as it is.
    beat.beatDivisor = 4;
    EXPECT_TRUE(SerializeBeatSyncComponent(beat)["beatDivisor"].is_number_unsigned());
    ECS::BeatClockComponent clock;
    clock.beatsPerBar = -1;
    EXPECT_EQ(SerializeBeatClockComponent(clock)["beatsPerBar"], -1);

    ECS::RTPCComponent rtpc;
    // Only the last value in the braces is 2.0, so finding 2.0 under "curve" shows that the last
    // field, and not a neighbour, reached that key.
    rtpc.mappings.push_back({"speed", 0.0f, 10.0f, 3, 0.0f, 1.0f, 2.0f});
    EXPECT_EQ(SerializeRTPCComponent(rtpc)["mappings"][0]["curve"], 2.0);
    ECS::MIDIBindingComponent midi;
    // Eight values go in and eight keys must come out, so no field of a binding is left unwritten.
    midi.bindings.push_back({1, 7, 2, 3, "fog", 0.0f, 1.0f, 0.5f});
    EXPECT_EQ(SerializeMIDIBindingComponent(midi)["bindings"][0].size(), 8u);
    // From here on only the number of keys is checked. Adding a field to one of these serializers,
    // or dropping one, means changing the count here; a wrong value would not be noticed.
    EXPECT_EQ(SerializeMusicZoneComponent({}).size(), 6u);
    EXPECT_EQ(SerializeAudioCollisionComponent({}).size(), 15u);
    EXPECT_EQ(SerializeAudioFidelityComponent({}).size(), 12u);
    EXPECT_EQ(SerializeAudioOcclusionComponent({}).size(), 4u);
    EXPECT_EQ(SerializeAudioReactiveComponent({}).size(), 9u);
    EXPECT_EQ(SerializeAudioSnapshotTriggerComponent({}).size(), 3u);
    EXPECT_EQ(SerializeAudioThresholdTriggerComponent({}).size(), 8u);
    EXPECT_EQ(SerializeSidechainComponent({}).size(), 8u);
}

TEST(AudioRecordTest, AWrittenOnlyKeyIsPassedOverByTheLoaderAndNotSavedAgain)
{
    // A failed ASSERT in this loop ends the whole test, so the keys after it are not tried.
    // SCOPED_TRACE adds the current key to any failure message.
    for (const char* key : {"reverbZone", "conductor", "midiBinding", "rtpc", "audioCollision"}) {
        SCOPED_TRACE(key);
        const SceneRecord* record = SceneRecordTable::Get().Find(key);
        ASSERT_NE(record, nullptr);
        // A null read function marks a record as written only. The key still has to be in the
        // table, with a write function.
        EXPECT_EQ(record->read, nullptr);
        ASSERT_NE(record->write, nullptr);
        ECS::World world;
        SceneSerializer serializer(&world);
        // The same body is put under every key, though its fields do not belong to all of them. It
        // must make no difference, because the value is passed over whole.
        const SceneLoadResult result = serializer.LoadFromString(
            std::string(R"({"formatVersion": 1, "entities": [{"id": 1, "transform": {"position": [1, 2, 3]}, ")") +
                key + R"(": {"shape": 1, "halfExtents": [1, 1, 1]}}]})",
            true);
        ASSERT_TRUE(result.success) << result.error;
        ASSERT_EQ(result.createdEntities.size(), 1u);
        EXPECT_NE(world.GetComponent<ECS::TransformComponent>(result.createdEntities[0]), nullptr);
        EXPECT_FALSE(world.HasComponent<ECS::ReverbZoneComponent>(result.createdEntities[0]));
        const std::string saved = serializer.SaveToString(SceneSaveOptions{});
        // The key is searched for with its quotes, so that a short one such as "rtpc" cannot match
        // inside a longer word.
        EXPECT_EQ(saved.find(std::string("\"") + key + "\""), std::string::npos) << saved;
        // Guards against the check above passing just because the entity was saved empty.
        EXPECT_NE(saved.find("\"transform\""), std::string::npos);
    }
}

} // namespace
} // namespace Orvek::Scene
