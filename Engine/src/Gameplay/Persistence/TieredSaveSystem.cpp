/*
 * Stores a running World as JSON documents in a save backend and brings it back. A save collects
 * the serialized scene, the entities of two save tiers, the play time and the scene name into one
 * document, which is written under the slot's key. A load goes the other way in two stages: the
 * document is checked in full, its scene being loaded into a scratch World, and then applied to
 * the caller's World and to the members. Meta values take a separate path through four typed maps
 * in memory, which change on disk when SaveMeta runs. Checkpoints and timed saves share one
 * rotation of automatic slots. Failures are reported by return value, not by exceptions from the
 * JSON library.
 */
#include "Gameplay/Persistence/TieredSaveSystem.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "ECS/Components/BehaviourComponents.h"
#include "ECS/Components/PersistenceComponents.h"
#include "ECS/World.h"
#include "Gameplay/Persistence/LocalSaveBackend.h"
#include "Logging/Logger.h"
#include "Platform/RegularFile.h"
#include "Platform/Utf8Path.h"
#include "Scene/SceneSerializer.h"

namespace Orvek::Gameplay {

using Json = nlohmann::json;

namespace {

constexpr const char* kMetaKey = "meta.orvsave";
// SaveMeta puts the text of a refused meta file under this key before it writes a new one.
constexpr const char* kBadMetaKey = "meta.orvsave.bad";

/// The document as the save files hold it: indent 2, UTF-8 as it is. Empty when a text is not valid UTF-8.
std::string DumpDocument(const Json& document)
{
    // dump throws on a string that is not UTF-8. A real document gives at least "{}", so callers
    // can take an empty result as failure.
    try {
        return document.dump(2);
    } catch (const Json::exception& error) {
        ORVEK_LOG_ERROR(EDITOR, "TieredSaveSystem: Cannot write document: %s", error.what());
        return {};
    }
}

/// Deepest nesting of arrays and objects a save document may have. The JSON library writes and compares
/// documents recursively, so a deeper one (a forged file) would overflow the stack once it was read.
constexpr std::size_t kMaxDocumentNesting = 512;

/// True when the JSON text opens more than limit arrays or objects inside each other (strings skipped).
bool NestsDeeperThan(const std::string& text, std::size_t limit)
{
    // Counts without recursion, so the scan itself cannot run out of stack. With limit 2, "[[["
    // makes depth 3 at the third bracket and returns true, while "[][][]" never passes 1.
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and the brackets after it stay uncounted.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return true;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            // A stray closing bracket at depth 0 is ignored, since the unsigned count would wrap
            // round to a huge value. Whether brackets match is left to the parser.
            --depth;
        }
    }
    return false;
}

/// Parsed without exceptions; discarded (not an object, not an array...) for text that is not JSON or that
/// nests too deep.
Json ParseQuietly(const std::string& text)
{
    if (NestsDeeperThan(text, kMaxDocumentNesting)) {
        return Json(Json::value_t::discarded);
    }
    // With exceptions off, malformed text comes back as a discarded value, so each caller has to
    // test for that or for the type it needs.
    return Json::parse(text, nullptr, false);
}

/// True when the text is UTF-8, which is all the JSON library writes.
bool IsUtf8(const std::string& text)
{
    try {
        (void)Json(text).dump();
        return true;
    } catch (const Json::exception&) {
        return false;
    }
}

/// Logs and returns false when the meta key or text cannot be written.
bool MetaWritable(const std::string& key, const std::string* text = nullptr)
{
    // The key is tested first because the message for a bad text prints the key; a bad key is
    // reported by its size alone.
    if (!IsUtf8(key)) {
        ORVEK_LOG_WARN(EDITOR, "TieredSaveSystem: Refused a meta key that is not UTF-8 (%zu bytes)", key.size());
        return false;
    }
    if (text != nullptr && !IsUtf8(*text)) {
        ORVEK_LOG_WARN(EDITOR, "TieredSaveSystem: Refused meta string '%s': not UTF-8", key.c_str());
        return false;
    }
    return true;
}

