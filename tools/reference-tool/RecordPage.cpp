#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "ECS/Components/ComponentList.h"
#include "ECS/ListedKinds.h"
#include "ECS/World.h"
#include "MarkdownTable.h"
#include "ReferenceNotes.h"
#include "ReferencePages.h"
#include "Scene/RecordFieldInfo.h"
#include "Scene/RenderSettings.h"
#include "Scene/SceneBlocks.h"
#include "Scene/SceneRecordTable.h"
#include "Scene/SceneSerializer.h"

namespace Orvek::Reference {

namespace {

using ECS::kKindRows;
using Json = nlohmann::json;
using Scene::RecordFieldInfo;

constexpr std::size_t kNoKind = SIZE_MAX;

/// One record as the page shows it.
struct RecordDoc {
    const Scene::SceneRecord* record = nullptr;
    std::size_t kind = kNoKind; ///< the first kind of the component list that reading an empty record adds
    Json defaults;              ///< what the writer writes for that default component
    std::vector<RecordFieldInfo> fields;
};

/// JSON text with each float at the shortest text that reads back as the same 32-bit float, as records hold them.
std::string ShortJson(const Json& value)
{
    if (value.is_number_float()) {
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof(buffer), static_cast<float>(value.get<double>())).ptr;
        std::string text(buffer, end);
        if (text.find_first_of(".e") == std::string::npos && text.find("inf") == std::string::npos &&
            text.find("nan") == std::string::npos) {
            text += ".0";
        }
        return text;
    }
    if (value.is_array()) {
        std::string text = "[";
        for (const Json& element : value) {
            text += (text.size() > 1 ? ", " : "") + ShortJson(element);
        }
        return text + "]";
    }
    if (value.is_object()) {
        std::string text = "{";
        for (const auto& [key, element] : value.items()) {
            text += (text.size() > 1 ? ", " : "") + Json(key).dump() + ": " + ShortJson(element);
        }
        return text + "}";
    }
    return value.dump();
}

std::string InferredType(const Json& value)
{
    if (value.is_boolean()) {
        return "bool";
    }
    if (value.is_number_integer()) {
        return "integer";
    }
    if (value.is_number_float()) {
        return "float";
    }
    if (value.is_string()) {
        return "string";
    }
    if (value.is_object()) {
        return "object";
    }
    if (value.is_array()) {
        const bool numbers = !value.empty() && std::all_of(value.begin(), value.end(),
                                                           [](const Json& element) { return element.is_number(); });
        if (numbers && value.size() >= 2 && value.size() <= 3) {
            return "Vector" + std::to_string(value.size());
        }
        if (numbers && value.size() == 4) {
            return "4 numbers";
        }
        if (!value.empty() && value.front().is_object()) {
            return "list of records";
        }
        return "list";
    }
    return "value";
}

/// A default short enough for a table cell.
std::string ShownDefault(const std::string& text)
{
    constexpr std::size_t kLongest = 48;
    if (text.size() <= kLongest) {
        return Code(text);
    }
    return Code(text.substr(0, kLongest - 3) + "...");
}

/// The described fields, then every key the default write has that no list describes.
std::vector<RecordFieldInfo> FieldsOf(const Scene::SceneRecord& record, const Json& defaults)
{
    std::vector<RecordFieldInfo> fields;
    if (record.describe != nullptr) {
        record.describe(fields);
    }
    if (defaults.is_object()) {
        for (const auto& [key, value] : defaults.items()) {
            const bool described = std::any_of(fields.begin(), fields.end(),
                                               [&](const RecordFieldInfo& field) { return field.key == key; });
            if (!described) {
                RecordFieldInfo field;
                field.key = key;
                field.type = InferredType(value);
                fields.push_back(std::move(field));
            }
        }
    }
    for (RecordFieldInfo& field : fields) {
        if (!defaults.is_object() || !defaults.contains(field.key)) {
            continue;
        }
        const Json& value = *defaults.find(field.key);
        field.defaultValue = ShortJson(value);
        if (field.elements.empty() && value.is_array() && !value.empty() && value.front().is_object()) {
            for (const auto& [key, element] : value.front().items()) {
                RecordFieldInfo nested;
                nested.key = key;
                nested.type = InferredType(element);
                nested.defaultValue = ShortJson(element);
                field.elements.push_back(std::move(nested));
            }
        }
    }
    return fields;
}

/// Reads record into a fresh entity and writes it back: the kind it added and what the writer wrote (null when
/// it added none).
std::pair<std::size_t, Json> ReadAndWrite(const Scene::SceneRecord& record, const Json& value)
{
    ECS::World world;
    const ECS::Entity entity = world.CreateEntity();
    Scene::RecordReadContext context{world, entity, {}};
    try {
        record.read(context, value);
    } catch (const std::exception&) {
        // A record that refuses the value adds nothing.
    }
    for (std::size_t i = 0; i < ECS::kKindCount; ++i) {
        if (ECS::HoldsListedKind(world, entity, i)) {
            Json out;
            if (record.write == nullptr || !record.write(world, entity, Scene::RecordWriteOptions{}, out)) {
                out = Json();
            }
            return {i, out};
        }
    }
    return {kNoKind, Json()};
}

/// The element fields of a list the lists do not describe, as its writer writes an element read from {}.
void AddElementFields(const Scene::SceneRecord& record, const Json& base, std::vector<RecordFieldInfo>& fields)
{
    for (RecordFieldInfo& field : fields) {
        if (!field.elements.empty() || field.defaultValue != "[]") {
            continue;
        }
        Json probe = base;
        probe[field.key] = Json::array({Json::object()});
        const Json written = ReadAndWrite(record, probe).second;
        if (!written.is_object() || !written.contains(field.key) || !(*written.find(field.key)).is_array() ||
            (*written.find(field.key)).empty() || !(*written.find(field.key)).front().is_object()) {
            continue;
        }
        field.type = "list of records";
        for (const auto& [key, value] : (*written.find(field.key)).front().items()) {
            RecordFieldInfo element;
            element.key = key;
            element.type = InferredType(value);
            element.defaultValue = ShortJson(value);
            field.elements.push_back(std::move(element));
        }
    }
}

RecordDoc Document(const Scene::SceneRecord& record, Faults& faults)
{
    RecordDoc doc;
    doc.record = &record;
    Json base = Json::object();
    if (record.read != nullptr) {
        // A record that adds nothing from an empty object is read from its probe.
        for (const ProbeNote& probe : ProbeNotes()) {
            if (std::string_view(probe.record) == record.key) {
                base = Json::parse(probe.json);
            }
        }
        std::tie(doc.kind, doc.defaults) = ReadAndWrite(record, base);
        if (doc.kind == kNoKind && !base.empty()) {
            faults.push_back(std::string("probe note ") + record.key + ": the record adds no component from it");
        }
    }
    doc.fields = FieldsOf(record, doc.defaults);
    // What the probe gave is no default: without those keys the record adds nothing.
    for (RecordFieldInfo& field : doc.fields) {
        if (base.contains(field.key)) {
            field.defaultValue = "(required)";
        }
    }
    if (std::getenv("ORVEK_REFERENCE_UNDESCRIBED") != nullptr && record.describe == nullptr) {
        std::fprintf(stderr, "undescribed: %s\n", record.key);
    }
    if (doc.kind != kNoKind) {
        AddElementFields(record, base, doc.fields);
    }
    return doc;
}

/// The values a code note names, as (value, name) pairs; a fault for text that is no "N name" list.
std::vector<std::pair<int64_t, std::string>> NamedCodes(const CodeNote& note, Faults& faults)
{
    std::vector<std::pair<int64_t, std::string>> codes;
    std::string_view rest = note.names;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(", ");
        const std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
        const std::size_t space = item.find(' ');
        try {
            std::size_t used = 0;
            const int64_t value = std::stoll(std::string(item.substr(0, space)), &used);
            if (used != space || space == std::string_view::npos) {
                throw std::invalid_argument("no name");
            }
            codes.emplace_back(value, std::string(item.substr(space + 1)));
        } catch (const std::exception&) {
            faults.push_back(std::string("code note ") + note.record + "." + note.key + ": \"" + std::string(item) +
                             "\" is no \"number name\" item");
        }
    }
    return codes;
}

