/*
 * Drives the audio, audio graph and MIDI script functions and checks the traced answers against
 * the sound service, the source components and the captured log. The fixture writes a real WAV
 * file into the game folder and builds three entities: one with a playable clip, one whose clip
 * file does not exist and one without a source. Run compiles each body as a fresh script file,
 * executes its Test function and returns the joined Trace lines. A started sound is tied to its
 * component by soundHandle, which the tests use to find it in the service.
 */
#include <memory>
#include <string>
#include <vector>

#include "Audio/AudioGraphRuntime.h"
#include "Audio/SimpleAudio.h"
#include "ECS/Components/AudioComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/World.h"
#include "Input/MIDIInput.h"
#include "Platform/MidiDeviceLayer.h"
#include "ScriptTestFixture.h"
#include "Scripting/ScriptBindingsAudio.h"
#include "Support/LogCapture.h"

namespace Orvek::Scripting {
namespace {

using ECS::AudioChannel;
using ECS::AudioSourceComponent;
using Testing::TraceLog;

/// A device layer without devices.
class NoMidiDevices final : public Platform::IMidiDeviceLayer {
public:
    uint32_t GetDeviceCount() override { return 0; }
    bool GetDeviceName(uint32_t, std::string&) override { return false; }
    // The comma expression sets the error code first and then yields false. The 2 is what the
    // graph and MIDI test later expects in the log message.
    bool Open(uint32_t, MessageCallback, uint32_t& outError) override { return outError = 2, false; }
    void Close() override {}
};

/// Scripts over a World with a sound service (no device) reading the fixture's game folder. M is an entity whose
/// source has a clip (3D, channel as the case sets it), X one whose clip is missing, B one without a source.
class AudioBindingsTest : public Testing::ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        // The clip has to be on disk before a script plays it. The gone.wav used below is
        // deliberately never written.
        WriteClip("sounds/hum.wav");
        audio = std::make_unique<Audio::SimpleAudio>(Audio::SimpleAudioConfig{&content, true});
        audio->Initialize();
        music = AddSource("sounds/hum.wav", {2.0f, 0.0f, 0.0f}, true);
        // With no transform requested, the position passed here is not stored anywhere.
        missing = AddSource("sounds/gone.wav", {0.0f, 0.0f, 0.0f}, false);
        bare = world.CreateEntity();
        host.Services().world = &world;
        host.Services().audio = audio.get();
    }

    void TearDown() override
    {
        // The services let go of the sound service and the World before audio is reset, so the
        // host is not left with a pointer to a destroyed object.
        host.Services().audio = nullptr;
        host.Services().audioGraph = nullptr;
        host.Services().midi = nullptr;
        host.Services().world = nullptr;
        audio.reset();
        ScriptFixture::TearDown();
    }

    // Builds the file byte by byte, so the sizes in the header must agree with the sample data
    // appended at the end.
    void WriteClip(const std::string& relative)
    {
        // 48,000 frames of silence at 48 kHz, 16-bit mono.
        std::string wav = "RIFF";
        // WAV numbers are little-endian, so the lowest byte goes first whatever the host's byte
        // order: 96000 is 0x00017700 and is written as 00 77 01 00.
        const auto put32 = [&wav](uint32_t v) {
            for (int i = 0; i < 4; ++i) {
                wav.push_back(static_cast<char>(v >> (8 * i)));
            }
        };
        const auto put16 = [&wav](uint16_t v) {
            wav.push_back(static_cast<char>(v));
            wav.push_back(static_cast<char>(v >> 8));
        };
        // The RIFF size counts all that follows it: 4 bytes for "WAVE", 24 for the format chunk
        // with its header and 8 for the data chunk's header make 36, plus the samples.
        put32(36 + 96000);
        wav += "WAVEfmt ";
        put32(16);
        // Format tag 1 is uncompressed PCM; the 1 after it is the channel count.
        put16(1);
        put16(1);
        put32(48000);
        // Bytes per second: 48000 frames of one 2-byte sample. One second of sound therefore has
        // the same size, 96000, as the data chunk.
        put32(96000);
        put16(2);
        put16(16);
        wav += "data";
        put32(96000);
        // The constructor with a count is needed, since a literal of zero characters would end at
        // the first one.
        wav += std::string(96000, '\0');
        Write(relative, wav);
    }

    // Pitch 2 and looping are set on purpose: a 2D sound is expected to take them over and a 3D
    // one is not, so the two ways of playing can be told apart.
    ECS::Entity AddSource(const std::string& clip, Math::Vector3 position, bool withTransform)
    {
        const ECS::Entity entity = world.CreateEntity();
        if (withTransform) {
            ECS::TransformComponent transform;
            transform.position = position;
            world.AddComponent(entity, transform);
        }
        AudioSourceComponent source;
        source.clipPath = clip;
        source.pitch = 2.0f;
        source.loop = true;
        world.AddComponent(entity, source);
        return entity;
    }

    // The entity must have a source, as the pointer is not checked; calling this with bare would
    // dereference null.
    AudioSourceComponent& SourceOf(ECS::Entity entity) { return *world.GetComponent<AudioSourceComponent>(entity); }

