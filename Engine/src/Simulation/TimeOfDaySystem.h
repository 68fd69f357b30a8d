#pragma once

#include <array>
#include <cstdint>

namespace Orvek::Simulation {

/// The four seasons, in the calendar's order.
enum class Season : uint8_t { Spring = 0, Summer = 1, Autumn = 2, Winter = 3 };

/// The game clock and calendar: hours, days, months and years with four seasons, the length of daylight that
/// eases from one season's to the next, the sun's arc and a night flag.
class TimeOfDaySystem {
public:
    /// The calendar's shape and pace; applied as given.
    struct Calendar {
        uint32_t daysPerMonth = 30;
        uint32_t monthsPerYear = 12;
        float secondsPerHour = 60.0f; ///< real seconds per game hour
        /// Hours of daylight at the start of spring, summer, autumn and winter.
        std::array<float, 4> seasonDayLengths{13.0f, 16.0f, 11.0f, 8.0f};
    };

    /// Advances the clock by dt real seconds and recomputes the day length, the sun and the night flag; nothing
    /// while paused or with no pace.
    void Update(float dt);
    /// Sets the date and hour as given and recomputes the derived values; the season follows the month.
    void SetDate(float hour, uint32_t day, uint32_t month, int32_t year);
    void SetCalendar(const Calendar& calendar) { m_Calendar = calendar; }
    void SetPaused(bool paused) { m_Paused = paused; }

    float GetHour() const { return m_Hour; }
    uint32_t GetDay() const { return m_Day; }
    uint32_t GetMonth() const { return m_Month; }
    int32_t GetYear() const { return m_Year; }
    Season GetSeason() const { return m_Season; }
    float GetDayLength() const { return m_DayLength; }
    float GetSunHeight() const { return m_SunHeight; }
    float GetSunAngle() const { return m_SunAngle; }
    bool IsNight() const { return m_Night; }
    float GetDayFraction() const { return m_DayFraction; }

    /// The season of a month: each season is a quarter of the year, and with fewer than four months every month
    /// is one, wrapping after four.
    static Season SeasonOfMonth(uint32_t month, uint32_t monthsPerYear);

private:
    void UpdateDayLength();
    void UpdateSun();

    float m_Hour = 12.0f;
    uint32_t m_Day = 1;
    uint32_t m_Month = 6;
    int32_t m_Year = 1;
    Season m_Season = Season::Summer;
    float m_DayLength = 14.0f;
    float m_SunHeight = 0.0f;
    float m_SunAngle = 0.0f;
    bool m_Night = false;
    float m_DayFraction = 0.5f;
    Calendar m_Calendar;
    bool m_Paused = false;
};

} // namespace Orvek::Simulation
