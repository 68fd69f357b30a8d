/*
 * Gives scripts a Flash-style set of global functions on top of the engine.
 * RegisterFlashAPIBindings binds them to AngelScript, and they address display objects by entity
 * number. Most of the entity functions go through Find, which looks a component up in the World of
 * the active ScriptServices; with no World or no such component, getters return a default and
 * setters do nothing. Shared objects live in a process-wide store and are backed by flashSaves
 * when that service is present. Frame functions prefer an animated sprite over a timeline, whose
 * seconds are converted at 24 frames each.
 */
#include "Scripting/FlashAPIShim.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/HierarchyComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/UnstoredAnimationComponents.h"
#include "ECS/World.h"
#include "Gameplay/Persistence/SaveControl.h"
#include "Logging/Logger.h"
#include "Math/MathConstants.h"
#include "Platform/Input.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptMathFunctions.h"
#include "Scripting/ScriptRegistration.h"
#include "Scripting/ScriptServices.h"

namespace Orvek::Scripting {

namespace {

// Fixed values reported to scripts as the stage; they do not follow the window. kFrameRate also
// converts between timeline seconds and frame numbers, so changing it moves the target of each
// timeline goto.
constexpr float kStageWidth = 550.0f;
constexpr float kStageHeight = 400.0f;
constexpr float kFrameRate = 24.0f;

/// A timer as scripts made it; nothing advances or fires it.
struct FlashTimer {
    uint32_t id = 0;
    float interval = 0.0f;
    float elapsed = 0.0f;
    bool repeat = false;
    bool active = true;
};

// Built on first use and kept until the process ends, so shared objects outlive a change of World.
// Entries are keyed by object name, and each entry repeats that name because flush needs it to
// build the save keys.
std::unordered_map<std::string, FlashSharedObject>& SharedObjects()
{
    static std::unordered_map<std::string, FlashSharedObject> sStore;
    return sStore;
}

std::unordered_map<uint32_t, FlashTimer>& Timers()
{
    static std::unordered_map<uint32_t, FlashTimer> sTimers;
    return sTimers;
}

// Timeouts and intervals draw from this one counter, so an id names one timer whichever function
// made it.
uint32_t sNextTimerId = 1;

// The key of one pair in the save system's flat string store: object "options" with key "volume"
// gives "so_options_volume". Setting, reading and flushing all build it here, so a changed format
// would no longer find values saved before.
std::string MetaKey(const std::string& name, const std::string& key) { return "so_" + name + "_" + key; }

// Inline into each setter: in a call of its own the lookup's hold and prologue cost as much as the lookup.
template <typename T>
[[gnu::always_inline]] inline T* Find(uint64_t entity)
{
    // Services are fetched on each call, so a script follows whichever World is active at that
    // moment. The pointer is meant for immediate use and is not kept by the functions here.
    ECS::World* world = ActiveScriptServices().world;
    return world != nullptr ? world->GetComponent<T>(static_cast<ECS::Entity>(entity)) : nullptr;
}

/// The store's copy of the named object, added empty when missing.
FlashSharedObject SharedObjectFor(const std::string& name)
{
    // try_emplace leaves an existing entry alone, so the name is filled in just once. Since the
    // result is a copy, changes to it do not reach the store; Flash_SO_Set therefore works on the
    // entry itself.
    auto [entry, added] = SharedObjects().try_emplace(name);
    if (added) {
        entry->second.name = name;
    }
    return entry->second;
}

/// An int frame number from seconds × 24, or 1 where the product has none (NaN, beyond int).
int FrameNumberOr1(double frames, int offset)
{
    // Written as a negated range test because NaN fails both comparisons and so ends here too. The
    // strict upper bound leaves room for the offset: the largest truncated value is 2147483646,
    // and adding 1 still fits an int.
    if (!(frames > -2147483648.0 && frames < 2147483647.0)) {
        return 1;
    }
    // The cast drops the fraction, so any moment within a frame yields that frame: 12.9 with
    // offset 1 gives 13.
    return static_cast<int>(frames) + offset;
}

} // namespace

// Writes the object's in-memory pairs to the save system, then saves once for all of them.
// Flash_SO_Set already passes values on when a save system is present; sending them again also
// covers those set while there was none. Without a save system the data stays in memory and only a
// warning is logged.
void FlashSharedObject::flush() const
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.flashSaves == nullptr) {
        ORVEK_LOG_WARN(SCRIPT, "Flash SharedObject.flush: no save system (data in-memory only)");
        return;
    }
    for (const auto& [key, value] : data) {
        services.flashSaves->SetMetaString(MetaKey(name, key), value);
    }
    services.flashSaves->SaveMeta();
    ORVEK_LOG_INFO(SCRIPT, "Flash SharedObject.flush: %s (%zu keys persisted)", name.c_str(), data.size());
}

