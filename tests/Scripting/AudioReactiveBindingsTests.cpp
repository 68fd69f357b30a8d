/*
 * Tests the script functions for RTPC, beat clock, conductor, audio-reactive, sidechain and morph
 * target components. It first instantiates World::AddComponent for those kinds, so that its own
 * World can store them. One test runs every call on an entity without components and checks that
 * nothing was stored; the others add filled components, let scripts read and write them, and
 * inspect the traced text or the stored fields. Traces are often printed without separators, so an
 * expected string has to be read in the order of the calls.
 */
#include <string>
#include <vector>

#include "ECS/Components/UnstoredAudioComponents.h"
#include "ECS/World.h"
#include "ECS/WorldComponentOperations.h"
#include "ScriptTestFixture.h"

// The player never stores these kinds; this test gives its World storage for them.
namespace Orvek::ECS {
// Explicit instantiations, using the template definitions from WorldComponentOperations.h. They
// must stand in the namespace that encloses World. Each kind the tests below add needs its line
// here, or the AddComponent call has no storage code to link with.
template RTPCComponent* World::AddComponent<RTPCComponent>(Entity, const RTPCComponent&);
template BeatClockComponent* World::AddComponent<BeatClockComponent>(Entity, const BeatClockComponent&);
template ConductorComponent* World::AddComponent<ConductorComponent>(Entity, const ConductorComponent&);
template AudioReactiveComponent* World::AddComponent<AudioReactiveComponent>(Entity, const AudioReactiveComponent&);
template SidechainComponent* World::AddComponent<SidechainComponent>(Entity, const SidechainComponent&);
template MorphTargetComponent* World::AddComponent<MorphTargetComponent>(Entity, const MorphTargetComponent&);
} // namespace Orvek::ECS

namespace Orvek::Scripting {
namespace {

using Lines = std::vector<std::string>;

// Each test starts with one entity that has no components and adds what it needs. The World is
// taken out of the services before it is destroyed.
class AudioReactiveBindingsTest : public Testing::ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        host.Services().world = &world;
        entity = world.CreateEntity();
    }
    void TearDown() override
    {
        host.Services().world = nullptr;
        ScriptFixture::TearDown();
    }
    Lines Run(const std::string& body)
    {
        // Declares e and nan for every body. The square root of -1 supplies a NaN that scripts can
        // pass as a weight.
        return RunSnippet("uint64 e = " + std::to_string(entity) + "; float nan = Sqrt(-1.0f);\n" + body);
    }

    ECS::World world;
    ECS::Entity entity = 0;
};

TEST_F(AudioReactiveBindingsTest, WithoutTheComponentsEveryGetterAnswersItsDefault)
{
    // The setters run first, so a setter that created its component would show up in the getters
    // that follow. The text splits into 0, 0, 0, 0, false, false, 0, 0, false, 0, 0.
    EXPECT_EQ(Run("RTPC_SetParameter(e, 'x', 2); BeatClock_SetBPM(e, 90); Conductor_SetState(e, 3);"
                  "Morph_SetWeight(e, 'smile', 1);"
                  "Trace('' + RTPC_GetParameter(e, 'x') + BeatClock_GetBPM(e) + BeatClock_GetCurrentBeat(e) +"
                  " BeatClock_GetCurrentBar(e) + BeatClock_IsBeatThisFrame(e) + BeatClock_IsDownbeatThisFrame(e) +"
                  " Conductor_GetState(e) + AudioReactive_GetCurrentValue(e) + Sidechain_IsDucking(e) +"
                  " Morph_GetWeight(e, 'smile') + Morph_GetTargetCount(e));"),
              (Lines{"0000falsefalse00false00"}));
    EXPECT_EQ(world.FindPool<ECS::RTPCComponent>(), nullptr) << "no storage was made";
}

