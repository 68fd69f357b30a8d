/*
 * Checks text lookup by key and the choice of the current locale. Lookups try the current locale's
 * table, then the English one, and end at the key itself or at the caller's text. The manager is
 * one shared instance, so the fixture empties its tables and locale records around each test, and
 * the tests fill in just the entries they need.
 */
#include <gtest/gtest.h>

#include <string>

#include "GUI/Localization.h"
#include "Support/LogCapture.h"

namespace {

using Orvek::GUI::LocalizationManager;

class LocalizationTest : public ::testing::Test {
protected:
    // The manager is process-wide: every test starts from the state a fresh player has.
    void SetUp() override { Reset(); }
    // Resetting afterwards as well keeps this test's tables from reaching other tests that run in
    // the same process.
    void TearDown() override { Reset(); }
    static void Reset()
    {
        LocalizationManager& manager = LocalizationManager::Instance();
        manager.tables.clear();
        manager.locales.clear();
        manager.currentLocale = "en";
    }
    LocalizationManager& manager = LocalizationManager::Instance();
};

TEST_F(LocalizationTest, LookupsFallBackToEnglishThenToTheKeyOrTheCallersText)
{
    manager.tables["en"] = {{"menu.play", "Play"}, {"menu.quit", "Quit"}};
    manager.tables["de"] = {{"menu.play", "Spielen"}};
    struct Case {
        const char* locale;
        const char* key;
        const char* text;     ///< GetString
        const char* fallback; ///< GetStringWithFallback with "?"
        bool has;             ///< HasString
    };
    const Case cases[] = {
        {"de", "menu.play", "Spielen", "Spielen", true},
        {"de", "menu.quit", "Quit", "Quit", false}, // English text, but the German table lacks it
        {"de", "menu.none", "menu.none", "?", false},
        {"en", "menu.quit", "Quit", "Quit", true},
        {"en", "MENU.QUIT", "MENU.QUIT", "?", false}, // keys compare exactly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.key);
        // The locale is written directly, which skips SetLocale and its check, so these rows
        // depend on the lookups alone.
        manager.currentLocale = c.locale;
        EXPECT_EQ(manager.GetString(c.key), c.text);
        EXPECT_EQ(manager.GetStringWithFallback(c.key, "?"), c.fallback);
        // HasString looks at the current locale's table without the English fallback, so it can be
        // false although GetString finds a text.
        EXPECT_EQ(manager.HasString(c.key), c.has);
    }
}

TEST_F(LocalizationTest, WithoutTablesEveryLookupGivesTheKeyOrTheFallback)
{
    EXPECT_EQ(manager.GetString("hud.score"), "hud.score");
    EXPECT_EQ(manager.GetStringWithFallback("hud.score", "Score"), "Score");
    EXPECT_FALSE(manager.HasString("hud.score"));
}

// A locale is known when it has a table or a record; either is enough. The rows run in order on
// one manager, so the locale left by one row is what a refused request in the next must keep: "EN"
// keeps the "fr" set just before it.
TEST_F(LocalizationTest, OnlyKnownLocalesAreAcceptedAndCodesCompareExactly)
{
    manager.tables["en"] = {{"a", "A"}};
    manager.locales.push_back({"fr", "French", "Français"});
    struct Case {
        const char* requested;
        const char* afterwards;
        const char* logged;
    };
    const Case cases[] = {
        {"fr", "fr", "Locale set to 'fr'"}, // a record without a table
        {"EN", "fr", "SetLocale: locale 'EN' not found, keeping 'fr'"},
        {"en", "en", "Locale set to 'en'"}, // a table without a record
        {"xx", "en", "SetLocale: locale 'xx' not found, keeping 'en'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        // A new capture per row, so a message from an earlier row cannot satisfy this one.
        Orvek::Testing::LogCapture log;
        manager.SetLocale(c.requested);
        EXPECT_EQ(manager.currentLocale, c.afterwards);
        EXPECT_TRUE(log.Contains(c.logged));
    }
}

} // namespace
