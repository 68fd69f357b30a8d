/*
 * These tests cover the text form of the accessibility settings: reading with clamping and
 * conversion, writing, and saving to disk. Most go through Load, which keeps the result flag
 * together with both records, so that a failed read can be checked for what it stored before it
 * stopped. Two rules run through them: text that was written must read back to the same record,
 * and a save must leave either the old file or the whole new one, even with several writers. The
 * last test covers how the choices are laid over a scene's post-process settings.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Accessibility/AccessibilitySettings.h"
#include "Accessibility/AlternativeInputSettings.h"
#include "AccessibilityFile.h"
#include "ECS/Components/PostProcessSettings.h"
#include "Platform/RegularFile.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"
#include "Support/TemporaryFiles.h"

namespace {

using Orvek::Accessibility::AccessibilitySettings;
using Orvek::Accessibility::AlternativeInputSettings;

// Both records are kept when ok is false, since a read that fails part-way leaves the values it
// had already taken.
struct Loaded {
    bool ok;
    AccessibilitySettings settings;
    AlternativeInputSettings alternative;
};

Loaded Load(const std::string& text)
{
    // Value-initialised, so members that the text does not mention show the records' own defaults.
    Loaded loaded{};
    loaded.ok = AccessibilityFile::Read(text, loaded.settings, loaded.alternative);
    return loaded;
}

TEST(AccessibilityFileTest, ClampsAndConvertsWhatItReads)
{
    // Numbers outside a setting's range move to its nearer end: 10 becomes 3 and 0.1 becomes 0.5.
    EXPECT_FLOAT_EQ(Load(R"({"fontScale": 10})").settings.fontScale, 3.0f);
    EXPECT_FLOAT_EQ(Load(R"({"fontScale": 0.1})").settings.fontScale, 0.5f);
    EXPECT_FLOAT_EQ(Load(R"({"lineSpacing": 0})").settings.lineSpacing, 1.0f);
    EXPECT_FLOAT_EQ(Load(R"({"switchScanSpeed": 9})").settings.switchScanSpeed, 5.0f);
    EXPECT_FLOAT_EQ(Load(R"({"dwellClickTime": 0.1})").settings.dwellClickTime, 0.3f);
    // The font family is a choice and not an amount, so 3, which is no family, falls back to 0
    // instead of moving to the nearest valid one.
    EXPECT_EQ(Load(R"({"fontFamily": 3})").settings.fontFamily, 0);
    // Fractions are cut off, not rounded: 2.9 gives family 2, and below 4.7 gives mode 4. The
    // conversion comes before the range check, otherwise 2.9 might count as too large.
    EXPECT_EQ(Load(R"({"fontFamily": 2.9})").settings.fontFamily, 2);
    // A boolean is accepted where a number is wanted and counts as 1.
    EXPECT_FLOAT_EQ(Load(R"({"colorblindStrength": true})").settings.colorblindStrength, 1.0f);
    EXPECT_EQ(Load(R"({"colorblindMode": 4.7})").settings.colorblindMode, 4u);
}

// Found by the fuzzer: 1e39 read into a float field became infinity, written as null, and the written file was
// refused by the next read, so the settings could never be saved again.
TEST(AccessibilityFileTest, NumbersBeyondAFieldsRangeSaturateAndTheWrittenFileReadsAgain)
{
    constexpr float kLargest = std::numeric_limits<float>::max();
    // 1e39 is above the largest float, about 3.4e38, and 1e300 is far above any 32-bit integer.
    // Both have to stop at the limit of their field. A negative number for an unsigned field stops
    // at 0.
    const Loaded loaded = Load(R"({"screenBrightness": 1e39, "mouseSensitivity": -1e39, "colorblindMode": 1e300,
                                   "sprintMode": -4.5, "fontFamily": 1e300, "alternativeInput":
                                   {"eyeTracking": {"dwellTime": 1e300}}})");
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.settings.screenBrightness, kLargest);
    EXPECT_EQ(loaded.settings.mouseSensitivity, -kLargest);
    EXPECT_EQ(loaded.settings.colorblindMode, std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(loaded.settings.sprintMode, 0u);
    // The family check still applies after saturation: a huge number is no family and gives 0, as
    // 3 does.
    EXPECT_EQ(loaded.settings.fontFamily, 0);
    EXPECT_EQ(loaded.alternative.eyeTracking.dwellTime, kLargest);
    const std::string written = AccessibilityFile::Write(loaded.settings);
    const Loaded reread = Load(written);
    ASSERT_TRUE(reread.ok);
    EXPECT_EQ(reread.settings.screenBrightness, kLargest);
    // Writing what was reread gives the same text, so repeated starts and saves do not let the
    // values drift.
    EXPECT_EQ(AccessibilityFile::Write(reread.settings), written);
}

TEST(AccessibilityFileTest, AWronglyTypedKeyStopsTheReadingInRecordOrder)
{
    Orvek::Testing::LogCapture log;
    // Read in the record's order whatever the document's: colorblindMode comes before reducedMotion.
    const Loaded loaded = Load(R"({"reducedMotion": 1, "colorblindMode": 2, "invertMouseY": true})");
    EXPECT_FALSE(loaded.ok);
    // Mode 2 was taken before the bad key was met, and it stays. invertMouseY comes later in the
    // record and is not reached, so it keeps its default. The bad key is reducedMotion: a number
    // is not accepted as a boolean, although the reverse is.
    EXPECT_EQ(loaded.settings.colorblindMode, 2u);
    EXPECT_FALSE(loaded.settings.invertMouseY);
    EXPECT_TRUE(log.Contains("Failed to parse accessibility.json: "));

    // Comments are not part of JSON and make the whole text fail.
    EXPECT_FALSE(Load("{\"fontScale\": 2, // no comments\n}").ok);
    const Loaded notObject = Load("[1, 2]");
    // Valid JSON that is not an object counts as a successful read with nothing in it, so every
    // setting stays at its default.
    EXPECT_TRUE(notObject.ok);
    EXPECT_EQ(notObject.settings, AccessibilitySettings{});
}

TEST(AccessibilityFileTest, AlternativeInputBlocksAreStoredOnlyWhole)
{
    // enabled is valid and stands before the bad scanSpeed, yet it must not be stored: a half-read
    // block would turn switch access on with a speed nobody chose.
    const Loaded bad = Load(R"({"alternativeInput": {"switchAccess": {"enabled": true, "scanSpeed": "fast"}}})");
    EXPECT_FALSE(bad.ok);
    EXPECT_FALSE(bad.alternative.switchAccess.enabled);

    const Loaded good = Load(R"({"alternativeInput": {"eyeTracking": {"enabled": true, "dwellTime": 2}},
                                 "switchAccessEnabled": true})");
    EXPECT_TRUE(good.ok);
    EXPECT_TRUE(good.alternative.eyeTracking.enabled);
    EXPECT_FLOAT_EQ(good.alternative.eyeTracking.dwellTime, 2.0f);
    EXPECT_FALSE(good.alternative.switchAccess.enabled); // distinct from the top-level switch
    EXPECT_TRUE(good.settings.switchAccessEnabled);
}

TEST(AccessibilityFileTest, WritesAllKeysAndReadsThemBackUnchanged)
{
    const std::string text = AccessibilityFile::Write(AccessibilitySettings{});
    const nlohmann::json document = nlohmann::json::parse(text);
    // A setting added to the record changes this count, so the number has to be raised along with
    // it.
    EXPECT_EQ(document.size(), 30u);
    // nlohmann::json sorts object keys by name, so the first key is the first in the alphabet and
    // not the first in the record.
    EXPECT_EQ(document.begin().key(), "audioIndicatorsEnabled");
    // The float 0.7 is widened to double before it is printed, hence the long fraction. Reading it
    // back gives the same float.
    EXPECT_NE(text.find("\"subtitleBgOpacity\": 0.699999988079071"), std::string::npos);
    EXPECT_NE(text.find("\"subtitleFontSize\": 24.0"), std::string::npos);
    EXPECT_NE(text.find("\n  \"colorblindMode\": 0"), std::string::npos);

    AccessibilitySettings changed;
    changed.colorblindMode = 3;
    changed.screenContrast = 1.25f;
    changed.invertMouseY = true;
    const Loaded loaded = Load(AccessibilityFile::Write(changed));
    // Compares whole records, so fields left at their defaults have to survive the trip as well as
    // the three changed ones.
    EXPECT_EQ(loaded.settings, changed);
}

TEST(AccessibilityFileTest, SaveReplacesTheFileOrKeepsTheOldOne)
{
    Orvek::Testing::TempFolder folder;
    const std::filesystem::path path = folder / "accessibility.json";
    AccessibilitySettings settings;
    settings.fontScale = 2.0f;
    ASSERT_TRUE(AccessibilityFile::Save(path, settings));
    // Read back from the disk as raw bytes and parsed, so the check covers what was really
    // written.
    const std::vector<uint8_t> bytes = Orvek::Testing::ReadFileBytes(path);
    EXPECT_FLOAT_EQ(Load(std::string(bytes.begin(), bytes.end())).settings.fontScale, 2.0f);
    // A successful save leaves no temporary file beside the real one, under the plain .tmp name or
    // any other that the helper knows.
    EXPECT_FALSE(std::filesystem::exists(folder / "accessibility.json.tmp"));
    EXPECT_TRUE(Orvek::Testing::TemporaryFiles(folder.Path()).empty());

    // A folder where the file should be cannot be replaced: failure is reported and nothing is lost.
    const std::filesystem::path blocked = folder / "blocked" / "accessibility.json";
    // The inner folder makes the obstacle a non-empty one, and its survival below shows that the
    // failed save removed nothing.
    std::filesystem::create_directories(blocked / "inside");
    Orvek::Testing::LogCapture log;
    EXPECT_FALSE(AccessibilityFile::Save(blocked, settings));
    EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));
    EXPECT_FALSE(std::filesystem::exists(folder / "blocked" / "accessibility.json.tmp"));
    EXPECT_TRUE(Orvek::Testing::TemporaryFiles(folder / "blocked").empty());
    EXPECT_TRUE(log.Contains("Failed to save accessibility.json: "));
    EXPECT_FALSE(log.Contains("Saved accessibility settings"));

    // A missing folder (the user's folder of a game on its first save) is made, as for the saves.
    EXPECT_TRUE(AccessibilityFile::Save(folder / "missing" / "accessibility.json", settings));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "missing" / "accessibility.json"));
}

TEST(AccessibilityFileTest, TwoPlayersSavingAtOnceNeverShowAnEmptyOrPartFileAndBothSucceed)
{
    // Two players of one game folder save their choices while a third reads the file as a start would.
    Orvek::Testing::TempFolder folder;
    const std::filesystem::path path = folder / "accessibility.json";
    AccessibilitySettings choices[2];
    choices[0].fontScale = 1.7f;
    choices[1].fontScale = 2.5f;
    // Saved once before the threads start, so the reader finds a whole file from its first round
    // on.
    ASSERT_TRUE(AccessibilityFile::Save(path, choices[0]));
    std::atomic<int> failures{0};
    std::atomic<int> writersDone{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < 150; ++i) {
                // The writers are always one step apart: in round 0 the first saves choice 0 and
                // the second choice 1, in round 1 the other way round. Their contents therefore
                // differ whenever they work on the same round.
                failures += AccessibilityFile::Save(path, choices[(i + w) % 2]) ? 0 : 1;
            }
            // Counted after the last save. The reading loop below ends when both writers have got
            // here.
            ++writersDone;
        });
    }
    int reads = 0;
    int bad = 0;
    while (writersDone < 2) {
        // Read as a start reads it (on Windows a reader that allowed no deletion would hold the renames back).
        std::string text;
        Orvek::ReadRegularFile(path, text);
        // With exceptions turned off, an empty or cut-off text gives a discarded value. That is no
        // object, so it is counted as bad instead of ending the test.
        const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
        // The file holds the float widened to double, so 1.7 has to be widened in the same way to
        // compare equal; the double 1.7 is a different number.
        const bool whole =
            document.is_object() && document.contains("fontScale") &&
            (document["fontScale"] == static_cast<double>(1.7f) || document["fontScale"] == static_cast<double>(2.5f));
        bad += whole ? 0 : 1;
        ++reads;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (std::thread& writer : writers) {
        // Joined before the counters are judged, and before the locals that the threads hold by
        // reference go out of scope.
        writer.join();
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(bad, 0) << "of " << reads << " reads";
    EXPECT_TRUE(Orvek::Testing::TemporaryFiles(folder.Path()).empty());
}

TEST(AccessibilityFileTest, ChoicesGoOnAFreshCopyOfTheScenesSettings)
{
    AccessibilitySettings settings;
    settings.colorblindMode = 2;
    settings.screenBrightness = 0.1f;
    settings.screenContrast = 1.5f;
    settings.disableFlashingLights = true;
    Orvek::ECS::PostProcessSettings scene;
    scene.brightness = 0.2f;
    scene.contrast = 1.2f;
    scene.filmGrainEnabled = 1;
    scene.crtEnabled = 1;
    scene.vhsEnabled = 1;
    scene.bloomEnabled = 1;

    // The choices go on a copy because they build on what is there: 0.2 + 0.1 gives brightness 0.3
    // and 1.2 * 1.5 gives contrast 1.8. Applied to the same settings twice they would add up
    // again.
    Orvek::ECS::PostProcessSettings effective = scene;
    settings.ApplyToPostProcessing(effective);
    EXPECT_EQ(effective.colorblindMode, 2u);
    EXPECT_FLOAT_EQ(effective.brightness, 0.3f);
    EXPECT_FLOAT_EQ(effective.contrast, 1.8f);
    EXPECT_EQ(effective.filmGrainEnabled + effective.crtEnabled + effective.vhsEnabled, 0u);
    // Bloom is not one of the effects that the flashing-lights choice turns off.
    EXPECT_EQ(effective.bloomEnabled, 1u);
}

} // namespace