namespace FlashAPI {

using ECS::AnimatedSprite2DComponent;
using ECS::TransformComponent;

// Position getters fall back to 0 and scale getters to 1, the neutral value of each, so a script
// gets usable numbers for an entity without a transform.
float Flash_GetX(uint64_t entity)
{
    const TransformComponent* transform = Find<TransformComponent>(entity);
    return transform != nullptr ? transform->position.x : 0.0f;
}

void Flash_SetX(uint64_t entity, float x)
{
    if (TransformComponent* transform = Find<TransformComponent>(entity)) {
        // Only the one axis is written; y and the depth in z keep their values, which matters for
        // entities whose z is used for ordering or placement.
        transform->position.x = x;
    }
}

float Flash_GetY(uint64_t entity)
{
    const TransformComponent* transform = Find<TransformComponent>(entity);
    return transform != nullptr ? transform->position.y : 0.0f;
}

void Flash_SetY(uint64_t entity, float y)
{
    if (TransformComponent* transform = Find<TransformComponent>(entity)) {
        transform->position.y = y;
    }
}

float Flash_GetScaleX(uint64_t entity)
{
    const TransformComponent* transform = Find<TransformComponent>(entity);
    return transform != nullptr ? transform->scale.x : 1.0f;
}

void Flash_SetScaleX(uint64_t entity, float x)
{
    if (TransformComponent* transform = Find<TransformComponent>(entity)) {
        transform->scale.x = x;
    }
}

float Flash_GetScaleY(uint64_t entity)
{
    const TransformComponent* transform = Find<TransformComponent>(entity);
    return transform != nullptr ? transform->scale.y : 1.0f;
}

void Flash_SetScaleY(uint64_t entity, float y)
{
    if (TransformComponent* transform = Find<TransformComponent>(entity)) {
        transform->scale.y = y;
    }
}

float Flash_GetRotation(uint64_t entity)
{
    const TransformComponent* transform = Find<TransformComponent>(entity);
    if (transform == nullptr) {
        return 0.0f;
    }
    const Math::Quaternion& q = transform->rotation;
    // The Z angle of the quaternion, in degrees from -180 to 180. An angle set outside that range
    // comes back wrapped: for 270, half is 135 degrees, so z is about 0.707 and w about -0.707;
    // atan2 then sees -1 and 0 and the result is -90.
    return std::atan2(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z)) * 180.0f / Math::kPi;
}

// The whole rotation becomes one about Z: a 2D display object has no other.
void Flash_SetRotation(uint64_t entity, float degrees)
{
    if (TransformComponent* transform = Find<TransformComponent>(entity)) {
        // A unit quaternion stores the sine and cosine of half the angle. For 90 degrees half is
        // 45 degrees in radians, and z and w both become about 0.707.
        const float half = degrees * Math::kPi / 180.0f * 0.5f;
        transform->rotation.x = 0.0f;
        transform->rotation.y = 0.0f;
        transform->rotation.z = std::sin(half);
        transform->rotation.w = std::cos(half);
    }
}

