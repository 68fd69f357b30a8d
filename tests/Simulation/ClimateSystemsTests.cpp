/*
 * Tests wind, calendar, season-driven weather and the weather system, with time passed in by hand
 * so that results are repeatable. The clock turns seconds into hours, days, months and seasons.
 * The season driver reads that clock, works out a temperature, draws a kind of weather at
 * intervals and sets it as the weather system's target, which the weather system then moves
 * towards in its own update. The last test runs driver and weather together, frame by frame, with
 * a scripted change in between.
 */
#include <gtest/gtest.h>

#include "Simulation/SeasonWeatherSystem.h"
#include "Simulation/TimeOfDaySystem.h"
#include "Simulation/WeatherSystem.h"
#include "Simulation/WindSystem.h"

using namespace Orvek;
using Simulation::Season;
using Simulation::SeasonWeatherSystem;
using Simulation::TimeOfDaySystem;
using Simulation::WeatherSystem;

TEST(WindSystem, GivesTheWindInForceScaledByItsUnnormalisedDirection)
{
    Simulation::WindSystem wind;
    wind.Update(0.25f);
    wind.Update(0.5f);
    // x, y and z carry direction times strength; w is the time summed over the updates, 0.25 + 0.5
    // = 0.75.
    Math::Vector4 w = wind.GetWind();
    EXPECT_EQ(w.x, 1.0f);
    EXPECT_EQ(w.y, 0.0f);
    EXPECT_EQ(w.w, 0.75f);
    wind.SetBaseWind({2.0f, 0.0f, 0.0f}, 1.5f);
    EXPECT_EQ(wind.GetWind().x, 3.0f); // a direction of length 2 doubles the wind
    // The override replaces the base wind and is not added to it: x falls from 3 to 0.
    wind.SetOverride(true, {0.0f, 0.0f, 1.0f}, 4.0f);
    w = wind.GetWind();
    EXPECT_EQ(w.x, 0.0f);
    EXPECT_EQ(w.z, 4.0f);
}

TEST(TimeOfDay, RollsTheCalendarOver)
{
    struct Row {
        const char* what;
        uint32_t monthsPerYear;
        float hour;
        uint32_t day, month;
        float advanceHours;
        uint32_t wantDay, wantMonth;
        int32_t wantYear;
        Season wantSeason;
    };
    // Months have 30 days. In the first row 23:59 plus two minutes passes midnight, which ends day
    // 30, month 12 and year 1 together. In the second, 48 hours from day 29 count 30, then 1 of
    // the next month, so one update must be able to roll over more than once.
    const Row rows[] = {
        {"last minute of the year", 12, 23.0f + 59.0f / 60.0f, 30, 12, 2.0f / 60.0f, 1, 1, 2, Season::Spring},
        {"several days in one step", 12, 12.0f, 29, 3, 48.0f, 1, 4, 1, Season::Summer},
        {"a month into autumn", 12, 0.5f, 30, 6, 24.0f, 1, 7, 1, Season::Autumn},
        {"three months: each its own season", 3, 23.5f, 30, 2, 1.0f, 1, 3, 1, Season::Autumn},
        {"two months wrap the year", 2, 23.5f, 30, 2, 1.0f, 1, 1, 2, Season::Spring},
    };
    for (const Row& row : rows) {
        TimeOfDaySystem time;
        TimeOfDaySystem::Calendar calendar;
        calendar.monthsPerYear = row.monthsPerYear;
        time.SetCalendar(calendar);
        time.SetDate(row.hour, row.day, row.month, 1);
        // An hour lasts 60 seconds in the default calendar, so hours are multiplied by 60 to get
        // the update's seconds.
        time.Update(row.advanceHours * 60.0f);
        EXPECT_EQ(time.GetDay(), row.wantDay) << row.what;
        EXPECT_EQ(time.GetMonth(), row.wantMonth) << row.what;
        EXPECT_EQ(time.GetYear(), row.wantYear) << row.what;
        EXPECT_EQ(time.GetSeason(), row.wantSeason) << row.what;
        EXPECT_GE(time.GetHour(), 0.0f) << row.what;
        // Exactly 24 has to become 0 of the next day.
        EXPECT_LT(time.GetHour(), 24.0f) << row.what;
    }
}

TEST(TimeOfDay, SeasonsFollowTheMonths)
{
    const Season year[] = {Season::Spring, Season::Spring, Season::Spring, Season::Summer,
                           Season::Summer, Season::Summer, Season::Autumn, Season::Autumn,
                           Season::Autumn, Season::Winter, Season::Winter, Season::Winter};
    for (uint32_t month = 1; month <= 12; ++month) {
        EXPECT_EQ(TimeOfDaySystem::SeasonOfMonth(month, 12), year[month - 1]) << month;
    }
    // Below four months each month is a season, masked to two bits.
    EXPECT_EQ(TimeOfDaySystem::SeasonOfMonth(1, 3), Season::Spring);
    EXPECT_EQ(TimeOfDaySystem::SeasonOfMonth(3, 3), Season::Autumn);
    // A month beyond the year wraps by the mask: (5 - 1) & 3 is 0, spring.
    EXPECT_EQ(TimeOfDaySystem::SeasonOfMonth(5, 1), Season::Spring);
}

