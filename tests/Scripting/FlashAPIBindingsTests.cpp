/*
 * Checks the Flash-style script functions against the components, input, log, random generator and
 * save system behind them. SetUp fills a World with entities that differ in which components they
 * carry, and records their ids by name. Resolve puts those ids into a script, After runs it and
 * returns the last traced line, and the tests compare that text or look at the component directly.
 * The save test moves values between script memory, meta strings and an in-memory backend to show
 * which of them holds a value at each step.
 */
#include <angelscript.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/HierarchyComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/UnstoredAnimationComponents.h"
#include "ECS/World.h"
#include "ECS/WorldComponentOperations.h"
#include "Gameplay/Persistence/ISaveBackend.h"
#include "Gameplay/Persistence/TieredSaveSystem.h"
#include "Platform/Input.h"
#include "ScriptTestFixture.h"
#include "Scripting/FlashAPIShim.h"
#include "Support/LogCapture.h"
#include "Support/MemorySaveBackend.h"

// The player never stores a timeline; this test gives its World storage for one.
namespace Orvek::ECS {
// An explicit instantiation must stand in a namespace that encloses the template, which is why it
// sits outside the test's own. AddTimeline depends on it.
template Animation::TimelineComponent*
World::AddComponent<Animation::TimelineComponent>(Entity, const Animation::TimelineComponent&);
} // namespace Orvek::ECS

namespace Orvek::Scripting::Testing {
namespace {

using Orvek::Testing::LogCapture;

/// A small World of display objects, named in the scripts by {name} placeholders.
class FlashAPITest : public ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        host.Services().world = &world;
        sprite = Add("sprite");
        world.AddComponent(sprite, ECS::Sprite2DComponent{});
        material = Add("material");
        world.AddComponent(material, ECS::MaterialComponent{});
        both = Add("both");
        world.AddComponent(both, ECS::Sprite2DComponent{});
        // With both components present, one alpha write has two places to reach.
        world.AddComponent(both, ECS::MaterialComponent{});
        ECS::TextComponent label;
        label.text = "old";
        // The flag starts lowered so that a later test can see the text setter raise it.
        label.dirty = false;
        text = Add("text");
        world.AddComponent(text, label);
        ECS::AnimatedSprite2DComponent frames;
        frames.frames.resize(3);
        // The frame index and timer start away from zero, so a jump that resets the timer can be
        // told from one that leaves it alone.
        frames.currentFrame = 1;
        frames.frameTimer = 0.05f;
        frames.playing = false;
        animated = Add("animated");
        world.AddComponent(animated, frames);
        emptyAnimation = Add("emptyAnimation");
        world.AddComponent(emptyAnimation, ECS::AnimatedSprite2DComponent{});
        timeline = AddTimeline("timeline", 2.5f, 0.0f);
        shortTimeline = AddTimeline("shortTimeline", 2.0f, 0.0f);
        // NaN and 1e30 seconds give frame counts that no int can hold, which exercises the
        // fallback of 1.
        nanTimeline = AddTimeline("nanTimeline", std::nanf(""), 0.0f);
        hugeTimeline = AddTimeline("hugeTimeline", 1e30f, 1e29f);
        // Created without Add, because Add would give it a transform and this entity must have no
        // component at all.
        bare = world.CreateEntity();
        names["bare"] = bare;
        parent = Add("parent");
        ECS::ChildrenComponent children;
        // The name "b" occurs twice on purpose: a lookup must give the same child each time. The
        // children get no placeholder, so scripts reach them only through the parent.
        for (const char* name : {"a", "b", "b"}) {
            const ECS::Entity child = world.CreateEntity();
            world.AddComponent(child, ECS::NameComponent{name});
            children.children.push_back(child);
        }
        world.AddComponent(parent, children);
    }

    void TearDown() override
    {
        // A test may stop early with flashSaves still pointing at its own local save system, so
        // the pointer is cleared here as well.
        host.Services().world = nullptr;
        host.Services().flashSaves = nullptr;
        ScriptFixture::TearDown();
    }