// The sprite's alpha wins over the material's opacity when an entity has both; with neither the
// entity counts as opaque. Flash_SetAlpha writes both, so after a set the two agree.
float Flash_GetAlpha(uint64_t entity)
{
    if (const ECS::Sprite2DComponent* sprite = Find<ECS::Sprite2DComponent>(entity)) {
        return sprite->alpha;
    }
    const ECS::MaterialComponent* material = Find<ECS::MaterialComponent>(entity);
    return material != nullptr ? material->opacity : 1.0f;
}

void Flash_SetAlpha(uint64_t entity, float alpha)
{
    ECS::World* world = ActiveScriptServices().world;
    if (world == nullptr) {
        return;
    }
    // One hold for both lookups: inside it the second costs only the lookup.
    std::lock_guard lock(world->GetMutex());
    if (auto* sprite = world->GetComponent<ECS::Sprite2DComponent>(static_cast<ECS::Entity>(entity))) {
        sprite->alpha = alpha;
        // The flag goes with the changed alpha, as the sprite component tracks changes to its
        // source; a direct write to alpha alone would leave it unset.
        sprite->sourceDirty = true;
    }
    if (auto* material = world->GetComponent<ECS::MaterialComponent>(static_cast<ECS::Entity>(entity))) {
        material->opacity = alpha;
    }
}

// Unlike scale and alpha, the fallback here is the negative one: an entity without a transform, or
// a missing World, reports itself as not visible.
bool Flash_GetVisible(uint64_t entity)
{
    const TransformComponent* transform = Find<TransformComponent>(entity);
    return transform != nullptr && transform->visible;
}

void Flash_SetVisible(uint64_t entity, bool visible)
{
    if (TransformComponent* transform = Find<TransformComponent>(entity)) {
        transform->visible = visible;
    }
}

// Scripts number frames from 1; frame 0 or one past the end only starts playback.
void Flash_GotoAndPlay(uint64_t entity, int frame)
{
    // Widened before subtracting, so that the lowest int does not overflow.
    const int64_t index = static_cast<int64_t>(frame) - 1;
    if (AnimatedSprite2DComponent* sprite = Find<AnimatedSprite2DComponent>(entity)) {
        // For a sprite with 10 frames, frame 10 gives index 9 and is accepted, while frame 11
        // leaves currentFrame as it was. The timer is reset so the new frame is shown for its full
        // time.
        if (index >= 0 && index < static_cast<int64_t>(sprite->frames.size())) {
            sprite->currentFrame = static_cast<uint32_t>(index);
            sprite->frameTimer = 0.0f;
        }
        sprite->playing = true;
        return;
    }
    Animation::TimelineComponent* timeline = Find<Animation::TimelineComponent>(entity);
    // A timeline without a length has no frame to go to and is left untouched, its playing flag
    // included.
    if (timeline != nullptr && timeline->duration > 0.0f) {
        // Here the target is clamped rather than ignored: frame 13 gives 12 / 24 = 0.5 seconds,
        // frame 0 gives the start, and a frame past the end gives the duration. The arithmetic
        // runs in double and is narrowed after the clamp.
        timeline->currentTime =
            static_cast<float>(std::clamp(static_cast<double>(index) / kFrameRate, 0.0, double{timeline->duration}));
        timeline->playing = true;
    }
}

/// The playing flag Flash_Play, Flash_Stop and Flash_GotoAndStop change: the animated sprite's, else the
/// timeline's; null with neither.
bool* PlayingFlagOf(uint64_t entity)
{
    // Same order of preference as in Flash_GotoAndPlay; the two must agree, or Flash_GotoAndStop
    // would seek one component and stop the other. The pointer leads into the component, so
    // callers write through it at once.
    if (AnimatedSprite2DComponent* sprite = Find<AnimatedSprite2DComponent>(entity)) {
        return &sprite->playing;
    }
    Animation::TimelineComponent* timeline = Find<Animation::TimelineComponent>(entity);
    return timeline != nullptr ? &timeline->playing : nullptr;
}