// Player-facing names count from 1: slot 0 is "Save 1". In the automatic range the number is slot
// - 16, so slot 18 is "Auto Save 2"; the 16 has to move along with kFirstAutoSlot.
std::string DisplayName(uint32_t slot)
{
    return slot < TieredSaveSystem::kFirstAutoSlot ? "Save " + std::to_string(slot + 1)
                                                   : "Auto Save " + std::to_string(slot - 16);
}

/// A script path a save may name: what the pack holds, relative and inside "scripts".
bool IsGameScriptPath(const std::string& path)
{
    if (path.empty()) {
        return true; // names no file; nothing is compiled
    }
    // Rooted paths and drive letters such as "C:" are turned away before normalising. Backslashes
    // are tested here as well because they become slashes only further down.
    if (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':')) {
        return false;
    }
    std::string generic = path;
    std::replace(generic.begin(), generic.end(), '\\', '/');
    // Normalising first resolves detours: "scripts/a/../b" becomes "scripts/b" and passes, while
    // "scripts/../b" becomes "b" and fails the prefix test. Any ".." still left refuses the path,
    // even inside a file name such as "scripts/a..b".
    const std::string normal = Platform::PathToUtf8(Platform::PathFromUtf8(generic).lexically_normal(), true);
    return normal.find("..") == std::string::npos && normal.rfind("scripts/", 0) == 0;
}

/// The first script path of the World that a save may not name, or none.
const std::string* FindForeignScriptPath(const ECS::World& world)
{
    for (const ECS::Entity entity : world.GetEntitiesWith<ECS::ScriptComponent>()) {
        const ECS::ScriptComponent* scripts = world.GetComponent<ECS::ScriptComponent>(entity);
        for (const ECS::ScriptInstance& instance : scripts->scripts) {
            if (!IsGameScriptPath(instance.path)) {
                // Points into the World's component, so the result is good only while that World
                // and its scripts stay unchanged.
                return &instance.path;
            }
        }
    }
    return nullptr;
}

// Reads a number leniently: true gives 1, 2.9 gives 2, -2.9 gives -2, and 3000000000 saturates to
// 2147483647. Text, null, arrays and objects throw, which LoadMeta catches.
int32_t ToInt32(const Json& value)
{
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    if (value.is_number_integer()) {
        // The parser keeps non-negative integers as unsigned. Reading those as int64_t could turn
        // a very large one negative, so they are clamped in their own type.
        if (value.is_number_unsigned()) {
            return static_cast<int32_t>(std::min<uint64_t>(value.get<uint64_t>(), INT32_MAX));
        }
        return static_cast<int32_t>(std::clamp<int64_t>(value.get<int64_t>(), INT32_MIN, INT32_MAX));
    }
    const double number = value.get<double>(); // raises type error 302 for other kinds
    // Clamping comes before the cast, because converting a double outside the int32_t range is
    // undefined behaviour.
    return static_cast<int32_t>(std::clamp(std::trunc(number), double(INT32_MIN), double(INT32_MAX)));
}

// Booleans become 1 or 0 and null becomes NaN; any other kind that is not a number throws. Since
// the library writes both infinities and NaN as null, a saved infinity comes back as NaN.
float ToFloat(const Json& value)
{
    if (value.is_boolean()) {
        return value.get<bool>() ? 1.0f : 0.0f;
    }
    if (value.is_null()) {
        // How a float that was not finite was written: kept, rather than failing the whole file on it.
        return std::numeric_limits<float>::quiet_NaN();
    }
    return static_cast<float>(value.get<double>());
}

} // namespace

/// A slot document that passed every check, ready to be applied.
struct TieredSaveSystem::CheckedDocument {
    const std::string* sceneData = nullptr; ///< into document; null when it holds no scene
    float playTime = 0.0f;
    bool hasPlayTime = false;
    std::unordered_map<std::string, std::string> sceneStates;
    const std::string* sceneName = nullptr;
    // Owns the strings that sceneData and sceneName point to, so it must stay alive and unassigned
    // while they are used. A copy of this struct would still point into the original's document.
    Json document;
};