/// The field of a key path ("entries.easing" inside a list of records), or null.
RecordFieldInfo* FindField(std::vector<RecordFieldInfo>& fields, std::string_view path)
{
    const std::size_t dot = path.find('.');
    const std::string_view head = path.substr(0, dot);
    for (RecordFieldInfo& field : fields) {
        if (field.key == head) {
            return dot == std::string_view::npos ? &field : FindField(field.elements, path.substr(dot + 1));
        }
    }
    return nullptr;
}

/// What a field's last column says: how a value is taken, and the names of its codes.
using CodeTexts = std::map<const RecordFieldInfo*, std::string>;

/// The "N name" text of a field's codes, each checked against its range; faults name what the codes came from.
std::string CodeText(const std::string& source, const RecordFieldInfo& field,
                     const std::vector<std::pair<int64_t, std::string>>& codes, Faults& faults)
{
    std::string text;
    for (const auto& [value, name] : codes) {
        if (field.ranged && (value < field.low || value > field.high)) {
            faults.push_back(source + ": names code " + std::to_string(value) + ", which is outside " +
                             std::to_string(field.low) + " to " + std::to_string(field.high));
        }
        text += (text.empty() ? "" : ", ") + std::to_string(value) + " " + name;
    }
    if (field.ranged && static_cast<int64_t>(codes.size()) != field.high - field.low + 1) {
        faults.push_back(source + ": names " + std::to_string(codes.size()) + " codes of " +
                         std::to_string(field.high - field.low + 1));
    }
    return text;
}