    /// Runs a body with M, X and B defined; its Trace lines joined with '|'.
    std::string Run(const std::string& body)
    {
        // The trace log is shared between runs, so it is emptied first; otherwise the lines of an
        // earlier body would join this result.
        TraceLog().clear();
        Write("scripts/Sound.as", "void Test() {\nuint64 M = " + std::to_string(music) +
                                      ";\nuint64 X = " + std::to_string(missing) +
                                      ";\nuint64 B = " + std::to_string(bare) + ";\n" + body + "\n}");
        EXPECT_TRUE(host.CompileScript("scripts/Sound.as")) << body << host.GetLastError();
        // The module is named after the script's path, with the slash turned into an underscore
        // and the extension dropped.
        asIScriptModule* module = host.GetEngine()->GetModule("scripts_Sound");
        if (module == nullptr) {
            // EXPECT_TRUE does not stop the function when compiling fails, so the missing module
            // has to be caught here before it is used.
            return {};
        }
        asIScriptContext* context = host.AcquireContext();
        context->Prepare(module->GetFunctionByName("Test"));
        EXPECT_EQ(ScriptEngine::Execute(context), asEXECUTION_FINISHED) << body;
        host.ReleaseContext(context);
        std::string joined;
        for (const std::string& line : TraceLog()) {
            joined += (joined.empty() ? "" : "|") + line;
        }
        return joined;
    }

    ECS::World world;
    std::unique_ptr<Audio::SimpleAudio> audio;
    ECS::Entity music = 0;
    ECS::Entity missing = 0;
    ECS::Entity bare = 0;
};

TEST_F(AudioBindingsTest, PlayChoosesTwoOrThreeDimensionsByTheSourceAndChannel)
{
    struct Case {
        AudioChannel channel;
        bool is3D;
        bool spatial;
    };
    // A sound is spatial only when the source is 3D and its channel is neither Music nor UI.
    // Channel 6, which has no name here, counts as an ordinary one.
    const Case cases[] = {
        {AudioChannel::Music, true, false},
        {AudioChannel::UI, true, false},
        {AudioChannel::SFX, true, true},
        {AudioChannel::Voice, true, true},
        {static_cast<AudioChannel>(6), true, true},
        {AudioChannel::SFX, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.channel) << " " << c.is3D);
        SourceOf(music).channel = c.channel;
        SourceOf(music).is3D = c.is3D;
        EXPECT_EQ(Run("Audio_Play(M); Trace('' + Audio_IsPlaying(M));"), "true");
        const Audio::ActiveSound* sound = audio->FindSound(SourceOf(music).soundHandle);
        // An ASSERT, because the checks after it read through the pointer.
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->spatial, c.spatial);
        EXPECT_FLOAT_EQ(sound->pitch, c.spatial ? 1.0f : 2.0f) << "a 3D sound plays once at pitch 1";
        EXPECT_EQ(sound->loop, !c.spatial);
        if (c.spatial) {
            EXPECT_FLOAT_EQ(sound->position.x, 2.0f);
        }
        // Stopping also resets the component, so the next case starts without a sound left from
        // this one.
        Run("Audio_Stop(M);");
        EXPECT_EQ(SourceOf(music).soundHandle, 0u);
        EXPECT_FALSE(SourceOf(music).isPlaying);
    }
    // No transform: a 3D sound at the origin; a missing file plays silently and answers not playing at once.
    SourceOf(missing).is3D = true;
    Orvek::Testing::LogCapture log;
    EXPECT_EQ(Run("Audio_Play(X); Trace('' + Audio_IsPlaying(X)); Audio_Play(B); Audio_Stop(B);"
                  "Trace('' + Audio_IsPlaying(B));"),
              "true|false");
    EXPECT_TRUE(log.Contains("Audio file not found: sounds/gone.wav"));
    // Finished sounds are removed in Update, not in the play call, which is why the script above
    // still saw X playing right after starting it.
    audio->Update(0.016f);
    EXPECT_EQ(Run("Trace('' + Audio_IsPlaying(X));"), "false") << "the silent one-shot is reaped";
}