    // Gives the new entity a transform and a placeholder. The name must be unique, since a second
    // use would redirect the placeholder to the newer entity.
    ECS::Entity Add(const std::string& name)
    {
        const ECS::Entity entity = world.CreateEntity();
        world.AddComponent(entity, ECS::TransformComponent{});
        names[name] = entity;
        return entity;
    }

    // Timelines get no transform, so the frame functions have to work from the timeline alone.
    ECS::Entity AddTimeline(const std::string& name, float duration, float time)
    {
        const ECS::Entity entity = world.CreateEntity();
        world.AddComponent(entity, Animation::TimelineComponent{duration, time, false});
        names[name] = entity;
        return entity;
    }

    /// The script with each {name} replaced by that entity's id.
    std::string Resolve(std::string script) const
    {
        for (const auto& [name, entity] : names) {
            const std::string placeholder = "{" + name + "}";
            // Searching again from the start is enough to end the loop, because an id is only
            // digits and can't form a new placeholder. With sprite as entity 1,
            // "Flash_GetX({sprite})" becomes "Flash_GetX(1)". A name that isn't in the map stays
            // as written.
            for (std::size_t at = script.find(placeholder); at != std::string::npos; at = script.find(placeholder)) {
                script.replace(at, placeholder.size(), std::to_string(entity));
            }
        }
        return script;
    }

    /// Runs the statements, then traces the expression.
    std::string After(const std::string& statements, const std::string& expression)
    {
        // The parentheses make comparisons and && work out before the result is joined to the
        // empty string.
        const std::vector<std::string> traced =
            RunSnippet(Resolve(statements + "\nTrace(\"\" + (" + expression + "));"));
        // The marker keeps a script that traced nothing apart from one that traced empty text.
        return traced.empty() ? "<nothing>" : traced.back();
    }

    ECS::World world;
    std::map<std::string, ECS::Entity> names;
    ECS::Entity sprite = 0, material = 0, both = 0, text = 0, animated = 0, emptyAnimation = 0, timeline = 0,
                shortTimeline = 0, nanTimeline = 0, hugeTimeline = 0, bare = 0, parent = 0;
};

// One row of the table: statements to run first, which may be empty, the expression to trace, and
// the exact text it must give.
struct ScriptCase {
    const char* statements;
    const char* expression;
    const char* traces;
};