void Flash_GotoAndStop(uint64_t entity, int frame)
{
    // Reuses the seek, which also sets playing, and then clears the flag again. The order matters:
    // stopping first would leave the object running.
    Flash_GotoAndPlay(entity, frame);
    if (bool* playing = PlayingFlagOf(entity)) {
        *playing = false;
    }
}

void Flash_Play(uint64_t entity)
{
    if (bool* playing = PlayingFlagOf(entity)) {
        *playing = true;
    }
}

void Flash_Stop(uint64_t entity)
{
    if (bool* playing = PlayingFlagOf(entity)) {
        *playing = false;
    }
}

int Flash_GetCurrentFrame(uint64_t entity)
{
    if (const AnimatedSprite2DComponent* sprite = Find<AnimatedSprite2DComponent>(entity)) {
        // currentFrame counts from 0 and scripts count from 1, hence the offset. The value is
        // unsigned and may exceed an int, in which case the result is 1.
        return FrameNumberOr1(static_cast<double>(sprite->currentFrame), 1);
    }
    const Animation::TimelineComponent* timeline = Find<Animation::TimelineComponent>(entity);
    if (timeline != nullptr && timeline->duration > 0.0f) {
        // The inverse of the seek in Flash_GotoAndPlay: 0.5 seconds is 12 frames of elapsed time,
        // which is frame 13.
        return FrameNumberOr1(static_cast<double>(kFrameRate * timeline->currentTime), 1);
    }
    return 1;
}

int Flash_GetTotalFrames(uint64_t entity)
{
    if (const AnimatedSprite2DComponent* sprite = Find<AnimatedSprite2DComponent>(entity)) {
        // The count is limited to the largest int before the cast. A sprite with an empty frame
        // list reports 0, not the 1 given to entities that have neither component.
        return static_cast<int>(std::min<std::size_t>(sprite->frames.size(), std::numeric_limits<int>::max()));
    }
    const Animation::TimelineComponent* timeline = Find<Animation::TimelineComponent>(entity);
    if (timeline != nullptr && timeline->duration > 0.0f) {
        // A length rather than a position, so no offset is added: 2 seconds make 48 frames.
        return FrameNumberOr1(static_cast<double>(timeline->duration * kFrameRate), 0);
    }
    return 1;
}

// Searches the direct children only, in list order, and returns the first whose name matches
// exactly, including case. Entity 0 stands for none, both as input and as result, so a script can
// chain lookups: a miss passes 0 on and the next call returns 0 again. Children without a name are
// passed over.
uint64_t Flash_GetChildByName(uint64_t entity, const std::string& name)
{
    if (entity == 0) {
        return 0;
    }
    const ECS::ChildrenComponent* children = Find<ECS::ChildrenComponent>(entity);
    if (children == nullptr) {
        return 0;
    }
    for (const ECS::Entity child : children->children) {
        const ECS::NameComponent* childName = Find<ECS::NameComponent>(child);
        if (childName != nullptr && childName->name == name) {
            return child;
        }
    }
    return 0;
}

float Flash_GetStageWidth() { return kStageWidth; }
float Flash_GetStageHeight() { return kStageHeight; }
float Flash_GetFrameRate() { return kFrameRate; }
float Flash_GetMouseX() { return Input::GetMousePosition().x; }
float Flash_GetMouseY() { return Input::GetMousePosition().y; }
// The key number is passed to Input as it is, so scripts must use the engine's key codes.
bool Flash_IsKeyDown(int key) { return Input::IsKeyDown(key); }