TieredSaveSystem::TieredSaveSystem() : TieredSaveSystem(std::make_shared<LocalSaveBackend>(std::string())) {}

// m_Blocks is a serializer without a World, used just to hold the skybox settings, render settings
// and content warnings between a load and the next save. A null backend is accepted: storage calls
// then return false or 0.
TieredSaveSystem::TieredSaveSystem(std::shared_ptr<ISaveBackend> backend)
    : m_Backend(std::move(backend)), m_Blocks(std::make_unique<Scene::SceneSerializer>(nullptr))
{
}

TieredSaveSystem::~TieredSaveSystem() = default;

// Brings saves over from another backend, and only when this one holds neither the meta file nor
// any slot. Keys the older backend cannot read are passed over, and the result counts the
// successful writes. Once something has been copied, a further call finds it and returns 0.
std::size_t TieredSaveSystem::CopyEarlierSaves(ISaveBackend& older)
{
    std::vector<std::string> keys = {kMetaKey};
    for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
        keys.push_back(GetSlotFileName(slot));
    }
    // Saves of the game's own mixed with older ones would be a state no run ever had.
    if (m_Backend == nullptr ||
        std::any_of(keys.begin(), keys.end(), [this](const std::string& key) { return m_Backend->Exists(key); })) {
        return 0;
    }
    std::size_t copied = 0;
    for (const std::string& key : keys) {
        std::string text;
        if (older.Read(key, text)) {
            copied += m_Backend->Write(key, text) ? 1 : 0;
        }
    }
    return copied;
}

bool TieredSaveSystem::SaveToSlot(uint32_t slot, ECS::World* world, const std::string& sceneName)
{
    if (world == nullptr || slot >= kSlotCount || m_Backend == nullptr) {
        return false;
    }
    // The whole text is built before the backend is touched. Building it also refreshes this
    // scene's entry in m_SceneStates.
    const std::string text = BuildSaveJson(slot, world, sceneName);
    // An empty text is a scene or document that could not be written: the slot keeps what it had.
    if (text.empty() || !m_Backend->Write(GetSlotFileName(slot), text)) {
        ORVEK_LOG_ERROR(EDITOR, "TieredSaveSystem: Failed to write slot %u", slot);
        return false;
    }
    ORVEK_LOG_INFO(EDITOR, "TieredSaveSystem: Saved to slot %u (%s)", slot, sceneName.c_str());
    return true;
}

bool TieredSaveSystem::LoadFromSlot(uint32_t slot, ECS::World* world)
{
    if (world == nullptr || slot >= kSlotCount || m_Backend == nullptr) {
        return false;
    }
    std::string text;
    if (!m_Backend->Read(GetSlotFileName(slot), text)) {
        ORVEK_LOG_WARN(EDITOR, "TieredSaveSystem: Slot %u not found", slot);
        return false;
    }
    if (!ApplySaveJson(text, world)) {
        return false;
    }
    ORVEK_LOG_INFO(EDITOR, "TieredSaveSystem: Loaded slot %u", slot);
    // The callback runs last, so it sees the new World, play time, scene states and scene name. It
    // is not called when a load fails.
    if (m_OnSlotLoaded) {
        m_OnSlotLoaded();
    }
    return true;
}

bool TieredSaveSystem::CanLoadSlot(uint32_t slot)
{
    if (slot >= kSlotCount || m_Backend == nullptr) {
        return false;
    }
    std::string text;
    if (!m_Backend->Read(GetSlotFileName(slot), text)) {
        ORVEK_LOG_WARN(EDITOR, "TieredSaveSystem: Slot %u not found", slot);
        return false;
    }
    // Runs the same check as a load, including the trial load of the scene, so it costs far more
    // than asking whether the file exists. The checked document is then dropped.
    CheckedDocument checked;
    return CheckSaveDocument(text, checked);
}