// Covers getters, setters and defaults through text alone. Rotations are compared after scaling by
// 1000 and rounding, since the angle doesn't come back exactly.
TEST_F(FlashAPITest, EveryFunctionReadsAndWritesItsComponentOrGivesItsDefault)
{
    // The rows share one World and run in order, so a write stays visible to later rows; that is
    // why some first set a known frame. Timelines run at 24 frames a second: 2.5 seconds is 60
    // frames, and a 2 second timeline held at its end reads 2 * 24 + 1 = 49. The lowest int is
    // written as -2147483647 - 1 because its digits alone don't fit an int. Taking 1 from it would
    // overflow, so it must be handled before any such step.
    const ScriptCase cases[] = {
        // Display objects
        {"Flash_SetX({sprite}, 12.5f);", "Flash_GetX({sprite})", "12.5"},
        {"Flash_SetY({sprite}, -3);", "Flash_GetY({sprite})", "-3"},
        {"Flash_SetScaleX({sprite}, 2);", "Flash_GetScaleX({sprite})", "2"},
        {"Flash_SetScaleY({sprite}, 0.5f);", "Flash_GetScaleY({sprite})", "0.5"},
        {"Flash_SetRotation({sprite}, 30);", "Flash_MathRound(Flash_GetRotation({sprite}) * 1000)", "30000"},
        {"Flash_SetRotation({sprite}, -90);", "Flash_MathRound(Flash_GetRotation({sprite}) * 1000)", "-90000"},
        {"Flash_SetVisible({sprite}, false);", "Flash_GetVisible({sprite})", "false"},
        {"Flash_SetAlpha({sprite}, 0.25f);", "Flash_GetAlpha({sprite})", "0.25"},
        {"Flash_SetAlpha({material}, 0.75f);", "Flash_GetAlpha({material})", "0.75"},
        {"", "Flash_GetX({bare}) + \",\" + Flash_GetScaleY({bare}) + \",\" + Flash_GetRotation({bare})", "0,1,0"},
        {"Flash_SetX({bare}, 5); Flash_SetVisible({bare}, true);",
         "Flash_GetX({bare}) + \",\" + Flash_GetVisible({bare}) + \",\" + Flash_GetAlpha({bare})", "0,false,1"},
        {"", "Flash_GetX(0) + \",\" + Flash_GetScaleX(0) + \",\" + Flash_GetVisible(0) + \",\" + Flash_GetAlpha(0)",
         "0,1,false,1"},
        // Frames: 1 is the first; 0 and past the end only start playback.
        {"Flash_GotoAndPlay({animated}, 3);", "Flash_GetCurrentFrame({animated})", "3"},
        {"Flash_GotoAndStop({animated}, 1); Flash_GotoAndPlay({animated}, 0);", "Flash_GetCurrentFrame({animated})",
         "1"},
        {"Flash_GotoAndStop({animated}, 2); Flash_GotoAndPlay({animated}, 4);", "Flash_GetCurrentFrame({animated})",
         "2"},
        {"int lowest = -2147483647 - 1; Flash_GotoAndStop({animated}, 2); Flash_GotoAndPlay({animated}, lowest);",
         "Flash_GetCurrentFrame({animated})", "2"},
        {"", "Flash_GetTotalFrames({animated}) + \",\" + Flash_GetTotalFrames({emptyAnimation})", "3,0"},
        {"", "Flash_GetTotalFrames({timeline}) + \",\" + Flash_GetCurrentFrame({timeline})", "60,1"},
        {"Flash_GotoAndPlay({timeline}, 25);", "Flash_GetCurrentFrame({timeline})", "25"},
        {"Flash_GotoAndStop({shortTimeline}, 100);", "Flash_GetCurrentFrame({shortTimeline})", "49"},
        {"Flash_GotoAndPlay({shortTimeline}, -5);", "Flash_GetCurrentFrame({shortTimeline})", "1"},
        // The lowest frame is before the start, not past the end.
        {"int lowest = -2147483647 - 1; Flash_GotoAndPlay({timeline}, 25); Flash_GotoAndPlay({timeline}, lowest);",
         "Flash_GetCurrentFrame({timeline})", "1"},
        // A timeline whose frame count or frame has no int reads 1.
        {"", "Flash_GetTotalFrames({nanTimeline}) + \",\" + Flash_GetCurrentFrame({nanTimeline})", "1,1"},
        {"", "Flash_GetTotalFrames({hugeTimeline}) + \",\" + Flash_GetCurrentFrame({hugeTimeline})", "1,1"},
        {"Flash_GotoAndPlay({bare}, 2); Flash_Play({bare});",
         "Flash_GetTotalFrames({bare}) + \",\" + Flash_GetCurrentFrame({bare})", "1,1"},
        {"", "Flash_GetChildByName({parent}, \"b\") == Flash_GetChildByName({parent}, \"b\")", "true"},
        {"",
         "Flash_GetChildByName({parent}, \"B\") + \",\" + Flash_GetChildByName(0, \"b\") + \",\" + "
         "Flash_GetChildByName({sprite}, \"b\")",
         "0,0,0"},
        // Stage and text
        {"", "Flash_GetStageWidth() + \",\" + Flash_GetStageHeight() + \",\" + Flash_GetFrameRate()", "550,400,24"},
        {"Flash_SetText({text}, \"score 3\");", "Flash_GetText({text})", "score 3"},
        {"Flash_SetText({bare}, \"x\");", "Flash_GetText({bare}) + \"|\" + Flash_GetText(0)", "|"},
        // Math and its aliases
        {"",
         "Flash_MathFloor(1.5f) + \",\" + Flash_MathCeil(1.2f) + \",\" + Flash_MathRound(2.5f) + \",\" + "
         "Flash_MathRound(-2.5f) + \",\" + Flash_MathAbs(-2) + \",\" + Flash_MathSqrt(9)",
         "1,2,3,-3,2,3"},
        {"",
         "Math_Floor(-1.5f) + \",\" + Math_Ceil(-1.2f) + \",\" + Math_Round(0.4f) + \",\" + Math_Abs(4) + "
         "\",\" + Math_Sqrt(16)",
         "-2,-1,0,4,4"},
        {"", "Flash_MathSin(0) + \",\" + Flash_MathCos(0) + \",\" + Math_Sin(0) + \",\" + Math_Cos(0)", "0,1,0,1"},
        {"", "Flash_MathAtan2(1, 1) == Math_Atan2(1, 1) && Math_Atan2(0, -1) > 3.14f", "true"},
        {"", "Flash_MathRandom() < 1 && Math_Random() >= 0", "true"},
    };
    for (const ScriptCase& script : cases) {
        // Names the failing row, as every row shares the same check.
        SCOPED_TRACE(std::string(script.statements) + " | " + script.expression);
        EXPECT_EQ(After(script.statements, script.expression), script.traces);
    }
}