TEST_F(AudioReactiveBindingsTest, ReadsAndWritesTheComponentsFields)
{
    // Beat 9 and bar 2 differ from each other, and only the downbeat flag is raised, so getters
    // that were swapped would change the trace.
    ECS::BeatClockComponent clock;
    clock.currentBeat = 9;
    clock.currentBar = 2;
    clock.downbeatThisFrame = true;
    world.AddComponent(entity, clock);
    world.AddComponent(entity, ECS::RTPCComponent{});
    world.AddComponent(entity, ECS::ConductorComponent{});
    ECS::SidechainComponent sidechain;
    sidechain.isDucking = true;
    world.AddComponent(entity, sidechain);
    ECS::AudioReactiveComponent reactive;
    reactive.currentValue = 0.75f;
    world.AddComponent(entity, reactive);

    // The "60" is two answers: 'speed' overwritten from 4 to 6, then 0 for 'Speed', since names
    // are case-sensitive. A negative BPM is kept as given. The conductor state is cut to one byte:
    // 258 - 256 = 2, and -1 becomes 255.
    EXPECT_EQ(Run("Trace('' + RTPC_GetParameter(e, 'speed')); RTPC_SetParameter(e, 'speed', 4);"
                  "RTPC_SetParameter(e, 'speed', 6); Trace('' + RTPC_GetParameter(e, 'speed') +"
                  " RTPC_GetParameter(e, 'Speed'));"
                  "BeatClock_SetBPM(e, -30); Trace('' + BeatClock_GetBPM(e) + ',' + BeatClock_GetCurrentBeat(e) +"
                  " BeatClock_GetCurrentBar(e) + BeatClock_IsBeatThisFrame(e) + BeatClock_IsDownbeatThisFrame(e));"
                  "Conductor_SetState(e, 258); Trace('' + Conductor_GetState(e));"
                  "Conductor_SetState(e, -1); Trace('' + Conductor_GetState(e));"
                  "AudioReactive_SetEnabled(e, false); Sidechain_SetEnabled(e, false);"
                  "Trace('' + AudioReactive_GetCurrentValue(e) + Sidechain_IsDucking(e));"),
              (Lines{"0", "60", "-30,92falsetrue", "2", "255", "0.75true"}));
    // Disabling changes the flag only; the trace above still read 0.75 and true after both calls.
    EXPECT_FALSE(world.GetComponent<ECS::AudioReactiveComponent>(entity)->enabled);
    EXPECT_FALSE(world.GetComponent<ECS::SidechainComponent>(entity)->enabled);
}

TEST_F(AudioReactiveBindingsTest, MorphWeightsMatchWholeNamesAndNaNCountsAsAChange)
{
    ECS::MorphTargetComponent morph;
    morph.targets = {{"smile"}, {"blink"}, {"frown"}};
    morph.weights = {0.0f, 0.5f}; // one short of the targets
    world.AddComponent(entity, morph);
    // Refers to the World's own copy, so the flag can be lowered and read between script runs. No
    // further morph component is added while it is in use.
    auto& stored = *world.GetComponent<ECS::MorphTargetComponent>(entity);
    struct Case {
        const char* call;
        bool dirty;
    };
    // The rows build on each other: 'blink' starts at 0.5, so the first write changes nothing and
    // the second does. The expected flag tells whether the call counted as a change.
    const Case cases[] = {
        {"Morph_SetWeight(e, 'blink', 0.5);", false}, // the same weight
        {"Morph_SetWeight(e, 'blink', 0.25);", true},
        {"Morph_SetWeight(e, 'smi', 1);", false},   // only the beginning of a name
        {"Morph_SetWeight(e, 'frown', 1);", false}, // no weight for it
        {"Morph_SetWeight(e, 'smile', nan);", true},
        {"Morph_SetWeight(e, 'smile', nan);", true}, // NaN never equals NaN
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Lowered before each call, because a flag left up by an earlier row would hide a call
        // that changes nothing.
        stored.weightsDirty = false;
        Run(c.call);
        EXPECT_EQ(stored.weightsDirty, c.dirty);
    }
    // 'blink' has the 0.25 from the second row, while 'smi' and 'frown' answer 0. The count is
    // that of the targets, 3, not that of the two weights.
    EXPECT_EQ(Run("Trace('' + Morph_GetWeight(e, 'blink') + ',' + Morph_GetWeight(e, 'smi') + ',' +"
                  " Morph_GetWeight(e, 'frown') + ',' + Morph_GetTargetCount(e));"),
              (Lines{"0.25,0,0,3"}));
}

} // namespace
} // namespace Orvek::Scripting