TEST_F(AudioBindingsTest, VolumesPathsAndStopAll)
{
    EXPECT_EQ(Run("Audio_SetVolume(M, 2.0); Audio_Play(M);"), "");
    EXPECT_FLOAT_EQ(SourceOf(music).volume, 2.0f) << "stored as given";
    EXPECT_FLOAT_EQ(audio->FindSound(SourceOf(music).soundHandle)->volume, 1.0f);

    Orvek::Testing::LogCapture log;
    // M is still playing from the start of the test, so the count is compared with this baseline
    // instead of with 0.
    const std::size_t before = audio->ActiveSoundCount();
    // One path climbs out of the folder, one is absolute and one is empty. None may start a sound,
    // and the two log counts of 1 show that the empty path is not reported under either message.
    Run("Audio_PlayAtPosition('../outside.wav', Vector3(1, 2, 3));"
        "Audio_PlayAtPosition('/etc/hum.wav', Vector3(1, 2, 3));"
        "Audio_PlayAtPosition('', Vector3(1, 2, 3));");
    EXPECT_EQ(audio->ActiveSoundCount(), before);
    EXPECT_EQ(log.Count("Audio_PlayAtPosition: path traversal rejected"), 1u);
    EXPECT_EQ(log.Count("Audio_PlayAtPosition: absolute path rejected"), 1u);
    Run("Audio_PlayAtPosition('sounds/hum.wav', Vector3(1, 2, 3));");
    EXPECT_EQ(audio->ActiveSoundCount(), before + 1);

    EXPECT_EQ(Run("Audio_SetChannelVolume(AUDIO_CHANNEL_MUSIC, 0.25); Audio_SetChannelVolume(7, 0.5);"
                  "Trace('' + Audio_GetChannelVolume(AUDIO_CHANNEL_MUSIC) + ' ' + Audio_GetChannelVolume(7));"
                  "Audio_SetMasterVolume(0.5); Trace('' + Audio_GetMasterVolume());"
                  "Trace('' + AUDIO_CHANNEL_SFX + AUDIO_CHANNEL_MUSIC + AUDIO_CHANNEL_UI + AUDIO_CHANNEL_VOICE);"),
              "0.25 1|0.5|0123");

    // X gets a silent sound of its own, so StopAll has two components to reset, M and X.
    Run("Audio_Play(X);");
    EXPECT_EQ(Run("Audio_StopAll(); Trace('' + Audio_IsPlaying(M) + ' ' + Audio_IsPlaying(X));"), "false false");
    EXPECT_EQ(audio->ActiveSoundCount(), 0u);
    EXPECT_FALSE(SourceOf(missing).isPlaying);
    EXPECT_EQ(SourceOf(music).soundHandle, 0u);
}

TEST_F(AudioBindingsTest, NullContextsGiveTheDefaults)
{
    // Only the script side loses the service. The fixture still owns it, so the last line can
    // check that Audio_Play started nothing.
    host.Services().audio = nullptr;
    EXPECT_EQ(Run("Audio_Play(M); Trace('' + Audio_IsPlaying(M) + ' ' + Audio_GetMasterVolume() + ' ' +"
                  "Audio_GetChannelVolume(0));"
                  "Trace('' + AudioGraph_GetParameter('p') + ' ' + MIDI_GetDeviceCount() + ' [' +"
                  "MIDI_GetDeviceName(0) + '] ' + MIDI_OpenDevice(0) + ' ' + MIDI_IsDeviceOpen() + ' ' +"
                  "MIDI_GetEventCount() + ' ' + MIDI_IsNoteOn(60) + ' ' + MIDI_GetCCValue(7));"),
              "false 1 1|0 0 [] false false 0 false 0");
    EXPECT_EQ(audio->ActiveSoundCount(), 0u);
}

TEST_F(AudioBindingsTest, GraphAndMidiFunctionsReachTheirObjects)
{
    Audio::AudioGraphRuntime graph;
    graph.Attach(audio.get());
    // The input object takes over the device layer, which reports no devices; notes are fed in by
    // hand below.
    InputSystem::MIDIInput midi(std::make_unique<NoMidiDevices>());
    midi.Initialize();
    host.Services().audioGraph = &graph;
    host.Services().midi = &midi;
    Orvek::Testing::LogCapture log;
    // As in the player: no graph attached, so parameters are not stored.
    EXPECT_EQ(Run("AudioGraph_SetParameter('speed', 0.8); Trace('' + AudioGraph_GetParameter('speed'));"
                  "AudioGraph_TriggerEvent('x'); AudioGraph_StopAll();"
                  "Trace('' + MIDI_GetDeviceCount() + ' ' + MIDI_OpenDevice(0) + ' ' + MIDI_IsDeviceOpen());"
                  "Trace('' + MIDI_GetDeviceName(3) + ' ' + MIDI_GetEventCount() + ' ' + MIDI_GetCCValue(7, 16));"),
              "0|0 false false|Unknown MIDI Device 0 0");
    EXPECT_TRUE(log.Contains("MIDIInput: Failed to open device 0 (error 2)"));
    // A message is packed with the status in the low byte and the two data bytes above it. 0x90 is
    // note-on for channel 0, so note 60 (0x3C) at velocity 100 (0x64) gives 0x643C90.
    midi.OnMidiData(0x90 | 60 << 8 | 100 << 16);
    // 0xB0 is a control change on channel 0: controller 7 set to 64, the value both CC getters
    // must return.
    midi.OnMidiData(0xB0 | 7 << 8 | 64 << 16);
    // Update comes between feeding the messages and reading them, and the event count of 2 in the
    // script is these two messages.
    midi.Update();
    EXPECT_EQ(Run("Trace('' + MIDI_IsNoteOn(60) + ' ' + MIDI_GetNoteVelocity(60, 0) + ' ' + MIDI_GetCC(7) + ' ' +"
                  "MIDI_GetCCValue(7) + ' ' + MIDI_IsNoteOff(60) + ' ' + MIDI_GetEventCount());"),
              "true 100 64 64 false 2");
}

} // namespace
} // namespace Orvek::Scripting
