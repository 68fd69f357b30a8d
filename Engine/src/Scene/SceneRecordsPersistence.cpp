// Records of what the save system keeps (saveData, saveLoadMenu), of record and rewind (recordRewind,
// sceneRewind) and of tweens. None holds an entity id. The rewind rings and a tween's progress are run-time
// state and never stored.
#include <nlohmann/json.hpp>

#include "ECS/Components/PersistenceComponents.h"
#include "ECS/Components/TweenComponents.h"
#include "Scene/RecordFieldList.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using namespace ECS;

namespace {

// Bounds the tags alone: 1200 stored tags load as the first 1000, while the customData pairs are
// read by hand below and are not counted against it.
constexpr std::size_t kMaxTags = 1000;

using SD = SaveDataComponent;

// A writer writes every tag it holds, so a list over the limit keeps its first 1000 rather than losing them all.
constexpr auto kSaveDataFields =
    Fields(Field("savePosition", &SD::savePosition, kFieldAsNumber),
           Field("saveRotation", &SD::saveRotation, kFieldAsNumber), Field("saveScale", &SD::saveScale, kFieldAsNumber),
           Field("saveEnabled", &SD::saveEnabled, kFieldAsNumber), RangedField("tier", &SD::tier, 0, 2),
           ListField("tags", &SD::tags, kFieldOmitEmpty).AtMostEntries(kMaxTags, "saveData"));

// The listed fields are read first, then customData is added by hand, because its entries are
// two-element arrays and not objects with named keys. A missing key or a value that is not an
// array leaves the component as the list filled it.
SaveDataComponent ReadSaveData(const Json& record)
{
    SaveDataComponent data = ReadRecordFields<SaveDataComponent>(record, kSaveDataFields);
    const Json* custom = FindField(record, "customData");
    if (custom == nullptr || !custom->is_array()) {
        return data;
    }
    for (const Json& pair : *custom) {
        // Entries that are not arrays or have fewer than two elements are skipped, and elements
        // after the second are ignored. So [["coins","5"],["x"],["a","b","c"]] gives the pairs
        // (coins, 5) and (a, b). Order is kept and a repeated key stays as a second pair, since
        // nothing is looked up before appending.
        if (pair.is_array() && pair.size() >= 2) {
            data.customData.emplace_back(JsonToString(pair[0]), JsonToString(pair[1]));
        }
    }
    return data;
}

// Mirrors ReadSaveData: each pair becomes a two-element array, which keeps the order and repeated
// keys that a JSON object would not. Without pairs an empty array is still written, whereas an
// empty tag list is omitted through its field option.
Json WriteSaveData(const SaveDataComponent& data)
{
    Json out = WriteRecordFields(data, kSaveDataFields);
    Json custom = Json::array();
    for (const auto& [key, value] : data.customData) {
        custom.push_back(Json::array({key, value}));
    }
    out["customData"] = std::move(custom);
    return out;
}

using SL = SaveLoadMenuComponent;

constexpr auto kSaveLoadMenuFields =
    Fields(Field("showOnPause", &SL::showOnPause), Field("allowManualSave", &SL::allowManualSave),
           Field("allowManualLoad", &SL::allowManualLoad), Field("allowDelete", &SL::allowDelete),
           Field("showAutoSaves", &SL::showAutoSaves), Field("columnsPerRow", &SL::columnsPerRow),
           Field("headerText", &SL::headerText));

using RR = RecordRewindComponent;

constexpr auto kRecordRewindFields =
    Fields(Field("maxDuration", &RR::maxDuration), Field("recordInterval", &RR::recordInterval),
           Field("rewindSpeed", &RR::rewindSpeed), Field("cooldown", &RR::cooldown), Field("rewindKey", &RR::rewindKey),
           Field("channels", &RR::channels), Field("enabled", &RR::enabled),
           Field("vignetteStrength", &RR::vignetteStrength), Field("rewindTint", &RR::rewindTint, kFieldExactShape));

using SR = SceneRewindComponent;

// Repeats the nine keys of kRecordRewindFields and adds charges, keyframeInterval and
// deltaCompression. The lists cannot be shared as they stand, because their member pointers belong
// to different structs, so a key meant for both must be added twice.
constexpr auto kSceneRewindFields =
    Fields(Field("maxDuration", &SR::maxDuration), Field("recordInterval", &SR::recordInterval),
           Field("rewindSpeed", &SR::rewindSpeed), Field("cooldown", &SR::cooldown), Field("charges", &SR::charges),
           Field("rewindKey", &SR::rewindKey), Field("channels", &SR::channels),
           Field("keyframeInterval", &SR::keyframeInterval), Field("enabled", &SR::enabled),
           Field("deltaCompression", &SR::deltaCompression), Field("vignetteStrength", &SR::vignetteStrength),
           Field("rewindTint", &SR::rewindTint, kFieldExactShape));

using TE = TweenEntry;

// The three codes are range-tested at their 32-bit value, so a negative number keeps the default.
constexpr auto kTweenEntryFields =
    Fields(RangedField("property", &TE::property, 0, 6, kFieldWide),
           RangedField("easing", &TE::easing, 0, 24, kFieldWide), RangedField("mode", &TE::mode, 0, 2, kFieldWide),
           Field("startValue", &TE::startValue), Field("endValue", &TE::endValue), Field("duration", &TE::duration),
           Field("delay", &TE::delay), Field("useCurrentAsStart", &TE::useCurrentAsStart, kFieldAsNumber),
           Field("onCompleteCallback", &TE::onCompleteCallback, kFieldOmitEmpty));

// The entry list is handed to ListField as the description of one array element, so it has to be
// defined before this line. A new per-tween key goes into kTweenEntryFields; only keys of the
// component itself belong here.
constexpr auto kTweenFields = Fields(Field("autoPlay", &TweenComponent::autoPlay, kFieldAsNumber),
                                     ListField("tweens", &TweenComponent::tweens, kTweenEntryFields));

} // namespace

void RegisterPersistenceRecords(SceneRecordTable& table)
{
    // This record names its own reader and writer because customData is outside the field list.
    // The four below are fully described by their lists.
    table.Add(MakeSceneRecord<SaveDataComponent, &ReadSaveData, &WriteSaveData>());
    table.Add(MakeListedRecord<SaveLoadMenuComponent, kSaveLoadMenuFields>());
    table.Add(MakeListedRecord<RecordRewindComponent, kRecordRewindFields>());
    table.Add(MakeListedRecord<SceneRewindComponent, kSceneRewindFields>());
    table.Add(MakeListedRecord<TweenComponent, kTweenFields>());
}

} // namespace Orvek::Scene
