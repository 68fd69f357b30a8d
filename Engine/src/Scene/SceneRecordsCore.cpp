/*
 * Turns the basic per-entity components into JSON scene records and back, and writes the same
 * records straight to text. A reader begins with a default-constructed component and lays the
 * record's members over it; a writer builds a Json value, and its text twin emits the same members
 * through RecordTextWriter. RegisterCoreRecords ties reader, writer and text twin into one table
 * entry per component, so a change to a record's members has to reach all three. The parent link
 * differs: its record is a bare saved id, which a remap step later exchanges for an entity of the
 * current load.
 */
#include "Scene/SceneRecordsCore.h"

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/HierarchyComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "Scene/RecordFields.h"
#include "Scene/RecordTextWriter.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using namespace ECS;

TransformComponent DeserializeTransformComponent(const Json& record)
{
    TransformComponent transform;
    ReadField(record, "position", transform.position);
    ReadField(record, "rotation", transform.rotation);
    ReadField(record, "scale", transform.scale);
    ReadField(record, "visible", transform.visible);
    return transform;
}

NameComponent DeserializeNameComponent(const Json& record)
{
    NameComponent name;
    ReadField(record, "name", name.name);
    return name;
}

NotesComponent DeserializeNotesComponent(const Json& record)
{
    // A record that is not an object, or has no "notes" member, gives default notes. The length
    // limit is applied here on reading; the writers store the text as it stands.
    NotesComponent notes;
    if (record.is_object()) {
        if (const auto found = record.find("notes"); found != record.end()) {
            notes.notes = JsonToBoundedString(*found, kMaxNotesBytes);
        }
    }
    return notes;
}

TagComponent DeserializeTagComponent(const Json& record)
{
    TagComponent tags;
    ReadField(record, "tags", tags.tags);
    return tags;
}

LayerComponent DeserializeLayerComponent(const Json& record)
{
    LayerComponent layer;
    ReadField(record, "layer", layer.layer);
    ReadField(record, "layerName", layer.layerName);
    return layer;
}

Json SerializeTransformComponent(const TransformComponent& transform)
{
    Json out = Json::object();
    out["position"] = FieldToJson(transform.position);
    out["rotation"] = FieldToJson(transform.rotation);
    out["scale"] = FieldToJson(transform.scale);
    // Only the hidden state is stored, so a record without "visible" depends on the component's
    // own default when it is read back.
    if (!transform.visible) {
        out["visible"] = false;
    }
    return out;
}

// The inner braces form one key and value pair, which the JSON library turns into an object with
// the single member "name".
Json SerializeNameComponent(const NameComponent& name) { return Json{{"name", name.name}}; }

Json SerializeNotesComponent(const NotesComponent& notes) { return Json{{"notes", notes.notes}}; }

Json SerializeTagComponent(const TagComponent& tags)
{
    Json out = Json::object();
    // Set before the loop so that an entity without tags still stores an empty array; the loop
    // alone would then add no member at all.
    out["tags"] = Json::array();
    for (const std::string& tag : tags.tags) {
        out["tags"].push_back(tag);
    }
    return out;
}

Json SerializeLayerComponent(const LayerComponent& layer)
{
    return Json{{"layer", layer.layer}, {"layerName", layer.layerName}};
}

namespace {

// The direct twins of the writers above; members in key order.
void WriteTransformText(RecordTextWriter& out, const TransformComponent& transform)
{
    // The order of calls is the order of the text: position, rotation, scale, visible. A new
    // member goes in at its sorted place, and into SerializeTransformComponent as well.
    out.BeginObject();
    out.Key("position");
    out.Vec3(transform.position);
    out.Key("rotation");
    out.Quat(transform.rotation);
    out.Key("scale");
    out.Vec3(transform.scale);
    if (!transform.visible) {
        out.Key("visible");
        out.Bool(false);
    }
    out.EndObject();
}

void WriteNameText(RecordTextWriter& out, const NameComponent& name)
{
    out.BeginObject();
    out.Key("name");
    out.String(name.name);
    out.EndObject();
}

void WriteNotesText(RecordTextWriter& out, const NotesComponent& notes)
{
    out.BeginObject();
    out.Key("notes");
    out.String(notes.notes);
    out.EndObject();
}

void WriteTagText(RecordTextWriter& out, const TagComponent& tags)
{
    out.BeginObject();
    out.Key("tags");
    out.BeginArray();
    for (const std::string& tag : tags.tags) {
        out.String(tag);
    }
    out.EndArray();
    out.EndObject();
}

void WriteLayerText(RecordTextWriter& out, const LayerComponent& layer)
{
    out.BeginObject();
    out.Key("layer");
    out.Unsigned(layer.layer);
    out.Key("layerName");
    out.String(layer.layerName);
    out.EndObject();
}

void WriteParentText(RecordTextWriter& out, const ParentComponent& parent)
{
    out.Unsigned(static_cast<uint64_t>(parent.parent));
}

// "parent" is the saved id itself, not an object.
void ReadParentInPlace(const Json& value, ParentComponent& parent) { parent.parent = JsonToEntityId(value); }

Json WriteParent(const ParentComponent& parent) { return Json(static_cast<uint64_t>(parent.parent)); }

// Until this runs, the component holds the id read from the file, not an entity of this world. It
// overwrites that id in place, so a second run would look up an id that is already mapped.
void RemapParent(World& world, Entity entity, const SavedIdTable& ids)
{
    if (ParentComponent* parent = world.GetComponent<ParentComponent>(entity)) {
        // The null id means no parent and is kept without a lookup, so a root stays a root.
        parent->parent = parent->parent == kNullEntity ? kNullEntity : ids.Lookup(parent->parent);
    }
}

} // namespace

void RegisterCoreRecords(SceneRecordTable& table)
{
    table.Add(WithTextWriter<NameComponent, &WriteNameText>(
        MakeSceneRecord<NameComponent, &DeserializeNameComponent, &SerializeNameComponent>()));
    table.Add(WithTextWriter<TransformComponent, &WriteTransformText>(
        MakeSceneRecord<TransformComponent, &DeserializeTransformComponent, &SerializeTransformComponent>()));
    table.Add(WithTextWriter<NotesComponent, &WriteNotesText>(
        MakeSceneRecord<NotesComponent, &DeserializeNotesComponent, &SerializeNotesComponent>()));
    table.Add(WithTextWriter<TagComponent, &WriteTagText>(
        MakeSceneRecord<TagComponent, &DeserializeTagComponent, &SerializeTagComponent>()));
    table.Add(WithTextWriter<LayerComponent, &WriteLayerText>(
        MakeSceneRecord<LayerComponent, &DeserializeLayerComponent, &SerializeLayerComponent>()));

    // Held in a local so that remap can be set before the entry goes to the table. Unlike the
    // readers above, ReadParentInPlace fills an existing component instead of returning one.
    SceneRecord parent = WithTextWriter<ParentComponent, &WriteParentText>(
        MakeSceneRecord<ParentComponent, &ReadParentInPlace, &WriteParent>());
    parent.remap = &RemapParent;
    table.Add(parent);
}

} // namespace Orvek::Scene
