#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ECS/Components/ComponentList.h"
#include "ECS/Entity.h"
#include "ECS/World.h"

// The table that ties each scene key to its component's record reader and writer. A record family adds
// itself with one SceneRecord per key (MakeSceneRecord does the usual shapes); the loader visits keys in
// the fixed order of SceneKeyLoadOrder, the writers visit every entry.
namespace Orvek::Scene {

/// The records' JSON value; declared only, so that the table's users need not compile the JSON library.
/// Record readers and writers get it whole from Scene/JsonValues.h.
using Json = nlohmann::json;

/// Saved entity ids of one document to the entities its load created; unknown ids map to 0.
struct SavedIdTable {
    std::unordered_map<uint64_t, ECS::Entity> entities;

    ECS::Entity Lookup(uint64_t savedId) const
    {
        const auto found = entities.find(savedId);
        return found == entities.end() ? ECS::kNullEntity : found->second;
    }
};

/// What a record reader works on: the entity being filled and state shared between its records.
struct RecordReadContext {
    ECS::World& world;
    ECS::Entity entity;
    std::shared_ptr<void> sharedState; ///< e.g. the skeleton handed from "skeleton" to "animator"; per entity
};

/// What every record writer is told.
struct RecordWriteOptions {
    bool includeMeshGeometry = true;
};

class RecordTextWriter;
struct RecordFieldInfo;

struct SceneRecord {
    const char* key;
    /// Reads the record and adds the component; null for keys that are written but never read.
    void (*read)(RecordReadContext& context, const Json& record) = nullptr;
    /// Sets out to the entity's record and returns true, or returns false when it has no such component.
    bool (*write)(const ECS::World& world, ECS::Entity entity, const RecordWriteOptions& options, Json& out) = nullptr;
    /// Optional: writes the same record straight as text, byte for byte the dump of what write gives, and
    /// returns true; false when the entity has no such component. Saves use it where present.
    bool (*writeText)(const ECS::World& world, ECS::Entity entity, const RecordWriteOptions& options,
                      RecordTextWriter& out) = nullptr;
    /// Turns saved ids held by the component into the load's new entities; null when it holds none.
    void (*remap)(ECS::World& world, ECS::Entity entity, const SavedIdTable& ids) = nullptr;
    /// Optional: appends the fields of the lists that drive the record, for the reference pages.
    void (*describe)(std::vector<RecordFieldInfo>& out) = nullptr;
};

/// The scene keys the loader reads, in the order it reads them (and adds the components).
const std::vector<std::string_view>& SceneKeyLoadOrder();

/// Every registered record, by key.
class SceneRecordTable {
public:
    /// The table with every record family registered.
    static const SceneRecordTable& Get();

    const SceneRecord* Find(std::string_view key) const;
    const std::vector<SceneRecord>& All() const { return m_Records; }

    /// Adds or replaces the record of its key.
    void Add(const SceneRecord& record);

private:
    std::vector<SceneRecord> m_Records;
    std::unordered_map<std::string_view, std::size_t> m_ByKey;
};

// Record families; each adds its keys. Listed in SceneRecordTable.cpp.
void RegisterCoreRecords(SceneRecordTable& table);
void RegisterRigRecords(SceneRecordTable& table);
void RegisterAnimationRecords(SceneRecordTable& table);
void RegisterPhysicsRecords(SceneRecordTable& table);
void RegisterPhysics2DRecords(SceneRecordTable& table);
void RegisterControllerRecords(SceneRecordTable& table);
void RegisterScriptRecords(SceneRecordTable& table);
void RegisterVisualScriptRecords(SceneRecordTable& table);
void RegisterRenderRecords(SceneRecordTable& table);
void RegisterMeshRecords(SceneRecordTable& table);
void RegisterRender2DRecords(SceneRecordTable& table);
void RegisterParticleRecords(SceneRecordTable& table);
void RegisterTerrainRecords(SceneRecordTable& table);
void RegisterWaterRecords(SceneRecordTable& table);
void RegisterClimateRecords(SceneRecordTable& table);
void RegisterArtStyleRecords(SceneRecordTable& table);
void RegisterCameraBehaviourRecords(SceneRecordTable& table);
void RegisterAIRecords(SceneRecordTable& table);
void RegisterGameplayRecords(SceneRecordTable& table);
void RegisterDestructionRecords(SceneRecordTable& table);
void RegisterAudioRecords(SceneRecordTable& table);
void RegisterPersistenceRecords(SceneRecordTable& table);
void RegisterDialogueRecords(SceneRecordTable& table);
void RegisterStreamingRecords(SceneRecordTable& table);

namespace RecordDetail {

template <typename T, auto Reader>
void ReadRecord(RecordReadContext& context, const Json& record)
{
    if constexpr (std::is_invocable_r_v<T, decltype(Reader), const Json&>) {
        context.world.AddComponent<T>(context.entity, Reader(record));
    } else {
        // In-place records: the systems hear of the component while it still holds its defaults.
        T* component = context.world.AddComponent<T>(context.entity, T{});
        Reader(record, *component);
    }
}

template <typename T, auto Writer>
bool WriteRecord(const ECS::World& world, ECS::Entity entity, const RecordWriteOptions&, Json& out)
{
    const T* component = world.GetComponent<T>(entity);
    if (component == nullptr) {
        return false;
    }
    out = Writer(*component);
    return true;
}

template <typename T, auto TextWriter>
bool WriteRecordText(const ECS::World& world, ECS::Entity entity, const RecordWriteOptions&, RecordTextWriter& out)
{
    const T* component = world.GetComponent<T>(entity);
    if (component == nullptr) {
        return false;
    }
    TextWriter(out, *component);
    return true;
}

} // namespace RecordDetail

/// record with the direct writer TextWriter, `void (RecordTextWriter&, const T&)`, beside its JSON writer.
template <typename T, auto TextWriter>
SceneRecord WithTextWriter(SceneRecord record)
{
    record.writeText = &RecordDetail::WriteRecordText<T, TextWriter>;
    return record;
}

/// The record of component T under key (by default the key the component list gives T): Reader is either
/// `T (const Json&)` (read, then added) or `void (const Json&, T&)` (added with defaults, then read in place);
/// Writer is `Json (const T&)`.
template <typename T, auto Reader, auto Writer>
SceneRecord MakeSceneRecord(const char* key = ECS::RecordKeyOf<T>())
{
    SceneRecord record;
    record.key = key;
    record.read = &RecordDetail::ReadRecord<T, Reader>;
    record.write = &RecordDetail::WriteRecord<T, Writer>;
    return record;
}

} // namespace Orvek::Scene