void Flash_SetText(uint64_t entity, const std::string& text)
{
    if (ECS::TextComponent* component = Find<ECS::TextComponent>(entity)) {
        component->text = text;
        // Marks the text as changed along with the new string; it is set even when the text is the
        // same as before.
        component->dirty = true;
    }
}

std::string Flash_GetText(uint64_t entity)
{
    const ECS::TextComponent* component = Find<ECS::TextComponent>(entity);
    return component != nullptr ? component->text : std::string();
}

// One generator serves all scripts, under both the Flash_MathRandom and Math_Random names, so each
// draw moves the sequence on for the others. The constant seed makes the sequence the same on each
// start of the program.
std::mt19937& RandomGenerator()
{
    static std::mt19937 sGenerator(42);
    return sGenerator;
}

// 24 bits of the next output, so every value is exact in a float and below 1.
float Flash_MathRandom() { return static_cast<float>(RandomGenerator()() >> 8) * (1.0f / 16777216.0f); }

void Flash_PlaySound(const std::string& name) { ORVEK_LOG_INFO(SCRIPT, "Flash_PlaySound: %s", name.c_str()); }

void Flash_StopSound(const std::string& name) { ORVEK_LOG_INFO(SCRIPT, "Flash_StopSound: %s", name.c_str()); }

void Flash_SetVolume(const std::string& name, float volume)
{
    ORVEK_LOG_INFO(SCRIPT, "Flash_SetVolume: %s = %.2f", name.c_str(), static_cast<double>(volume));
}

uint32_t AddTimer(float interval, bool repeat)
{
    const uint32_t id = sNextTimerId++;
    Timers()[id] = FlashTimer{id, interval, 0.0f, repeat, true};
    return id;
}

uint32_t Flash_SetTimeout(float interval) { return AddTimer(interval, false); }
uint32_t Flash_SetInterval(float interval) { return AddTimer(interval, true); }

// Removes a timer made by either Flash_SetTimeout or Flash_SetInterval. An unknown or already
// cleared id does nothing, so clearing twice is allowed.
void Flash_ClearInterval(uint32_t id)
{
    const auto timer = Timers().find(id);
    if (timer != Timers().end()) {
        timer->second.active = false;
        Timers().erase(timer);
    }
}

// Creates the object on its first write and replaces an earlier value of the same key. With a save
// system present the value is also handed over at once, but SaveMeta is left to flush.
void Flash_SO_Set(const std::string& name, const std::string& key, const std::string& value)
{
    const ScriptServices& services = ActiveScriptServices();
    auto [entry, added] = SharedObjects().try_emplace(name);
    if (added) {
        entry->second.name = name;
    }
    entry->second.data[key] = value;
    if (services.flashSaves != nullptr) {
        services.flashSaves->SetMetaString(MetaKey(name, key), value);
    }
}

// Memory is asked first, so the latest value set in this process wins; the save system answers for
// pairs from earlier runs. A value found there is returned without being copied into the store,
// and is looked up again on the next call.
std::string Flash_SO_Get(const std::string& name, const std::string& key)
{
    const ScriptServices& services = ActiveScriptServices();
    const FlashSharedObject object = SharedObjectFor(name);
    const auto value = object.data.find(key);
    if (value != object.data.end()) {
        return value->second;
    }
    return services.flashSaves != nullptr ? services.flashSaves->GetMetaString(MetaKey(name, key), "") : std::string();
}

// A key in memory counts whatever its value is. The save system is asked only when memory lacks
// the key, and there a pair counts as present only if its string is not empty.
bool Flash_SO_Has(const std::string& name, const std::string& key)
{
    const ScriptServices& services = ActiveScriptServices();
    const FlashSharedObject object = SharedObjectFor(name);
    if (object.data.count(key) != 0) {
        return true;
    }
    return services.flashSaves != nullptr && !services.flashSaves->GetMetaString(MetaKey(name, key), "").empty();
}