/// The names of the codes whose enumerations name their values, for fields and their elements.
void NameEnumCodes(const std::string& record, const std::vector<RecordFieldInfo>& fields, const std::string& prefix,
                   CodeTexts& texts, Faults& faults)
{
    for (const RecordFieldInfo& field : fields) {
        if (!field.codeNames.empty()) {
            texts[&field] =
                CodeText("the enumeration of " + record + "." + prefix + field.key, field, field.codeNames, faults);
        }
        NameEnumCodes(record, field.elements, prefix + field.key + ".", texts, faults);
    }
}

/// Ties the code notes of one record (or block) to its fields: every named code exists and every ranged code is
/// named, by its enumeration or else by a note (not both). Returns the text of each named field.
CodeTexts TieCodes(const std::string& record, std::vector<RecordFieldInfo>& fields, Faults& faults,
                   std::set<const CodeNote*>& used)
{
    CodeTexts texts;
    NameEnumCodes(record, fields, "", texts, faults);
    for (const CodeNote& note : CodeNotes()) {
        if (record != note.record) {
            continue;
        }
        used.insert(&note);
        const std::string source = "code note " + record + "." + note.key;
        RecordFieldInfo* field = FindField(fields, note.key);
        if (field == nullptr) {
            faults.push_back(source + ": the record has no such key");
            continue;
        }
        if (!field->codeNames.empty()) {
            faults.push_back(source + ": the code's enumeration names its values already");
            continue;
        }
        if (note.names == nullptr) {
            if (!field->ranged) {
                faults.push_back(source + ": marks a ranged number, and it has no range");
            }
            texts[field] = "";
            continue;
        }
        if (note.names[0] < '0' || note.names[0] > '9') {
            texts[field] = note.names;
            continue;
        }
        texts[field] = CodeText(source, *field, NamedCodes(note, faults), faults);
    }
    return texts;
}

void CheckRangedNamed(const std::string& record, const std::vector<RecordFieldInfo>& fields, const CodeTexts& texts,
                      const std::string& prefix, Faults& faults)
{
    for (const RecordFieldInfo& field : fields) {
        if (field.ranged && texts.count(&field) == 0) {
            faults.push_back("record " + record + ": the code " + prefix + field.key + " (" +
                             std::to_string(field.low) + " to " + std::to_string(field.high) +
                             ") has no code note in ReferenceNotes.cpp");
        }
        CheckRangedNamed(record, field.elements, texts, prefix + field.key + ".", faults);
    }
}

void AddFieldRows(MarkdownTable& table, const std::vector<RecordFieldInfo>& fields, const CodeTexts& texts,
                  const std::string& prefix)
{
    for (const RecordFieldInfo& field : fields) {
        std::string taken = field.limits;
        if (const auto found = texts.find(&field); found != texts.end() && !found->second.empty()) {
            taken += (taken.empty() ? "" : ": ") + found->second;
        }
        table.Row({Code(prefix + field.key), field.type,
                   field.defaultValue.empty() ? "not written" : ShownDefault(field.defaultValue), taken});
        AddFieldRows(table, field.elements, texts, prefix + field.key + "[].");
    }
}

std::string FieldTable(const std::string& record, std::vector<RecordFieldInfo>& fields, Faults& faults,
                       std::set<const CodeNote*>& used)
{
    const CodeTexts texts = TieCodes(record, fields, faults, used);
    CheckRangedNamed(record, fields, texts, "", faults);
    MarkdownTable table({"key", "type", "default", "taken as"});
    AddFieldRows(table, fields, texts, "");
    return table.Text();
}

/// A scene-wide block: its written defaults, with the codes its notes name.
std::string BlockSection(const std::string& key, const Json& defaults, const char* about, Faults& faults,
                         std::set<const CodeNote*>& used)
{
    std::vector<RecordFieldInfo> fields;
    for (const auto& [name, value] : defaults.items()) {
        RecordFieldInfo field;
        field.key = name;
        field.type = InferredType(value);
        field.defaultValue = ShortJson(value);
        fields.push_back(std::move(field));
    }
    // The sky's type is the one ranged code of the blocks.
    if (key == "skybox") {
        if (RecordFieldInfo* type = FindField(fields, "type")) {
            type->ranged = true;
            type->high = Scene::kSkyboxTypeCount - 1;
            type->limits = "0 to " + std::to_string(type->high) + ", else ignored";
        }
    }
    return "### " + Code(key) + "\n\n" + about + "\n\n" + FieldTable(key, fields, faults, used);
}

