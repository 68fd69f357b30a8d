/*
 * Turns real seconds into a game date and derives daylight and the sun from it. Update and SetDate
 * both settle hour, date and season first, then call UpdateDayLength, which reads the season, and
 * last UpdateSun, which reads the day length, so that order has to stay.
 */
#include "Simulation/TimeOfDaySystem.h"

#include <algorithm>
#include <cmath>

#include "Math/MathConstants.h"

namespace Orvek::Simulation {

namespace {

} // namespace

Season TimeOfDaySystem::SeasonOfMonth(uint32_t month, uint32_t monthsPerYear)
{
    const uint32_t monthsPerSeason = std::max(1u, monthsPerYear / 4u);
    // With 12 months a season has 3, so month 6 gives 5 / 3 = 1, summer. The mask wraps leftover
    // months: in a 14-month year, month 13 gives 4 and so spring again.
    return static_cast<Season>(((month - 1u) / monthsPerSeason) & 3u);
}

void TimeOfDaySystem::Update(float dt)
{
    if (m_Paused || !(m_Calendar.secondsPerHour > 0.0f)) {
        return;
    }
    const float hours = dt / m_Calendar.secondsPerHour;
    // An infinite or NaN step would never leave the roll-over below.
    if (!std::isfinite(hours)) {
        return;
    }
    m_Hour += hours;
    // A step longer than a day rolls over one day per pass, so no month or year carry is skipped.
    while (m_Hour >= 24.0f) {
        m_Hour -= 24.0f;
        if (++m_Day > m_Calendar.daysPerMonth) {
            m_Day = 1;
            if (++m_Month > m_Calendar.monthsPerYear) {
                m_Month = 1;
                ++m_Year;
            }
            m_Season = SeasonOfMonth(m_Month, m_Calendar.monthsPerYear);
        }
    }
    m_DayFraction = m_Hour / 24.0f;
    UpdateDayLength();
    UpdateSun();
}

void TimeOfDaySystem::SetDate(float hour, uint32_t day, uint32_t month, int32_t year)
{
    m_Hour = hour;
    m_Day = day;
    m_Month = month;
    m_Year = year;
    m_Season = SeasonOfMonth(month, m_Calendar.monthsPerYear);
    m_DayFraction = m_Hour / 24.0f;
    UpdateDayLength();
    UpdateSun();
}

void TimeOfDaySystem::UpdateDayLength()
{
    const uint32_t monthsPerSeason = std::max(1u, m_Calendar.monthsPerYear / 4u);
    const float m = static_cast<float>(monthsPerSeason);
    // p is the share of the season already passed: by default day 16 of month 5 gives 0.5 / 3 + 1
    // / 3 = 0.5, halfway from 13 to 16 hours, so 14.5.
    const float p = (static_cast<float>(m_Day - 1u) / static_cast<float>(m_Calendar.daysPerMonth)) / m +
                    static_cast<float>((m_Month - 1u) % monthsPerSeason) / m;
    const auto season = static_cast<size_t>(m_Season) & 3u;
    const float from = m_Calendar.seasonDayLengths[season];
    const float to = m_Calendar.seasonDayLengths[(season + 1u) & 3u];
    m_DayLength = from + (1.0f - std::cos(Math::kPi * p)) * 0.5f * (to - from);
}

void TimeOfDaySystem::UpdateSun()
{
    const float sunrise = 12.0f - m_DayLength * 0.5f;
    const float sunset = 12.0f + m_DayLength * 0.5f;
    if (m_Hour >= sunrise && m_Hour <= sunset) {
        const float a = (m_Hour - sunrise) / (sunset - sunrise) * Math::kPi;
        m_SunHeight = std::sin(a);
        m_SunAngle = a;
    } else {
        const float night = 24.0f - (sunset - sunrise);
        // Hours after midnight are shifted by 24 to count on from sunset: with 16 hours of light
        // sunset is 20, so hour 0 gives 4 / 8 = 0.5, the sun's lowest point.
        const float g = m_Hour > sunset ? (m_Hour - sunset) / night : (m_Hour + 24.0f - sunset) / night;
        m_SunHeight = -0.5f * std::sin(g * Math::kPi);
        m_SunAngle = g * Math::kPi + Math::kPi;
    }
    m_Night = m_Hour < sunrise || m_Hour > sunset;
}

} // namespace Orvek::Simulation