bool TieredSaveSystem::DeleteSlot(uint32_t slot)
{
    if (slot >= kSlotCount || m_Backend == nullptr) {
        return false;
    }
    return m_Backend->Delete(GetSlotFileName(slot));
}

// Hands out the automatic slots in turn: with a count of 3 the offsets from kFirstAutoSlot run 0,
// 1, 2, 0. A count of 0 is taken as 1, which avoids a modulo by zero. The counter moves on even if
// the save that follows fails, so the next attempt uses another slot.
uint32_t TieredSaveSystem::NextAutoSlot()
{
    const uint32_t count = m_AutoSlotCount == 0 ? 1 : m_AutoSlotCount;
    const uint32_t slot = kFirstAutoSlot + (m_NextAutoSlot % count);
    ++m_NextAutoSlot;
    return slot;
}

// Saves whether or not auto-save is enabled, and leaves the timer alone, so a timed save may
// follow closely.
void TieredSaveSystem::Checkpoint(ECS::World* world, const std::string& sceneName)
{
    if (world == nullptr) {
        return;
    }
    const uint32_t slot = NextAutoSlot();
    if (SaveToSlot(slot, world, sceneName)) {
        ORVEK_LOG_INFO(EDITOR, "TieredSaveSystem: Checkpoint saved to auto-slot %u", slot);
    } else {
        ORVEK_LOG_WARN(EDITOR, "TieredSaveSystem: Checkpoint to auto-slot %u failed", slot);
    }
}

void TieredSaveSystem::Update(float dt, ECS::World* world, const std::string& sceneName)
{
    // Play time and scene name are kept up to date even when auto-save is off or there is no
    // World; only the timer below depends on those.
    m_PlayTime += dt;
    m_CurrentSceneName = sceneName;
    if (!m_AutoSaveEnabled || world == nullptr || !m_TimedAutoSave) {
        return;
    }
    m_AutoSaveTimer += dt;
    if (m_AutoSaveTimer < m_AutoSaveInterval) {
        return;
    }
    // Reset before the save, so a failed one waits a full interval instead of retrying every
    // frame. The excess is dropped: with an interval of 60, a timer reaching 60.3 restarts at 0,
    // and one very long frame causes a single save.
    m_AutoSaveTimer = 0.0f;
    const uint32_t slot = NextAutoSlot();
    if (SaveToSlot(slot, world, sceneName)) {
        ORVEK_LOG_INFO(EDITOR, "TieredSaveSystem: Auto-saved to slot %u (timed)", slot);
    } else {
        ORVEK_LOG_WARN(EDITOR, "TieredSaveSystem: Timed auto-save to slot %u failed", slot);
    }
}

// NaN also switches timed saving off, as it is not greater than 0. The elapsed time is kept: with
// 40 seconds on the timer, a new interval of 30 is due at the next Update that counts time.
void TieredSaveSystem::SetAutoSaveInterval(float seconds)
{
    m_AutoSaveInterval = seconds;
    m_TimedAutoSave = seconds > 0.0f;
}

// Each value type has its own map, so one key may hold a float and an int at once. Asking for a
// type the key was not set with gives the fallback; nothing is converted.
float TieredSaveSystem::GetMetaFloat(const std::string& key, float fallback) const
{
    const auto found = m_MetaFloats.find(key);
    return found == m_MetaFloats.end() ? fallback : found->second;
}

int32_t TieredSaveSystem::GetMetaInt(const std::string& key, int32_t fallback) const
{
    const auto found = m_MetaInts.find(key);
    return found == m_MetaInts.end() ? fallback : found->second;
}

bool TieredSaveSystem::GetMetaBool(const std::string& key, bool fallback) const
{
    const auto found = m_MetaBools.find(key);
    return found == m_MetaBools.end() ? fallback : found->second;
}

std::string TieredSaveSystem::GetMetaString(const std::string& key, const std::string& fallback) const
{
    const auto found = m_MetaStrings.find(key);
    return found == m_MetaStrings.end() ? fallback : found->second;
}