std::string SceneFileSection(Faults& faults, std::set<const CodeNote*>& used)
{
    std::string text = "## The scene file\n\n";
    ECS::World world;
    Scene::SceneSerializer serializer(&world);
    Scene::SceneSaveOptions options;
    options.prettyPrint = false;
    const Json document = Json::parse(serializer.SaveToString(options));
    MarkdownTable table({"key", "type", "as an empty scene writes it"});
    for (const auto& [key, value] : document.items()) {
        table.Row(
            {Code(key), InferredType(value), value.is_object() ? "an object, below" : ShownDefault(ShortJson(value))});
    }
    text += "The top-level keys of a scene file (a save's scene is the same document):\n\n" + table.Text();
    text += "Each element of \"entities\" is an object: \"id\" (a number that only links the entities of the same "
            "file, as \"parent\" does), and one key per component, each a record below.\n\n";
    text += BlockSection("skybox", Scene::SerializeSkybox(Scene::SkyboxSettings{}),
                         "The scene's sky, which is also its background: what a camera's \"backgroundColor\" "
                         "would be elsewhere.",
                         faults, used);
    text +=
        BlockSection("renderSettings", Scene::RenderSettings{}.ToJson(), "The scene's render settings.", faults, used);
    text += BlockSection("accessibility", Scene::SerializeContentWarnings(Scene::ContentWarnings{}),
                         "The scene's content warnings (\"flags\": bits 1 flashing lights, 2 rapid motion, 4 "
                         "violence, 8 heights, 16 loud sounds, 32 spiders, 64 gore, 128 drowning).",
                         faults, used);
    return text;
}

} // namespace

std::string RecordsPage(Faults& faults)
{
    std::vector<RecordDoc> docs;
    for (const Scene::SceneRecord& record : Scene::SceneRecordTable::Get().All()) {
        docs.push_back(Document(record, faults));
    }
    // In the order of the component list; records of no stored kind last, in registration order.
    std::stable_sort(docs.begin(), docs.end(), [](const RecordDoc& a, const RecordDoc& b) { return a.kind < b.kind; });

    std::map<std::string, const char*> readers;
    for (const ReaderNote& note : ReaderNotes()) {
        readers[note.component] = note.readBy;
    }
    std::set<std::string> kindsWithRecords;
    std::set<const CodeNote*> used;

    std::string text = "# Records\n\n"
                       "<!-- Written by orvek-reference from the engine's tables: do not edit. -->\n\n"
                       "Every key a scene file, a save or a level stores, with its fields: the key, the type, the "
                       "default (a key left out keeps it) and how a value is taken. A key the loader does not know "
                       "is ignored, and so is a code out of its range; a vector with too few numbers reads as "
                       "zeros (or is ignored where its row says so). Only a value of the wrong JSON type (a "
                       "string where a number belongs) fails the load. Colours are linear, not sRGB.\n\n";
    text += SceneFileSection(faults, used);

    text += "## Entity records\n\nIn the order of the component list: ";
    bool first = true;
    for (const RecordDoc& doc : docs) {
        if (doc.kind == kNoKind) {
            continue;
        }
        text += (first ? "" : ", ") + std::string("[") + doc.record->key + "](#" + Anchor(doc.record->key) + ")";
        first = false;
    }
    text += ".\n\n";
    bool passedOver = false;
    for (RecordDoc& doc : docs) {
        const std::string key = doc.record->key;
        if (doc.kind == kNoKind && !passedOver) {
            text += "## Keys the loader passes over\n\nThe writer knows these keys, but no World stores their "
                    "components: a scene that has them loads without them.\n\n";
            passedOver = true;
        }
        text += "### " + key + "\n\n";
        if (doc.kind != kNoKind) {
            const std::string kind = kKindRows[doc.kind].name;
            kindsWithRecords.insert(kind);
            const auto reader = readers.find(kind);
            if (reader == readers.end()) {
                faults.push_back("record " + key + ": " + kind + " has no reader note in ReferenceNotes.cpp");
            }
            text += "`" + kind + "`. Read by: " + (reader != readers.end() ? reader->second : "?") + ".\n\n";
        }
        if (!doc.defaults.is_null() && !doc.defaults.is_object()) {
            text += "The record is a value, not an object: " + InferredType(doc.defaults) + ", by default " +
                    Code(ShortJson(doc.defaults)) + ".\n\n";
            continue;
        }
        text += FieldTable(key, doc.fields, faults, used);
    }
    for (const ReaderNote& note : ReaderNotes()) {
        if (kindsWithRecords.count(note.component) == 0) {
            faults.push_back(std::string("reader note ") + note.component + ": no record stores that component");
        }
    }
    for (const CodeNote& note : CodeNotes()) {
        if (used.count(&note) == 0) {
            faults.push_back(std::string("code note ") + note.record + "." + note.key + ": there is no such record");
        }
    }
    return text;
}

} // namespace Orvek::Reference