TEST_F(FlashAPITest, WritesChangeOnlyTheNamedFields)
{
    auto& transform = *world.GetComponent<ECS::TransformComponent>(sprite);
    // Starts with a tilt about X, so the checks can show that setting the angle replaces the whole
    // rotation and doesn't add to it.
    transform.rotation = Math::Quaternion::FromEuler({0.7f, 0.0f, 0.0f});
    transform.matrixDirty = false;
    RunSnippet(Resolve("Flash_SetRotation({sprite}, 90); Flash_SetX({sprite}, 4);"));
    EXPECT_EQ(transform.rotation.x, 0.0f) << "the rotation about X is lost";
    EXPECT_EQ(transform.rotation.y, 0.0f);
    // A quarter turn about Z has z = sin(45°) and w = cos(45°), both the square root of 0.5.
    EXPECT_NEAR(transform.rotation.z, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(transform.rotation.w, std::sqrt(0.5f), 1e-6f);
    EXPECT_FALSE(transform.matrixDirty) << "the world matrix is the render system's";

    // Lowered first, so that finding it raised afterwards can only come from the alpha write.
    world.GetComponent<ECS::Sprite2DComponent>(both)->sourceDirty = false;
    RunSnippet(Resolve("Flash_SetAlpha({both}, 0.4f);"));
    EXPECT_EQ(world.GetComponent<ECS::Sprite2DComponent>(both)->alpha, 0.4f);
    EXPECT_TRUE(world.GetComponent<ECS::Sprite2DComponent>(both)->sourceDirty) << "the sprite is drawn again";
    EXPECT_EQ(world.GetComponent<ECS::MaterialComponent>(both)->opacity, 0.4f);

    RunSnippet(Resolve("Flash_SetText({text}, \"new\");"));
    EXPECT_TRUE(world.GetComponent<ECS::TextComponent>(text)->dirty);

    const auto& frames = *world.GetComponent<ECS::AnimatedSprite2DComponent>(animated);
    RunSnippet(Resolve("Flash_GotoAndPlay({animated}, 3);"));
    // Scripts count frames from 1 and the component from 0, so frame 3 is index 2.
    EXPECT_EQ(frames.currentFrame, 2u);
    EXPECT_EQ(frames.frameTimer, 0.0f);
    EXPECT_TRUE(frames.playing);
    RunSnippet(Resolve("Flash_Stop({animated});"));
    EXPECT_FALSE(frames.playing);

    const auto& clock = *world.GetComponent<Animation::TimelineComponent>(shortTimeline);
    // Frame 100 would lie at 99 / 24 = 4.125 seconds, well past the 2 second duration.
    RunSnippet(Resolve("Flash_GotoAndStop({shortTimeline}, 100);"));
    EXPECT_EQ(clock.currentTime, 2.0f) << "clamped to the duration";
    EXPECT_FALSE(clock.playing);
    RunSnippet(Resolve("Flash_Play({shortTimeline});"));
    EXPECT_TRUE(clock.playing);
}

TEST_F(FlashAPITest, InputStageAndSoundsAreWhatTheyClaim)
{
    // std::to_string writes a decimal number, and the added f makes it a float literal, so the
    // script compares float with float.
    EXPECT_EQ(After("", "Flash_GetMouseX() == " + std::to_string(Input::GetMousePosition().x) + "f"), "true");
    // Both sides ask the same input state, so the result doesn't depend on whether the key is
    // held.
    EXPECT_EQ(After("", "Flash_IsKeyDown(65)"), Input::IsKeyDown(65) ? "true" : "false");
    // The capture must exist before the snippet runs, as the log lines are the only effect checked
    // here.
    LogCapture log;
    RunSnippet("Flash_PlaySound(\"boom\"); Flash_StopSound(\"boom\"); Flash_SetVolume(\"music\", 0.5f);");
    EXPECT_TRUE(log.Contains("(Orvek::Scripting::FlashAPI::Flash_PlaySound) Flash_PlaySound: boom"));
    EXPECT_TRUE(log.Contains("Flash_StopSound: boom"));
    EXPECT_TRUE(log.Contains("Flash_SetVolume: music = 0.50"));
}

TEST_F(FlashAPITest, TimersTakeTheNextIdNeverReusedAndDoNothing)
{
    // Compares differences because the test doesn't assume where the counter starts. Clearing one
    // id twice, or an id that was never given, must not hand a number back: the third id still
    // follows the second.
    const std::vector<std::string> traced =
        RunSnippet("uint first = Flash_SetTimeout(1); uint second = Flash_SetInterval(0.5f);"
                   "Flash_ClearInterval(first); Flash_ClearInterval(first); Flash_ClearInterval(4000000000);"
                   "uint third = Flash_SetTimeout(2);"
                   "Trace(\"\" + (second - first) + \",\" + (third - second) + \",\" + (first > 0));");
    EXPECT_EQ(traced, std::vector<std::string>{"1,1,true"});
}

TEST_F(FlashAPITest, TheRandomSequenceIsTheSameInEveryRun)
{
    Scripting::FlashAPI::RandomGenerator().seed(42);
    // The second number comes through the other name, which shows that both functions draw from
    // one generator.
    EXPECT_EQ(RunSnippet("Trace(\"\" + (Flash_MathRandom() == 0.374540091f) + (Math_Random() == 0.796542943f));"),
              std::vector<std::string>{"truetrue"});
    // Seeding again must return to the first number, this time read through Math_Random.
    Scripting::FlashAPI::RandomGenerator().seed(42);
    EXPECT_EQ(RunSnippet("Trace(\"\" + (Math_Random() == 0.374540091f));"), std::vector<std::string>{"true"});
}

TEST_F(FlashAPITest, SharedObjectsKeepTheirValuesInTheSaveSystemsMetaStrings)
{
    // The backend is shared so that its documents outlive the first save system and a second one
    // can load them.
    auto backend = std::make_shared<Orvek::Testing::MemorySaveBackend>();
    auto saves = std::make_unique<Gameplay::TieredSaveSystem>(backend);
    host.Services().flashSaves = saves.get();
    LogCapture log;
    RunSnippet("Flash_SO_Set(\"save\", \"score\", \"10\");");
    // The meta key is "so_", the object's name, "_" and the value's key, so "save" and "score"
    // give so_save_score.
    EXPECT_EQ(saves->GetMetaString("so_save_score", ""), "10") << "at once";
    EXPECT_EQ(backend->documents.count("meta.orvsave"), 0u) << "the file waits for the flush";
    RunSnippet("Flash_SO_Flush(\"save\"); Flash_SO_Flush(\"never made\");");
    EXPECT_EQ(log.Count("Flash SharedObject.flush: save (1 keys persisted)"), 1u);
    // Counts the common start of the message, so a line for the unknown name would make it 2.
    EXPECT_EQ(log.Count("Flash SharedObject.flush"), 1u) << "a name not in the store flushes nothing";
    ASSERT_EQ(backend->documents.count("meta.orvsave"), 1u);
    EXPECT_NE(backend->documents["meta.orvsave"].find("so_save_score"), std::string::npos);

    // Cleared in memory, the value is still found through the meta strings.
    EXPECT_EQ(RunSnippet("Flash_SO_Clear(\"save\"); Trace(Flash_SO_Get(\"save\", \"score\"));"
                         "Trace(\"\" + Flash_SO_Has(\"save\", \"score\") + Flash_SO_Has(\"save\", \"lives\"));"),
              (std::vector<std::string>{"10", "truefalse"}));

    // A later run reads it back from the meta file.
    saves = std::make_unique<Gameplay::TieredSaveSystem>(backend);
    ASSERT_TRUE(saves->LoadMeta());
    // Replacing the save system destroyed the one the host pointed at, so the pointer must be
    // renewed before the next script runs.
    host.Services().flashSaves = saves.get();
    EXPECT_EQ(RunSnippet("Trace(Flash_SO_Get(\"save\", \"score\"));"), std::vector<std::string>{"10"});
    saves->SetMetaString("so_blank_key", "");
    EXPECT_EQ(RunSnippet("Trace(\"\" + Flash_SO_Has(\"blank\", \"key\"));"), std::vector<std::string>{"false"});

    // Without a save system values stay in memory and the flush only warns.
    host.Services().flashSaves = nullptr;
    // The score reads empty because it was cleared from memory and lived on only in the meta
    // strings, which can't be reached now. The new value needs no save system to be read back.
    EXPECT_EQ(RunSnippet("Flash_SO_Set(\"mem\", \"k\", \"v\"); Flash_SO_Flush(\"mem\");"
                         "Trace(Flash_SO_Get(\"mem\", \"k\") + \"|\" + Flash_SO_Get(\"save\", \"score\"));"),
              std::vector<std::string>{"v|"});
    EXPECT_EQ(log.Count("Flash SharedObject.flush: no save system (data in-memory only)"), 1u);
    // The save system still exists here, only detached, so getting the fallback shows that the
    // value never reached it.
    EXPECT_EQ(saves->GetMetaString("so_mem_k", "none"), "none");
}

TEST_F(FlashAPITest, TheModuleRegistersFortyNineFlashAndNineMathFunctions)
{
    int flash = 0;
    int math = 0;
    asIScriptEngine* engine = host.GetEngine();
    for (asUINT i = 0; i < engine->GetGlobalFunctionCount(); ++i) {
        const std::string name = engine->GetGlobalFunctionByIndex(i)->GetName();
        // Searching backwards from position 0 tests for a prefix, and the bool adds 0 or 1.
        // Flash_MathSin therefore counts as a Flash function only. Adding or removing a binding
        // means changing the totals below.
        flash += name.rfind("Flash_", 0) == 0;
        math += name.rfind("Math_", 0) == 0;
    }
    EXPECT_EQ(flash, 49);
    EXPECT_EQ(math, 9);
    // Without a World every function gives its default.
    host.Services().world = nullptr;
    EXPECT_EQ(After("Flash_SetX({sprite}, 3);",
                    "Flash_GetX({sprite}) + \",\" + Flash_GetAlpha({sprite}) + \",\" + "
                    "Flash_GetCurrentFrame({animated}) + \",\" + Flash_GetVisible({sprite})"),
              "0,1,1,false");
    // The getter's 0 would also appear if only reading were blocked, so the component itself is
    // checked to show that the write of 3 never arrived.
    EXPECT_EQ(world.GetComponent<ECS::TransformComponent>(sprite)->position.x, 0.0f);
}

} // namespace
} // namespace Orvek::Scripting::Testing
