/*
 * Checks how a graph of events, thresholds, clips and modifier nodes turns triggers and parameter
 * changes into started sounds. The fixture wires a runtime to a sound service and to a graph that
 * starts empty. A test then adds nodes and links, triggers an event or sets a parameter, and
 * compares the file names that the service's hook has collected. Time passes through Update calls
 * that the tests make by hand, with steps chosen to land exactly on the moments of interest.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Audio/AudioGraphRuntime.h"
#include "Audio/SimpleAudio.h"

namespace {

using Orvek::Audio::AudioGraph;
using Orvek::Audio::AudioGraphNode;
using Orvek::Audio::AudioGraphNodeKind;
using Orvek::Audio::AudioGraphRuntime;
using Kind = AudioGraphNodeKind;

/// A graph runtime on a sound service without an engine (silent sounds) that notes the file name of every
/// sound it starts.
class AudioGraphTest : public ::testing::Test {
protected:
    // The runtime is handed the address of the graph, so nodes and links that a test adds later
    // are seen without another SetGraph.
    void SetUp() override
    {
        audio.SetSoundPlayedCallback([this](const std::string& name) { played.push_back(name); });
        runtime.Attach(&audio);
        runtime.SetGraph(&graph);
    }

    // Fields the caller leaves alone keep the node's defaults. Set the others through the returned
    // reference before the next Add: growing the node list may move its elements and leave the
    // reference dangling.
    AudioGraphNode& Add(uint32_t id, Kind kind)
    {
        AudioGraphNode node;
        node.id = id;
        node.kind = kind;
        graph.nodes.push_back(node);
        return graph.nodes.back();
    }

    void Link(uint32_t from, uint32_t to) { graph.links.push_back({from, to}); }

    AudioGraphNode& Event(uint32_t id, const std::string& name)
    {
        AudioGraphNode& node = Add(id, Kind::Event);
        node.name = name;
        return node;
    }

    AudioGraphNode& Clip(uint32_t id, const std::string& path)
    {
        AudioGraphNode& node = Add(id, Kind::SingleClip);
        node.clipPath = path;
        return node;
    }

    Orvek::Audio::SimpleAudio audio;
    AudioGraphRuntime runtime;
    AudioGraph graph;
    std::vector<std::string> played;
};

TEST_F(AudioGraphTest, ThresholdsFireOnUpwardCrossingsOnly)
{
    AudioGraphNode& threshold = Add(1, Kind::ParameterThreshold);
    threshold.name = "danger";
    threshold.value = 0.5f;
    Clip(2, "alarm.wav");
    Link(1, 2);
    // The second value counts all plays so far. Going from 0.4 to 0.6 crosses 0.5 and plays once,
    // 0.7 is already above, 0.2 goes down silently and readies the threshold again, and 0.9 plays
    // a second time. The last step lands exactly on 0.5 but comes from above, so it adds nothing.
    const struct {
        float value;
        std::size_t playedSoFar;
    } steps[] = {{0.4f, 0}, {0.6f, 1}, {0.7f, 1}, {0.2f, 1}, {0.9f, 2}, {0.5f, 2}};
    for (const auto& step : steps) {
        runtime.SetParameter("danger", step.value);
        EXPECT_EQ(played.size(), step.playedSoFar) << step.value;
        EXPECT_EQ(runtime.GetParameter("danger"), step.value);
    }
    EXPECT_EQ(runtime.GetParameter("calm"), 0.0f);
}

TEST_F(AudioGraphTest, RoundRobinCyclesAndRandomPicksComeFromTheSeededGenerator)
{
    Event(1, "step");
    AudioGraphNode& robin = Add(2, Kind::RoundRobinClip);
    robin.clipList = {"a.wav", "b.wav", "c.wav"};
    Link(1, 2);
    // Four triggers over three clips, so that the last one shows the wrap back to the first.
    for (int i = 0; i < 4; ++i) {
        runtime.TriggerEvent("step");
    }
    EXPECT_EQ(played, (std::vector<std::string>{"a.wav", "b.wav", "c.wav", "a.wav"}));

    Event(3, "hit");
    AudioGraphNode& random = Add(4, Kind::RandomClip);
    random.clipList = {"x.wav", "y.wav", "z.wav"};
    Link(3, 4);
    // The list is emptied first, so that a draw holds its own twelve picks and none of the earlier
    // names.
    const auto draw = [this] {
        played.clear();
        for (int i = 0; i < 12; ++i) {
            runtime.TriggerEvent("hit");
        }
        return played;
    };
    AudioGraphRuntime::SeedRandom(42);
    const std::vector<std::string> first = draw();
    AudioGraphRuntime::SeedRandom(42);
    EXPECT_EQ(draw(), first) << "the same seed, the same picks";
    for (const std::string& name : first) {
        EXPECT_TRUE(name == "x.wav" || name == "y.wav" || name == "z.wav") << name;
    }
    EXPECT_NE(std::count(first.begin(), first.end(), first.front()), 12) << "not always the same clip";
}

TEST_F(AudioGraphTest, RandomPicksAreUniformDrawsOfTheThreadsMersenneTwisterSharedByItsRuntimes)
{
    Event(1, "hit");
    AudioGraphNode& random = Add(2, Kind::RandomClip);
    random.clipList = {"x.wav", "y.wav", "z.wav", "w.wav"};
    Link(1, 2);
    // A second runtime on the same graph and service. Its plays land in the same list, which
    // therefore shows the picks of both in the order they were triggered.
    AudioGraphRuntime other;
    other.Attach(&audio);
    other.SetGraph(&graph);

    AudioGraphRuntime::SeedRandom(7);
    // Mirrors the draw of the runtimes: the same seed, a uniform index from 0 to 3 and one draw
    // per trigger. Standard libraries may map engine output to a range differently, so the
    // expected names are computed here and not written down. An extra draw in either runtime would
    // shift the rest of the sequence.
    std::mt19937 reference(7);
    std::uniform_int_distribution<std::size_t> pick(0, random.clipList.size() - 1);
    std::vector<std::string> expected;
    for (int i = 0; i < 16; ++i) {
        (i % 2 == 0 ? runtime : other).TriggerEvent("hit"); // both draw from the one generator of this thread
        expected.push_back(random.clipList[pick(reference)]);
    }
    EXPECT_EQ(played, expected);
}

TEST_F(AudioGraphTest, DelaysOfTwoLevelsAddUpAndPlayOnTheUpdateThatBringsThemToZero)
{
    Event(1, "door");
    Clip(2, "creak.wav");
    AudioGraphNode& delay = Add(3, Kind::AddedDelay);
    delay.value = 0.5f;
    AudioGraphNode& more = Add(4, Kind::AddedDelay);
    more.value = 0.25f;
    AudioGraphNode& louder = Add(5, Kind::VolumeFactor);
    louder.value = 0.5f;
    Link(1, 2);
    Link(2, 3);
    Link(3, 4); // the delay's own link applies too
    Link(2, 5);
    EXPECT_FLOAT_EQ(runtime.EvaluateClipNode(2).delay, 0.75f);
    EXPECT_FLOAT_EQ(runtime.EvaluateClipNode(2).volume, 0.5f);
    runtime.TriggerEvent("door");
    EXPECT_TRUE(played.empty());
    EXPECT_EQ(runtime.DelayedPlayCount(), 1u);
    // Of the 0.75 s, 0.25 s are left, so the clip still waits. The next update brings the rest to
    // exactly zero, which is enough to start it. These fractions are exact in binary, so no
    // rounding remainder can hold the play back.
    runtime.Update(0.5f);
    EXPECT_TRUE(played.empty());
    runtime.Update(0.25f);
    EXPECT_EQ(played, (std::vector<std::string>{"creak.wav"}));
    EXPECT_EQ(runtime.DelayedPlayCount(), 0u);
}

TEST_F(AudioGraphTest, ModifiersFollowOneLevelAndChainStopsEndIt)
{
    Clip(1, "a.wav");
    AudioGraphNode& pitch = Add(2, Kind::PitchFactor);
    pitch.value = 2.0f;
    AudioGraphNode& extra = Add(3, Kind::ExtraValue);
    extra.value = 7.0f;
    // Linked along two paths, 1-2-3-4 and 1-5-4. Following either would bring its factor of 0.1
    // into the volume, so the expected 1.0 rules out both.
    AudioGraphNode& deeper = Add(4, Kind::VolumeFactor);
    deeper.value = 0.1f;
    Add(5, Kind::ChainStop);
    AudioGraphNode& text = Add(6, Kind::Text);
    text.text = "Door creaks";
    Link(1, 2);
    Link(2, 3); // one level below a modifier: applies
    Link(3, 4); // two levels: not followed
    Link(1, 5);
    Link(5, 4); // behind a chain stop: not applied
    Link(1, 6);
    const Orvek::Audio::AudioClipResult result = runtime.EvaluateClipNode(1);
    EXPECT_NE(result.clip, 0u);
    EXPECT_FLOAT_EQ(result.pitch, 2.0f);
    EXPECT_FLOAT_EQ(result.extraValue, 7.0f);
    EXPECT_FLOAT_EQ(result.volume, 1.0f);
    EXPECT_EQ(result.text, "Door creaks");
}

TEST_F(AudioGraphTest, ASelfLinkStopsAtSixteenNestedExecutionsAndTwoLinksPlayTwice)
{
    Event(1, "echo");
    Clip(2, "ping.wav");
    // Each execution of the event runs itself again and also plays the clip, so the 16 permitted
    // levels give 16 plays. Without a limit the trigger would never return.
    Link(1, 1);
    Link(1, 2);
    runtime.TriggerEvent("echo");
    EXPECT_EQ(played.size(), 16u);

    played.clear();
    Event(3, "double");
    Clip(4, "pong.wav");
    Link(3, 4);
    Link(3, 4);
    Link(3, 99); // no such node: skipped
    runtime.TriggerEvent("double");
    EXPECT_EQ(played, (std::vector<std::string>{"pong.wav", "pong.wav"}));
    // The list still holds the two earlier plays, so a full run of 16 gives 18. A depth left above
    // 0 by the first trigger would allow fewer levels here.
    runtime.TriggerEvent("echo");
    EXPECT_EQ(played.size(), 18u) << "the depth is back to 0 after each trigger";
}

TEST_F(AudioGraphTest, VoicesAreStoppedAndForgottenAndNothingRunsWithoutAGraphOrService)
{
    Event(1, "loop");
    Clip(2, "hum.wav");
    Link(1, 2);
    runtime.TriggerEvent("loop");
    ASSERT_EQ(runtime.Voices().size(), 1u);
    // Noted before StopAll, which empties the list it is read from.
    const uint32_t voice = runtime.Voices().front();
    runtime.StopAll();
    EXPECT_TRUE(runtime.Voices().empty());
    EXPECT_FALSE(audio.IsPlaying(voice));

    runtime.TriggerEvent("loop");
    // The service has to go first: its update reaps the sound, and the runtime's update then finds
    // the voice ended and drops it.
    audio.Update(0.016f); // the silent one-shot ends
    runtime.Update(0.016f);
    EXPECT_TRUE(runtime.Voices().empty());

    runtime.SetGraph(nullptr);
    played.clear();
    runtime.TriggerEvent("loop");
    runtime.SetParameter("p", 0.8f);
    EXPECT_EQ(runtime.GetParameter("p"), 0.0f) << "without a graph nothing is stored";
    EXPECT_TRUE(played.empty());

    // The graph is set again, so that the missing service is what keeps the event silent.
    runtime.Reset();
    runtime.SetGraph(&graph);
    runtime.TriggerEvent("loop");
    EXPECT_TRUE(played.empty()) << "reset forgets the sound service";
}

} // namespace