// Replaces all four maps with the file's content, or changes none of them. A missing file returns
// false without marking it unreadable, so a first SaveMeta can create it.
bool TieredSaveSystem::LoadMeta()
{
    if (m_Backend == nullptr) {
        return false;
    }
    m_MetaFileUnreadable = false;
    std::string text;
    if (!m_Backend->Read(kMetaKey, text)) {
        // A file that is there but cannot be read (too large, not a file) must not be overwritten unseen.
        m_MetaFileUnreadable = m_Backend->Exists(kMetaKey);
        return false;
    }
    const Json document = ParseQuietly(text);
    if (!document.is_object()) {
        ORVEK_LOG_ERROR(EDITOR, "TieredSaveSystem: LoadMeta failed: %s is %s", kMetaKey,
                        document.is_discarded() ? "not JSON (or nested too deep)" : "not an object");
        m_MetaFileUnreadable = true;
        return false;
    }
    // Read into new maps: a bad value half-way leaves the values already held untouched.
    std::unordered_map<std::string, float> floats;
    std::unordered_map<std::string, int32_t> ints;
    std::unordered_map<std::string, bool> bools;
    std::unordered_map<std::string, std::string> strings;
    try {
        // A section that is missing or is not an object counts as empty, and its map ends up empty
        // after the swap. A value of the wrong type inside a section fails the whole load instead.
        const auto section = [&](const char* name) -> const Json* {
            const auto found = document.find(name);
            return found != document.end() && found->is_object() ? &*found : nullptr;
        };
        if (const Json* values = section("floats")) {
            for (const auto& [key, value] : values->items()) {
                floats[key] = ToFloat(value);
            }
        }
        if (const Json* values = section("ints")) {
            for (const auto& [key, value] : values->items()) {
                ints[key] = ToInt32(value);
            }
        }
        if (const Json* values = section("bools")) {
            for (const auto& [key, value] : values->items()) {
                // Stricter than the ints section: a number here throws, while ToInt32 does accept
                // a boolean.
                bools[key] = value.get<bool>();
            }
        }
        if (const Json* values = section("strings")) {
            for (const auto& [key, value] : values->items()) {
                strings[key] = value.get<std::string>();
            }
        }
    } catch (const Json::exception& error) {
        ORVEK_LOG_ERROR(EDITOR, "TieredSaveSystem: LoadMeta failed: %s", error.what());
        m_MetaFileUnreadable = true;
        return false;
    }
    m_MetaFloats.swap(floats);
    m_MetaInts.swap(ints);
    m_MetaBools.swap(bools);
    m_MetaStrings.swap(strings);
    return true;
}

// Like the other setters, checks the key on entry. One string that is not UTF-8 would make
// DumpDocument fail, and with it every later SaveMeta.
bool TieredSaveSystem::SetMetaFloat(const std::string& key, float value)
{
    if (!MetaWritable(key)) {
        return false;
    }
    m_MetaFloats[key] = value;
    return true;
}

bool TieredSaveSystem::SetMetaInt(const std::string& key, int32_t value)
{
    if (!MetaWritable(key)) {
        return false;
    }
    m_MetaInts[key] = value;
    return true;
}

bool TieredSaveSystem::SetMetaBool(const std::string& key, bool value)
{
    if (!MetaWritable(key)) {
        return false;
    }
    m_MetaBools[key] = value;
    return true;
}

bool TieredSaveSystem::SetMetaString(const std::string& key, const std::string& value)
{
    if (!MetaWritable(key, &value)) {
        return false;
    }
    m_MetaStrings[key] = value;
    return true;
}

