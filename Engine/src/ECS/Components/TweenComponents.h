/*
 * Plain data for animating entity properties over time; nothing here advances a tween. An entity's
 * TweenComponent owns a list of TweenEntry records, and each entry holds both its settings and its
 * running state. The three enums each pair with a table of codes and display names, which a
 * CodeNames overload hands out as a span.
 */
#pragma once

#include <span>

#include "Core/CodeName.h"
#include "ECS/Components/ComponentValueTypes.h"

namespace Orvek::ECS {

/// Easing curves; the names are also the script constants of "EasingType".
enum class EasingType : uint8_t {
    // Only the first value is written out, so a curve inserted in the middle shifts the number of
    // each one after it, while one added at the end leaves the others alone.
    EASE_LINEAR = 0,
    EASE_IN_QUAD,
    EASE_OUT_QUAD,
    EASE_IN_OUT_QUAD,
    EASE_IN_CUBIC,
    EASE_OUT_CUBIC,
    EASE_IN_OUT_CUBIC,
    EASE_IN_QUART,
    EASE_OUT_QUART,
    EASE_IN_OUT_QUART,
    EASE_IN_SINE,
    EASE_OUT_SINE,
    EASE_IN_OUT_SINE,
    EASE_IN_EXPO,
    EASE_OUT_EXPO,
    EASE_IN_OUT_EXPO,
    EASE_IN_BACK,
    EASE_OUT_BACK,
    EASE_IN_OUT_BACK,
    EASE_IN_ELASTIC,
    EASE_OUT_ELASTIC,
    EASE_IN_OUT_ELASTIC,
    EASE_IN_BOUNCE,
    EASE_OUT_BOUNCE,
    EASE_IN_OUT_BOUNCE,
};

// Nothing ties this table to the enum at compile time, so a new curve needs its own row here.
inline constexpr CodeName<EasingType> kEasingTypeNames[] = {
    {EasingType::EASE_LINEAR, "linear"},
    {EasingType::EASE_IN_QUAD, "in quad"},
    {EasingType::EASE_OUT_QUAD, "out quad"},
    {EasingType::EASE_IN_OUT_QUAD, "in-out quad"},
    {EasingType::EASE_IN_CUBIC, "in cubic"},
    {EasingType::EASE_OUT_CUBIC, "out cubic"},
    {EasingType::EASE_IN_OUT_CUBIC, "in-out cubic"},
    {EasingType::EASE_IN_QUART, "in quart"},
    {EasingType::EASE_OUT_QUART, "out quart"},
    {EasingType::EASE_IN_OUT_QUART, "in-out quart"},
    {EasingType::EASE_IN_SINE, "in sine"},
    {EasingType::EASE_OUT_SINE, "out sine"},
    {EasingType::EASE_IN_OUT_SINE, "in-out sine"},
    {EasingType::EASE_IN_EXPO, "in expo"},
    {EasingType::EASE_OUT_EXPO, "out expo"},
    {EasingType::EASE_IN_OUT_EXPO, "in-out expo"},
    {EasingType::EASE_IN_BACK, "in back"},
    {EasingType::EASE_OUT_BACK, "out back"},
    {EasingType::EASE_IN_OUT_BACK, "in-out back"},
    {EasingType::EASE_IN_ELASTIC, "in elastic"},
    {EasingType::EASE_OUT_ELASTIC, "out elastic"},
    {EasingType::EASE_IN_OUT_ELASTIC, "in-out elastic"},
    {EasingType::EASE_IN_BOUNCE, "in bounce"},
    {EasingType::EASE_OUT_BOUNCE, "out bounce"},
    {EasingType::EASE_IN_OUT_BOUNCE, "in-out bounce"},
};
// The argument's value is ignored; its type alone picks the overload. The span views a constant
// with static storage, so it never dangles.
constexpr std::span<const CodeName<EasingType>> CodeNames(EasingType) { return kEasingTypeNames; }

/// What a tween animates.
enum class TweenProperty : uint8_t { Position = 0, Rotation, Scale, Color, EmissiveColor, Opacity, Float };

inline constexpr CodeName<TweenProperty> kTweenPropertyNames[] = {
    {TweenProperty::Position, "position"},
    {TweenProperty::Rotation, "rotation"},
    {TweenProperty::Scale, "scale"},
    {TweenProperty::Color, "colour"},
    {TweenProperty::EmissiveColor, "emissive colour"},
    {TweenProperty::Opacity, "opacity"},
    {TweenProperty::Float, "a float"},
};
constexpr std::span<const CodeName<TweenProperty>> CodeNames(TweenProperty) { return kTweenPropertyNames; }

/// What a tween does at its end.
enum class TweenMode : uint8_t { Once = 0, Loop, PingPong };

inline constexpr CodeName<TweenMode> kTweenModeNames[] = {
    {TweenMode::Once, "once"},
    {TweenMode::Loop, "loop"},
    {TweenMode::PingPong, "ping-pong"},
};
constexpr std::span<const CodeName<TweenMode>> CodeNames(TweenMode) { return kTweenModeNames; }

/// One animated value of an entity.
struct TweenEntry {
    TweenProperty property = TweenProperty::Position;
    EasingType easing = EasingType::EASE_IN_OUT_CUBIC;
    TweenMode mode = TweenMode::Once;
    // Both ends are a Vector3 whatever the property, even for single numbers such as Opacity.
    Vector3 startValue;
    Vector3 endValue;
    float duration = 1.0f; ///< seconds; below 0.001 counts as 0.001
    // Because elapsed counts the delay too, a delay of 0.5 with a duration of 1 puts the first
    // pass between elapsed 0.5 and 1.5.
    float delay = 0.0f;
    float elapsed = 0.0f; ///< since the start, delay included
    bool isPlaying = false;
    bool isFinished = false;
    // While this is true, a startValue set by hand is replaced at the start; clear it to keep that
    // value.
    bool useCurrentAsStart = true;  ///< startValue is taken from the property when started
    int32_t direction = 1;          ///< -1 while a ping-pong tween runs backward
    std::string onCompleteCallback; ///< script method "void <name>()" called on completion
    Vector3 currentValue;           ///< last value applied
};

// Entries are held by value, so growing the list can move them and invalidate pointers to them.
struct TweenComponent {
    std::vector<TweenEntry> tweens;
    bool autoPlay = false; ///< start every tween when the game starts
};

} // namespace Orvek::ECS