TEST(TimeOfDay, NightLiesOutsideAFourteenHourDay)
{
    struct Row {
        float hour;
        bool night;
    };
    // Day 1 of month 6 with the defaults is the last month of summer going to autumn: take the day length read
    // back and test around its sunrise and sunset.
    TimeOfDaySystem time;
    time.SetDate(12.0f, 1, 6, 1);
    const float length = time.GetDayLength();
    ASSERT_GT(length, 8.0f);
    // Daylight is centred on noon, so the edges lie half a day length to either side; the rows sit
    // 0.01 hours, or 36 seconds, around them.
    const Row rows[] = {{12.0f - length / 2.0f - 0.01f, true},
                        {12.0f - length / 2.0f + 0.01f, false},
                        {12.0f, false},
                        {12.0f + length / 2.0f + 0.01f, true},
                        {0.0f, true}};
    for (const Row& row : rows) {
        time.SetDate(row.hour, 1, 6, 1);
        EXPECT_EQ(time.IsNight(), row.night) << row.hour;
    }
    // Relies on the loop's last row having left the clock at 0.0.
    EXPECT_NEAR(time.GetSunHeight(), -0.5f, 0.01f); // midnight is the middle of the night

    // A season's first day has its own length: spring's 13, so with a summer-like 14 the edges are 05:00, 19:00.
    TimeOfDaySystem fourteen;
    TimeOfDaySystem::Calendar calendar;
    // With four equal lengths the date no longer matters: a blend between neighbouring seasons
    // gives 14 as well.
    calendar.seasonDayLengths = {14.0f, 14.0f, 14.0f, 14.0f};
    fourteen.SetCalendar(calendar);
    for (const Row& row : {Row{4.99f, true}, Row{5.01f, false}, Row{18.99f, false}, Row{19.01f, true}}) {
        fourteen.SetDate(row.hour, 10, 4, 1);
        EXPECT_EQ(fourteen.IsNight(), row.night) << row.hour;
    }
    fourteen.SetDate(12.0f, 10, 4, 1);
    EXPECT_NEAR(fourteen.GetSunHeight(), 1.0f, 1e-5f);
}

TEST(TimeOfDay, PausedOrPacelessClocksStand)
{
    TimeOfDaySystem time;
    time.SetPaused(true);
    // At the default pace 600 seconds would be ten hours, so a clock that ran would show it
    // clearly.
    time.Update(600.0f);
    EXPECT_EQ(time.GetHour(), 12.0f);
    TimeOfDaySystem paceless;
    TimeOfDaySystem::Calendar calendar;
    calendar.secondsPerHour = 0.0f;
    paceless.SetCalendar(calendar);
    paceless.Update(600.0f);
    EXPECT_EQ(paceless.GetHour(), 12.0f);
    // 600 / 1e-38 is beyond the range of a float and becomes infinity. Such a step has to be
    // discarded before the rollover, which could not work it off day by day.
    calendar.secondsPerHour = 1e-38f; // an infinite step would roll over for ever
    paceless.SetCalendar(calendar);
    paceless.Update(600.0f);
    EXPECT_EQ(paceless.GetHour(), 12.0f);
}

TEST(SeasonWeather, DrawsFromTheSeasonsChances)
{
    const SeasonWeatherSystem::Chances spring{0.3f, 0.25f, 0.25f, 0.1f, 0.0f, 0.05f, 0.05f};
    struct Row {
        float r;
        uint8_t kind;
    };
    // The draw walks the running sums 0.3, 0.55, 0.8, 0.9, 0.9, 0.95 and 1.0. Kind 4 has no chance
    // and is passed over, so 0.92 lands on 5. A draw of exactly 1.0 still has to give the last
    // kind.
    for (const Row& row : {Row{0.0f, 0}, Row{0.29f, 0}, Row{0.31f, 1}, Row{0.54f, 1}, Row{0.56f, 2}, Row{0.81f, 3},
                           Row{0.92f, 5}, Row{0.96f, 6}, Row{1.0f, 6}}) {
        EXPECT_EQ(SeasonWeatherSystem::PickKind(spring, row.r), static_cast<WeatherType>(row.kind)) << row.r;
    }
}

TEST(SeasonWeather, TemperatureRunsFromTheColdestToTheWarmestHour)
{
    // In order: the lowest and highest temperature, then the hours at which they occur.
    const Simulation::SeasonClimate winter{-10.0f, 5.0f, 4.0f, 14.0f};
    EXPECT_FLOAT_EQ(SeasonWeatherSystem::TemperatureAt(winter, 4.0f), -10.0f);
    EXPECT_FLOAT_EQ(SeasonWeatherSystem::TemperatureAt(winter, 14.0f), 5.0f);
    // 9:00 is midway between 4:00 and 14:00, so the value is the mean of -10 and 5.
    EXPECT_FLOAT_EQ(SeasonWeatherSystem::TemperatureAt(winter, 9.0f), -2.5f);
    // Just before the coldest hour the time belongs to the cooling stretch, which runs from 14:00
    // across midnight. It has to meet the warming stretch at -10 without a jump.
    EXPECT_NEAR(SeasonWeatherSystem::TemperatureAt(winter, 3.999f), -10.0f, 1e-3f);
}