bool TieredSaveSystem::SaveMeta()
{
    if (m_Backend == nullptr) {
        return false;
    }
    if (m_MetaFileUnreadable) {
        // The file the last load refused may still hold what a player earned: it is kept aside first.
        std::string old;
        // Both steps must succeed before the old file may be replaced. While it cannot be read or
        // copied, each SaveMeta returns false and the values stay in memory.
        if (!m_Backend->Read(kMetaKey, old) || !m_Backend->Write(kBadMetaKey, old)) {
            ORVEK_LOG_ERROR(EDITOR, "TieredSaveSystem: Could not keep the unreadable %s as %s; meta values not saved",
                            kMetaKey, kBadMetaKey);
            return false;
        }
        ORVEK_LOG_WARN(EDITOR, "TieredSaveSystem: Unreadable %s kept as %s", kMetaKey, kBadMetaKey);
        // Cleared once the copy exists, so the next SaveMeta does not put a good file over the one
        // kept aside.
        m_MetaFileUnreadable = false;
    }
    Json document = Json::object();
    document["version"] = 1;
    Json& floats = document["floats"] = Json::object();
    for (const auto& [key, value] : m_MetaFloats) {
        // Widening to double is exact, so the float read back by ToFloat is the same: 0.1f is
        // written as about 0.10000000149 and narrows to 0.1f again.
        floats[key] = static_cast<double>(value);
    }
    Json& ints = document["ints"] = Json::object();
    for (const auto& [key, value] : m_MetaInts) {
        ints[key] = value;
    }
    Json& bools = document["bools"] = Json::object();
    for (const auto& [key, value] : m_MetaBools) {
        bools[key] = value;
    }
    Json& strings = document["strings"] = Json::object();
    for (const auto& [key, value] : m_MetaStrings) {
        strings[key] = value;
    }
    const std::string text = DumpDocument(document);
    return !text.empty() && m_Backend->Write(kMetaKey, text);
}

// Writes the entities of one tier as the text of a JSON array, "[]" when there are none. An entity
// that serializes to nothing, or to text that ParseQuietly refuses, is left out and the others are
// kept.
void TieredSaveSystem::SerializeSaveEntities(ECS::World* world, ECS::SaveTier tier, std::string& output)
{
    if (world == nullptr) {
        output = "[]";
        return;
    }
    Json list = Json::array();
    const std::vector<ECS::Entity> entities = world->GetEntitiesWith<ECS::SaveDataComponent>();
    for (const ECS::Entity entity : entities) {
        const ECS::SaveDataComponent* data = world->GetComponent<ECS::SaveDataComponent>(entity);
        if (data == nullptr || data->tier != tier) {
            continue;
        }
        const std::string text = Scene::SceneSerializer::SerializeEntityToString(world, entity);
        if (text.empty()) {
            continue;
        }
        Json record = ParseQuietly(text);
        if (!record.is_discarded()) {
            list.push_back(std::move(record));
        }
    }
    // The records came out of the parser, which accepts only UTF-8, so this dump does not throw on
    // their strings.
    output = list.dump();
}

void TieredSaveSystem::StoreSceneState(ECS::World* world, const std::string& sceneName)
{
    if (world == nullptr || sceneName.empty()) {
        return;
    }
    // Replaces this scene's entry and leaves the others, so a save also carries the states stored
    // for scenes visited earlier. An unnamed scene has no key to be stored under.
    SerializeSaveEntities(world, ECS::SaveTier::SceneState, m_SceneStates[sceneName]);
}