// Flushes an object this process has already touched. An unknown name has no pairs to write, so it
// neither creates an entry nor triggers a save.
void Flash_SO_Flush(const std::string& name)
{
    const auto object = SharedObjects().find(name);
    if (object != SharedObjects().end()) {
        object->second.flush();
    }
}

// Drops the in-memory pairs while the entry and its name stay, so the object can be filled again.
// The save system is not called here.
void Flash_SO_Clear(const std::string& name)
{
    const auto object = SharedObjects().find(name);
    if (object != SharedObjects().end()) {
        object->second.data.clear();
    }
}

} // namespace FlashAPI

void RegisterFlashAPIBindings(asIScriptEngine* engine)
{
    using namespace FlashAPI;
    // Each row pairs a script declaration with the native function behind it. The two signatures
    // must describe the same types, uint64 for uint64_t and const string &in for const
    // std::string&, so a changed native parameter needs its row changed too. Existing scripts rely
    // on the declared names, and the alias rows need the same care as the Flash ones.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("float Flash_GetX(uint64)", Flash_GetX),
        ORVEK_SCRIPT_ROW("void Flash_SetX(uint64, float)", Flash_SetX),
        ORVEK_SCRIPT_ROW("float Flash_GetY(uint64)", Flash_GetY),
        ORVEK_SCRIPT_ROW("void Flash_SetY(uint64, float)", Flash_SetY),
        ORVEK_SCRIPT_ROW("float Flash_GetScaleX(uint64)", Flash_GetScaleX),
        ORVEK_SCRIPT_ROW("void Flash_SetScaleX(uint64, float)", Flash_SetScaleX),
        ORVEK_SCRIPT_ROW("float Flash_GetScaleY(uint64)", Flash_GetScaleY),
        ORVEK_SCRIPT_ROW("void Flash_SetScaleY(uint64, float)", Flash_SetScaleY),
        ORVEK_SCRIPT_ROW("float Flash_GetRotation(uint64)", Flash_GetRotation),
        ORVEK_SCRIPT_ROW("void Flash_SetRotation(uint64, float)", Flash_SetRotation),
        ORVEK_SCRIPT_ROW("float Flash_GetAlpha(uint64)", Flash_GetAlpha),
        ORVEK_SCRIPT_ROW("void Flash_SetAlpha(uint64, float)", Flash_SetAlpha),
        ORVEK_SCRIPT_ROW("bool Flash_GetVisible(uint64)", Flash_GetVisible),
        ORVEK_SCRIPT_ROW("void Flash_SetVisible(uint64, bool)", Flash_SetVisible),
        ORVEK_SCRIPT_ROW("void Flash_GotoAndPlay(uint64, int)", Flash_GotoAndPlay),
        ORVEK_SCRIPT_ROW("void Flash_GotoAndStop(uint64, int)", Flash_GotoAndStop),
        ORVEK_SCRIPT_ROW("void Flash_Play(uint64)", Flash_Play),
        ORVEK_SCRIPT_ROW("void Flash_Stop(uint64)", Flash_Stop),
        ORVEK_SCRIPT_ROW("int Flash_GetCurrentFrame(uint64)", Flash_GetCurrentFrame),
        ORVEK_SCRIPT_ROW("int Flash_GetTotalFrames(uint64)", Flash_GetTotalFrames),
        ORVEK_SCRIPT_ROW("uint64 Flash_GetChildByName(uint64, const string &in)", Flash_GetChildByName),
        ORVEK_SCRIPT_ROW("float Flash_GetStageWidth()", Flash_GetStageWidth),
        ORVEK_SCRIPT_ROW("float Flash_GetStageHeight()", Flash_GetStageHeight),
        ORVEK_SCRIPT_ROW("float Flash_GetFrameRate()", Flash_GetFrameRate),
        ORVEK_SCRIPT_ROW("float Flash_GetMouseX()", Flash_GetMouseX),
        ORVEK_SCRIPT_ROW("float Flash_GetMouseY()", Flash_GetMouseY),
        ORVEK_SCRIPT_ROW("bool Flash_IsKeyDown(int)", Flash_IsKeyDown),
        ORVEK_SCRIPT_ROW("void Flash_SetText(uint64, const string &in)", Flash_SetText),
        ORVEK_SCRIPT_ROW("string Flash_GetText(uint64)", Flash_GetText),
        ORVEK_SCRIPT_ROW("float Flash_MathRandom()", Flash_MathRandom),
        ORVEK_SCRIPT_ROW("float Flash_MathFloor(float)", ScriptMath::Floor),
        ORVEK_SCRIPT_ROW("float Flash_MathCeil(float)", ScriptMath::Ceil),
        ORVEK_SCRIPT_ROW("float Flash_MathRound(float)", ScriptMath::Round),
        ORVEK_SCRIPT_ROW("float Flash_MathAbs(float)", ScriptMath::Abs),
        ORVEK_SCRIPT_ROW("float Flash_MathSqrt(float)", ScriptMath::Sqrt),
        ORVEK_SCRIPT_ROW("float Flash_MathSin(float)", ScriptMath::Sin),
        ORVEK_SCRIPT_ROW("float Flash_MathCos(float)", ScriptMath::Cos),
        ORVEK_SCRIPT_ROW("float Flash_MathAtan2(float, float)", ScriptMath::Atan2),
        ORVEK_SCRIPT_ROW("void Flash_PlaySound(const string &in)", Flash_PlaySound),
        ORVEK_SCRIPT_ROW("void Flash_StopSound(const string &in)", Flash_StopSound),
        ORVEK_SCRIPT_ROW("void Flash_SetVolume(const string &in, float)", Flash_SetVolume),
        ORVEK_SCRIPT_ROW("uint Flash_SetTimeout(float)", Flash_SetTimeout),
        ORVEK_SCRIPT_ROW("uint Flash_SetInterval(float)", Flash_SetInterval),
        ORVEK_SCRIPT_ROW("void Flash_ClearInterval(uint)", Flash_ClearInterval),
        ORVEK_SCRIPT_ROW("void Flash_SO_Set(const string &in, const string &in, const string &in)", Flash_SO_Set),
        ORVEK_SCRIPT_ROW("string Flash_SO_Get(const string &in, const string &in)", Flash_SO_Get),
        ORVEK_SCRIPT_ROW("bool Flash_SO_Has(const string &in, const string &in)", Flash_SO_Has),
        ORVEK_SCRIPT_ROW("void Flash_SO_Flush(const string &in)", Flash_SO_Flush),
        ORVEK_SCRIPT_ROW("void Flash_SO_Clear(const string &in)", Flash_SO_Clear),
        // The aliases, bound to the same natives.
        ORVEK_SCRIPT_ROW("float Math_Random()", Flash_MathRandom),
        ORVEK_SCRIPT_ROW("float Math_Floor(float)", ScriptMath::Floor),
        ORVEK_SCRIPT_ROW("float Math_Ceil(float)", ScriptMath::Ceil),
        ORVEK_SCRIPT_ROW("float Math_Round(float)", ScriptMath::Round),
        ORVEK_SCRIPT_ROW("float Math_Abs(float)", ScriptMath::Abs),
        ORVEK_SCRIPT_ROW("float Math_Sqrt(float)", ScriptMath::Sqrt),
        ORVEK_SCRIPT_ROW("float Math_Sin(float)", ScriptMath::Sin),
        ORVEK_SCRIPT_ROW("float Math_Cos(float)", ScriptMath::Cos),
        ORVEK_SCRIPT_ROW("float Math_Atan2(float, float)", ScriptMath::Atan2),
    };
    RegisterGlobalFunctions(engine, "Orvek::Scripting::RegisterFlashAPIBindings", kRows);
}

} // namespace Orvek::Scripting