namespace {

/// A season driver whose first draw comes after one frame, with every chance on one kind.
SeasonWeatherSystem DriverThatDraws(uint8_t kind, uint8_t season, float interval)
{
    SeasonWeatherSystem driver;
    SeasonWeatherSystem::Chances chances{};
    // A kind of 6 or more writes a zero to index 0, so the index stays in range and no kind has a
    // chance.
    chances[kind < 6 ? kind : 0] = kind < 6 ? 1.0f : 0.0f;
    driver.SetChances(season, chances);
    driver.SetInterval(interval);
    return driver;
}

} // namespace

TEST(SeasonWeather, RainBelowFreezingFallsAsSnow)
{
    TimeOfDaySystem time;
    time.SetDate(8.8f, 1, 11, 1); // a winter morning at about −3 degrees
    // Kind 2 holds the whole chance in season 3, winter. The interval of 0.01 is shorter than the
    // frame of 0.02, so the first update already draws.
    SeasonWeatherSystem driver = DriverThatDraws(2, 3, 0.01f);
    WeatherSystem weather;
    driver.Update(0.02f, time, weather);
    ASSERT_LT(driver.GetTemperature(), 0.0f);
    EXPECT_GT(driver.GetTemperature(), -5.0f);
    EXPECT_EQ(driver.GetChosenKind(), WeatherType::Snow);
    EXPECT_EQ(weather.GetTargetWeather(), WeatherType::Snow);
    // The weather system has not been updated here, so the driver itself must have set this
    // intensity along with the target.
    EXPECT_EQ(weather.GetSnowIntensity(), 0.7f);
}

TEST(SeasonWeather, TheFirstDrawComesAfterTheInterval)
{
    TimeOfDaySystem time;
    SeasonWeatherSystem driver;
    WeatherSystem weather;
    // The seed changes with a draw, which makes it a witness for whether one has happened. The
    // default interval is 300 seconds: 299 updates of one second leave it alone, and the 300th
    // draws and resets the timer.
    const uint32_t seed = driver.GetSeed();
    for (int frame = 0; frame < 299; ++frame) {
        driver.Update(1.0f, time, weather);
    }
    EXPECT_EQ(driver.GetSeed(), seed);
    driver.Update(1.0f, time, weather);
    EXPECT_NE(driver.GetSeed(), seed);
    EXPECT_EQ(driver.GetTimer(), 0.0f);
}

// Driver, weather and a scripted kind together, frame by frame as the player runs them.
TEST(SeasonWeather, TheDrawnKindTakesHoldAndAScriptedKindKeepsItsValues)
{
    TimeOfDaySystem time; // summer noon
    SeasonWeatherSystem driver = DriverThatDraws(1, 1, 2.0f);
    WeatherSystem weather;
    weather.Initialize(500);
    const float dt = 1.0f / 60.0f;
    const Math::Vector3 camera{};
    int frame = 0;
    // The driver goes first, so a kind it draws reaches the weather system within the same frame.
    // The counter runs on across calls, which lets the comments below speak of absolute frames.
    auto run = [&](int frames) {
        for (int i = 0; i < frames; ++i, ++frame) {
            driver.Update(dt, time, weather);
            weather.Update(dt, camera);
        }
    };
    run(125); // the draw of CLOUDY lands in frame 120
    ASSERT_EQ(driver.GetChosenKind(), WeatherType::Cloudy);
    EXPECT_EQ(weather.GetTargetWeather(), WeatherType::Cloudy);
    run(15); // 0.3 s later the kind is in force
    EXPECT_EQ(weather.GetCurrentWeather(), WeatherType::Cloudy);

    weather.SetWeather(WeatherType::Rain, 0.5f); // a script asks for rain
    // 40 frames are about 0.67 seconds, longer than the 0.5 second transition, so the rain has
    // fully arrived by frame 180.
    run(40);
    EXPECT_EQ(weather.GetCurrentWeather(), WeatherType::Rain);
    EXPECT_EQ(weather.GetRainIntensity(), 0.6f);
    // The run stops at frame 239. Between draws the driver must leave a scripted kind and its
    // intensity alone.
    run(59); // until just before the next draw, about frame 240
    EXPECT_EQ(weather.GetCurrentWeather(), WeatherType::Rain);
    EXPECT_EQ(weather.GetRainIntensity(), 0.6f);
    // The draws from about frame 240 onwards choose cloudy again, which ends the scripted rain and
    // takes its intensity back to zero.
    run(361);
    EXPECT_EQ(frame, 600);
    EXPECT_EQ(weather.GetCurrentWeather(), WeatherType::Cloudy);
    EXPECT_EQ(weather.GetRainIntensity(), 0.0f);
}