std::string TieredSaveSystem::BuildSaveJson(uint32_t slot, ECS::World* world, const std::string& sceneName)
{
    Scene::SceneSerializer serializer(world);
    // This serializer is new and knows nothing of the settings that SetSceneBlocks kept in
    // m_Blocks, so they are handed over before SaveToString runs.
    serializer.SetSkyboxSettings(m_Blocks->GetSkyboxSettings());
    serializer.SetRenderSettings(m_Blocks->GetRenderSettings());
    serializer.SetContentWarnings(m_Blocks->GetContentWarnings());
    Scene::SceneSaveOptions options;
    options.prettyPrint = true;
    options.indent = 2;
    options.sortEntitiesById = true;
    options.includeMeshGeometry = true;
    const std::string sceneData = serializer.SaveToString(options);
    // An empty string means the scene could not be written. It is passed up as an empty document,
    // and SaveToSlot then leaves the slot alone.
    if (sceneData.empty()) {
        return {};
    }

    Json document = Json::object();
    document["version"] = 2;
    document["slotIndex"] = slot;
    document["displayName"] = DisplayName(slot);
    document["sceneName"] = sceneName;
    document["timestamp"] = FormatTimestamp();
    document["playTime"] = static_cast<double>(m_PlayTime);

    std::string runState;
    SerializeSaveEntities(world, ECS::SaveTier::RunState, runState);
    Json runEntities = ParseQuietly(runState);
    // The nested braces build an object with one key, "entities", holding the array. Text that
    // cannot be parsed gives an empty array, so the shape stays the same.
    document["runState"] = Json{{"entities", runEntities.is_discarded() ? Json::array() : std::move(runEntities)}};

    // Has to come before the loop, which would otherwise write the state this scene had at its
    // previous save, or none at all.
    StoreSceneState(world, sceneName);
    Json& states = document["sceneStates"] = Json::object();
    for (const auto& [name, text] : m_SceneStates) {
        Json entities = ParseQuietly(text);
        states[name]["entities"] = entities.is_discarded() ? Json::array() : std::move(entities);
    }
    // The scene goes in as one string of JSON text, not as a nested value: CheckSaveDocument
    // demands a string here and hands it to the serializer as it is.
    document["sceneData"] = sceneData;
    return DumpDocument(document);
}

// Goes from cheap to costly: size, nesting, parsing, field types, then a trial load of the scene.
// It fills out without touching any member, so both CanLoadSlot and ApplySaveJson can use it.
// After a false result, out may be partly filled and must not be applied.
bool TieredSaveSystem::CheckSaveDocument(const std::string& text, CheckedDocument& out) const
{
    if (text.size() > kMaxGameFileBytes) {
        ORVEK_LOG_ERROR(EDITOR, "TieredSaveSystem: Load failed: document of %zu bytes is too large", text.size());
        return false;
    }
    // ParseQuietly tests this too, but its discarded result would be logged below as text that is
    // not JSON.
    if (NestsDeeperThan(text, kMaxDocumentNesting)) {
        ORVEK_LOG_ERROR(EDITOR, "TieredSaveSystem: Load failed: the document nests deeper than %zu levels",
                        kMaxDocumentNesting);
        return false;
    }
    out.document = ParseQuietly(text);
    const Json& document = out.document;
    if (document.is_discarded()) {
        ORVEK_LOG_ERROR(EDITOR, "TieredSaveSystem: Load failed: not JSON (or not UTF-8)");
        return false;
    }
    if (!document.is_object()) {
        ORVEK_LOG_ERROR(EDITOR, "TieredSaveSystem: Load failed: the document is not an object");
        return false;
    }
    try {
        // Every field is optional, and an absent one keeps its default in out. One of the wrong
        // type throws: get_ref does so for anything but a string, and the handler below turns that
        // into a logged failure.
        if (const auto scene = document.find("sceneData"); scene != document.end()) {
            out.sceneData = &scene->get_ref<const std::string&>();
        }
        if (const auto playTime = document.find("playTime"); playTime != document.end()) {
            if (!playTime->is_number() && !playTime->is_boolean()) {
                throw Json::type_error::create(302, std::string("type must be number, but is ") + playTime->type_name(),
                                               &*playTime);
            }
            // A time beyond a float's range saturates: as infinity it would be saved as null, and no later
            // save of the run would load again.
            constexpr double kLargest = std::numeric_limits<float>::max();
            // For example, 1e300 becomes about 3.4e38, the largest float.
            out.playTime = playTime->is_boolean()
                               ? (playTime->get<bool>() ? 1.0f : 0.0f)
                               : static_cast<float>(std::clamp(playTime->get<double>(), -kLargest, kLargest));
            out.hasPlayTime = true;
        }
        if (const auto states = document.find("sceneStates"); states != document.end()) {
            if (!states->is_object()) {
                throw Json::type_error::create(302, std::string("type must be object, but is ") + states->type_name(),
                                               &*states);
            }
            for (const auto& [name, value] : states->items()) {
                // An entry without "entities" is skipped rather than failing the load. The others
                // are turned back into text, the form in which StoreSceneState keeps them.
                if (value.is_object() && value.contains("entities")) {
                    out.sceneStates[name] = value.at("entities").dump();
                }
            }
        }
        if (const auto name = document.find("sceneName"); name != document.end()) {
            out.sceneName = &name->get_ref<const std::string&>();
        }
    } catch (const Json::exception& error) {
        ORVEK_LOG_ERROR(EDITOR, "TieredSaveSystem: Load failed: %s", error.what());
        return false;
    }
    if (out.sceneData != nullptr) {
        // The whole scene must load before the running World is touched.
        ECS::World scratch;
        Scene::SceneSerializer serializer(&scratch);
        const Scene::SceneLoadResult result = serializer.LoadFromString(*out.sceneData, true);
        if (!result.success) {
            ORVEK_LOG_ERROR(EDITOR, "TieredSaveSystem: Failed to restore scene: %s", result.error.c_str());
            return false;
        }
        // Asked of the scratch World, so a scene naming a script elsewhere is refused while the
        // caller's World is still unchanged. The path points into scratch and is used only inside
        // this block.
        if (const std::string* path = FindForeignScriptPath(scratch)) {
            ORVEK_LOG_ERROR(EDITOR, "TieredSaveSystem: Failed to restore scene: script path '%s' is not inside scripts",
                            path->c_str());
            return false;
        }
    }
    return true;
}

bool TieredSaveSystem::ApplySaveJson(const std::string& text, ECS::World* world)
{
    if (world == nullptr) {
        return false;
    }
    CheckedDocument checked;
    if (!CheckSaveDocument(text, checked)) {
        return false;
    }
    // A document without a scene leaves the World as it is, but its play time, scene states and
    // scene name are still applied.
    if (checked.sceneData != nullptr) {
        Scene::SceneSerializer serializer(world);
        const Scene::SceneLoadResult result = serializer.LoadFromString(*checked.sceneData, true);
        if (!result.success) {
            ORVEK_LOG_ERROR(EDITOR, "TieredSaveSystem: Failed to restore scene: %s", result.error.c_str());
            return false;
        }
        // Keeps the loaded scene's settings for BuildSaveJson; without this the next save would
        // write those of the scene before.
        SetSceneBlocks(serializer);
    }
    if (checked.hasPlayTime) {
        m_PlayTime = checked.playTime;
    }
    // Replaced, not merged: states gathered before the load belong to another run, and a document
    // without any leaves the map empty. Play time and scene name, by contrast, keep their values
    // when the document lacks them.
    m_SceneStates = std::move(checked.sceneStates);
    if (checked.sceneName != nullptr) {
        m_CurrentSceneName = *checked.sceneName;
    }
    return true;
}

void TieredSaveSystem::SetSceneBlocks(const Scene::SceneSerializer& scene)
{
    m_Blocks->SetSkyboxSettings(scene.GetSkyboxSettings());
    m_Blocks->SetRenderSettings(scene.GetRenderSettings());
    m_Blocks->SetContentWarnings(scene.GetContentWarnings());
}

// Slot 3 gives "slot_03.orvsave", and an automatic slot such as 18 gives "slot_18_auto.orvsave".
// These names are the storage keys for saving, loading, deleting and copying, so changing the
// pattern, or kFirstAutoSlot, makes existing saves unreachable.
std::string TieredSaveSystem::GetSlotFileName(uint32_t slot)
{
    if (slot < kFirstAutoSlot) {
        return (slot < 10 ? "slot_0" : "slot_") + std::to_string(slot) + ".orvsave";
    }
    return "slot_" + std::to_string(slot) + "_auto.orvsave";
}

// Gives local time without a zone, so it suits display better than ordering saves made in
// different zones. The text takes 19 characters for a four-digit year, well within the buffer, and
// localtime_r fills the caller's own struct instead of a shared one.
std::string TieredSaveSystem::FormatTimestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32] = {};
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

} // namespace Orvek::Gameplay
