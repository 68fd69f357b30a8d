/*
 * Turns scene JSON into entities of a World and writes a World back as JSON. File and string loads
 * both check the version, read the scene-wide blocks, then read the entities, with the record
 * table supplying the reader for each key. Entities are created in a first pass, references
 * between them are remapped in a second, and only then are parent cycles cut and children lists
 * built; each stage relies on the one before. The sky, render settings and content warnings set by
 * a load stay in the serializer, and SaveToString writes those held values. Standard exceptions
 * raised while parsing, reading or writing become an error string or an empty result.
 */
#include "Scene/SceneSerializer.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "Assets/ContentPath.h"
#include "ECS/Components/HierarchyComponents.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Platform/RegularFile.h"
#include "Platform/Utf8Path.h"
#include "Scene/JsonValues.h"
#include "Scene/SceneRecordTable.h"
#include "Scene/SceneTextWriter.h"

namespace Orvek::Scene {

using ECS::Entity;
using ECS::World;

namespace {

// Written by each scene save and compared on load. Version 0 or an absent version marks a legacy
// document; a higher version is logged as an error, but loading goes on.
constexpr uint32_t kFormatVersion = 1;

/// "formatVersion" as an unsigned number, 0 when absent; a document that is not an object raises type error 306.
uint32_t ReadFormatVersion(const Json& document)
{
    // Called only for the exception it throws. find() on a non-object returns end(), so without
    // this a top-level array or number would pass for a legacy document of version 0.
    if (!document.is_object()) {
        (void)document.value("formatVersion", 0u);
    }
    const auto found = document.find("formatVersion");
    return found == document.end() ? 0u : JsonToUInt32(*found);
}

// Both loads test this before they call at("entities"), which would otherwise throw on a missing
// key and give a less clear error.
bool HasEntitiesArray(const Json& document)
{
    if (!document.is_object()) {
        return false;
    }
    const auto found = document.find("entities");
    return found != document.end() && found->is_array();
}

/// A record to read for one key of an entity object, and where that key stands in the load order.
struct LoadStep {
    std::size_t order = 0;
    const SceneRecord* record = nullptr;
    const Json* value = nullptr;
};

/// Every key that has a reader, with its place in SceneKeyLoadOrder: an entity object is then matched by its
/// own few keys rather than by a search for each of the table's keys.
const std::unordered_map<std::string_view, LoadStep>& ReadableKeys()
{
    // Built once, on first use. The map's keys are views into the strings behind
    // SceneKeyLoadOrder, so those must live as long as the map. The value pointer stays null here;
    // ReadEntities fills it in its own copy of the step.
    static const std::unordered_map<std::string_view, LoadStep> sKeys = [] {
        std::unordered_map<std::string_view, LoadStep> keys;
        const SceneRecordTable& table = SceneRecordTable::Get();
        const std::vector<std::string_view>& order = SceneKeyLoadOrder();
        for (std::size_t i = 0; i < order.size(); ++i) {
            const SceneRecord* record = table.Find(order[i]);
            // A key without a record or without a reader is left out, so ReadEntities passes over
            // it just as it does over an unknown key. The gaps this leaves in the order numbers do
            // no harm, since they are only compared.
            if (record != nullptr && record->read != nullptr) {
                keys.emplace(order[i], LoadStep{i, record, nullptr});
            }
        }
        return keys;
    }();
    return sKeys;
}

/// Grows text ahead of the entities still to come, by the average size of those written so far: doubling
/// would touch (fault in) and copy about twice the final size, and a saved scene runs to megabytes. Each
/// growth is at most fourfold, so that one large entity among small ones never reserves far too much.
void ReserveForTheRest(std::string& text, std::size_t written, std::size_t done, std::size_t total)
{
    // One more entity of average size still fits, so nothing is reserved. The division needs done
    // to be at least 1, which the caller ensures by passing i + 1.
    if (text.size() + written / done + 1 <= text.capacity()) {
        return;
    }
    // With 10,100 characters of text, 10,000 of them from 10 of 1,000 entities, the estimate is
    // 10,100 + 1,001 * 991 = 1,002,091. The cap of 4 * 10,100 + 4,096 = 44,496 wins, and later
    // calls grow the text again with a better average.
    const std::size_t wanted = text.size() + (written / done + 1) * (total - done + 1);
    text.reserve(std::min(wanted, 4 * text.size() + 4096));
}

} // namespace

void MigrateLegacyScene(Json& document) { document["formatVersion"] = kFormatVersion; }

SceneSerializer::SceneSerializer(World* world) : m_World(world) {}

SceneLoadResult SceneSerializer::Load(const std::string& path, bool clear)
{
    if (m_World == nullptr) {
        SceneLoadResult result;
        result.path = path;
        result.error = "No world set";
        return result;
    }
    if (clear) {
        m_World->Clear();
    }
    return LoadAdditive(path);
}

SceneLoadResult SceneSerializer::LoadAdditive(const std::string& path)
{
    SceneLoadResult result;
    result.path = path;
    if (m_World == nullptr) {
        result.error = "No world set";
        return result;
    }

    const std::filesystem::path fsPath = Assets::ContentPathToFsPath(path);
    // Normalising folds inner steps, so "levels/tmp/../a.json" becomes "levels/a.json" and passes,
    // while a leading ".." in a relative path has nothing to fold into and remains for the test
    // below to find.
    const std::string normal = Platform::PathToUtf8(fsPath.lexically_normal());
    if (normal.size() >= 2 && normal.find("..") != std::string::npos) {
        result.error = "Path traversal rejected: " + path;
        ORVEK_LOG_ERROR(ASSET, "LoadAdditive: %s", result.error.c_str());
        return result;
    }

    std::string text;
    if (ReadRegularFile(fsPath, text) != FileReadStatus::Ok) {
        result.error = "Failed to open file: " + path;
        return result;
    }

    try {
        Json document;
        std::istringstream stream(text);
        stream >> document; // the first complete value; text after it is ignored
        ReadDocument(document, result);
    } catch (const std::exception& error) {
        result.error = std::string("JSON parsing error: ") + error.what();
    }
    return result;
}

SceneLoadResult SceneSerializer::LoadFromString(const std::string& text, bool clear)
{
    SceneLoadResult result;
    if (m_World == nullptr) {
        result.error = "No world set";
        return result;
    }
    if (text.empty()) {
        result.error = "Empty JSON string";
        return result;
    }

    Json document;
    try {
        // Unlike the stream read in LoadAdditive, parse() demands that the whole text be one
        // value, so trailing text is an error here. The separate try block lets a parse failure
        // return before the World is touched.
        document = Json::parse(text);
    } catch (const std::exception& error) {
        result.error = std::string("JSON parse error: ") + error.what();
        return result;
    }
    if (!HasEntitiesArray(document)) {
        result.error = "Invalid scene format: missing entities array";
        return result;
    }

    try {
        const uint32_t formatVersion = ReadFormatVersion(document);
        if (formatVersion == 0) {
            ORVEK_LOG_WARN(ASSET, "Loading legacy scene (no formatVersion)");
            MigrateLegacyScene(document);
        } else if (formatVersion > kFormatVersion) {
            ORVEK_LOG_ERROR(ASSET, "Scene formatVersion %u > engine %u", formatVersion, kFormatVersion);
        }
        // Comes after the format version is read, so an exception there also leaves the World as
        // it was. Errors from the scene blocks or from a record reader come later, when the old
        // entities are already gone.
        if (clear) {
            m_World->Clear();
        }
        ReadSceneBlocks(document);
        if (const auto version = document.find("version"); version != document.end()) {
            (void)JsonToString(*version); // read for its type only; the string load does not compare it
        }
        ReadEntities(document.at("entities"), result);
        result.success = true;
        ORVEK_LOG_DEBUG(ASSET, "Loaded scene from string (%zu entities)", result.createdEntities.size());
    } catch (const std::exception& error) {
        result.error = std::string("JSON parsing error: ") + error.what();
    }
    return result;
}

// Exceptions from the readers pass through to LoadAdditive, which stores their text. success is
// set only after the last entity is read, so a load that stops halfway reports failure while
// createdEntities still names what was made.
void SceneSerializer::ReadDocument(Json& document, SceneLoadResult& result)
{
    const uint32_t formatVersion = ReadFormatVersion(document);
    if (formatVersion == 0) {
        ORVEK_LOG_WARN(ASSET, "Loading legacy scene file (no format version): %s", result.path.c_str());
        MigrateLegacyScene(document);
    } else if (formatVersion > kFormatVersion) {
        ORVEK_LOG_ERROR(ASSET, "Scene file version %u is newer than engine version %u: %s", formatVersion,
                        kFormatVersion, result.path.c_str());
    }

    ReadSceneBlocks(document);

    // An absent "version" counts as "1.0" and gives no warning. Any other string only warns;
    // formatVersion is what decides on migration.
    std::string version = "1.0";
    if (const auto found = document.find("version"); found != document.end()) {
        version = JsonToString(*found);
    }
    if (version != "1.0") {
        ORVEK_LOG_WARN(ASSET, "Scene file version %s may not be fully compatible", version.c_str());
    }

    if (!HasEntitiesArray(document)) {
        result.error = "Invalid scene format: missing entities array";
        return;
    }
    ReadEntities(document.at("entities"), result);
    result.success = true;
    ORVEK_LOG_INFO(ASSET, "Loaded scene from %s (%zu entities)", result.path.c_str(), result.createdEntities.size());
}

// A block missing from the document is reset to its defaults, so values from an earlier load do
// not linger. This holds for additive loads too: the last document read decides all three blocks.
void SceneSerializer::ReadSceneBlocks(const Json& document)
{
    const auto sky = document.find("skybox");
    m_Skybox = sky != document.end() ? DeserializeSkybox(*sky) : SkyboxSettings{};

    const auto settings = document.find("renderSettings");
    m_RenderSettings = settings != document.end() ? RenderSettings::FromJson(*settings) : RenderSettings{};

    const auto warnings = document.find("accessibility");
    m_ContentWarnings = warnings != document.end() ? DeserializeContentWarnings(*warnings) : ContentWarnings{};
}

void SceneSerializer::ReadEntities(const Json& entities, SceneLoadResult& result)
{
    const SceneRecordTable& table = SceneRecordTable::Get();
    const std::unordered_map<std::string_view, LoadStep>& readable = ReadableKeys();
    std::vector<const SceneRecord*> remappers;
    // Collected once so that the second pass visits only records with a remap. The pointers refer
    // to elements of the table's own list, which must not change during the load.
    for (const SceneRecord& record : table.All()) {
        if (record.remap != nullptr) {
            remappers.push_back(&record);
        }
    }
    SavedIdTable ids;
    std::vector<LoadStep> steps;
    for (const Json& element : entities) {
        const Entity entity = m_World->CreateEntity();
        // Listed before any of its data is read, so that an entity whose reader throws is still
        // reported to the caller.
        result.createdEntities.push_back(entity);
        // An element that is not an object, such as null, still yields an entity without records,
        // which keeps createdEntities in step with the array.
        if (!element.is_object()) {
            continue;
        }
        if (const auto id = element.find("id"); id != element.end()) {
            // When two elements carry the same saved id, the later one takes the entry, and
            // references to that id then lead to it.
            ids.entities[JsonToEntityId(*id)] = entity;
        }
        RecordReadContext context{*m_World, entity, nullptr};
        steps.clear();
        for (auto item = element.begin(); item != element.end(); ++item) {
            if (const auto found = readable.find(item.key()); found != readable.end()) {
                steps.push_back(LoadStep{found->second.order, found->second.record, &item.value()});
            }
        }
        // The JSON object yields its keys in its own order, not the one the readers need. If key
        // "a" has order 5 and "b" has order 2, "b" is read first. Distinct keys have distinct
        // order numbers, so the unstable sort cannot vary the result.
        std::sort(steps.begin(), steps.end(), [](const LoadStep& a, const LoadStep& b) { return a.order < b.order; });
        for (const LoadStep& step : steps) {
            step.record->read(context, *step.value);
        }
    }

    // Starts only once the id table is complete, so an entity may refer to one that stands later
    // in the array. Each remap is called for every created entity, whether or not its object held
    // that record, so it must cope with a missing component.
    for (const Entity entity : result.createdEntities) {
        for (const SceneRecord* record : remappers) {
            record->remap(*m_World, entity, ids);
        }
    }
    // Needs the remapped parent handles, and must run before the children lists are built;
    // otherwise a dropped parent link would still appear in its parent's list.
    BreakParentCycles(result.createdEntities);
    BuildChildrenLists(result.createdEntities);
}

void SceneSerializer::BreakParentCycles(const std::vector<Entity>& created)
{
    // Code that walks parent chains (world matrices, scripts) expects every chain to end, so a link that
    // closes a loop is dropped. Each entity is walked once: 1 while on the current walk, 2 when settled.
    std::unordered_map<Entity, uint8_t> state;
    std::vector<Entity> walk;
    for (const Entity start : created) {
        walk.clear();
        Entity current = start;
        while (current != ECS::kNullEntity) {
            // A first visit inserts 0, meaning not yet seen. Reaching a 2 ends the walk, because
            // the chain from there on is already known to end.
            uint8_t& mark = state[current];
            if (mark == 2) {
                break;
            }
            // For A -> B -> C -> A started at A, the walk holds A, B, C when A turns up again, so
            // C loses its parent and A -> B -> C remains. An entity that is its own parent loses
            // that link the same way. The component of last must exist, since the walk moved on
            // through it.
            if (mark == 1) {
                const Entity last = walk.back();
                m_World->GetComponent<ECS::ParentComponent>(last)->parent = ECS::kNullEntity;
                ORVEK_LOG_WARN(ASSET, "SceneSerializer: parent link of entity %llu closes a cycle; dropped",
                               static_cast<unsigned long long>(last));
                break;
            }
            mark = 1;
            walk.push_back(current);
            const ECS::ParentComponent* parent = m_World->GetComponent<ECS::ParentComponent>(current);
            current = parent != nullptr ? parent->parent : ECS::kNullEntity;
        }
        // Runs after a cut as well. A mark of 1 left behind would make a later walk that reaches
        // it take an ordinary chain for a cycle.
        for (const Entity entity : walk) {
            state[entity] = 2;
        }
    }
}

void SceneSerializer::BuildChildrenLists(const std::vector<Entity>& created)
{
    for (const Entity child : created) {
        Entity parent = ECS::kNullEntity;
        {
            // Only the parent handle is copied out under the lock; the component pointer is not
            // used after the lock is released.
            std::lock_guard lock(m_World->GetMutex());
            const ECS::ParentComponent* link = m_World->GetComponent<ECS::ParentComponent>(child);
            if (link != nullptr) {
                parent = link->parent;
            }
        }
        // A parent that no longer exists gets no list, and the child's own link is left as it is.
        if (parent == ECS::kNullEntity || !m_World->IsValid(parent)) {
            continue;
        }
        ECS::ChildrenComponent* children = m_World->GetComponent<ECS::ChildrenComponent>(parent);
        if (children == nullptr) {
            children = m_World->AddComponent<ECS::ChildrenComponent>(parent, ECS::ChildrenComponent{});
        }
        // Appending in creation order keeps siblings in the order of the file. Existing entries
        // are kept, so an additive load extends the list of a parent that already has one.
        children->children.push_back(child);
    }
}

std::string SceneSerializer::SaveToString(const SceneSaveOptions& options) const
{
    if (m_World == nullptr) {
        return {};
    }
    try {
        // Every top-level member but the entities, which are written one by one where their key sorts.
        Json head = Json::object();
        head["formatVersion"] = kFormatVersion;
        head["version"] = "1.0";
        std::vector<Entity> entities = m_World->GetAllEntities();
        head["entityCount"] = static_cast<uint32_t>(entities.size());
        if (options.sortEntitiesById) {
            std::sort(entities.begin(), entities.end());
        }
        // Blocks left out here come back as defaults through ReadSceneBlocks. Render settings have
        // no such test and are always written.
        if (m_ContentWarnings.flags != 0 || !m_ContentWarnings.customWarnings.empty()) {
            head["accessibility"] = SerializeContentWarnings(m_ContentWarnings);
        }
        if (m_Skybox.type != 0) {
            head["skybox"] = SerializeSkybox(m_Skybox);
        }
        head["renderSettings"] = m_RenderSettings.ToJson();

        RecordWriteOptions recordOptions;
        recordOptions.includeMeshGeometry = options.includeMeshGeometry;
        std::string text;
        SceneTextWriter writer(text, options.prettyPrint ? options.indent : -1);
        const auto writeEntities = [&] {
            writer.Key("entities");
            writer.Open('[');
            const std::size_t start = text.size();
            bool first = true;
            for (std::size_t i = 0; i < entities.size(); ++i) {
                // A skipped entity leaves first unchanged, so no stray comma appears even when the
                // leading entries are invalid.
                if (m_World->IsValid(entities[i])) {
                    // The root object is depth 0, its members depth 1 and the array's elements
                    // depth 2, so with an indent of 2 each entity starts after four spaces.
                    writer.BeforeMember(2, first);
                    writer.Entity(*m_World, entities[i], recordOptions, 2);
                    first = false;
                }
                ReserveForTheRest(text, text.size() - start, i + 1, entities.size());
            }
            writer.Close(']', 1, first);
        };

        constexpr std::string_view kEntitiesKey = "entities";
        writer.Open('{');
        bool wroteEntities = false;
        bool first = true;
        for (auto item = head.begin(); item != head.end(); ++item) {
            // Puts "entities" where a sorted dump would. It follows "accessibility", when that is
            // present, and precedes "entityCount", because 'i' sorts before 'y' at the first
            // differing letter.
            if (!wroteEntities && kEntitiesKey < item.key()) {
                writer.BeforeMember(1, first);
                writeEntities();
                wroteEntities = true;
                first = false;
            }
            writer.BeforeMember(1, first);
            writer.Key(item.key());
            writer.Value(item.value(), 1);
            first = false;
        }
        if (!wroteEntities) {
            writer.BeforeMember(1, first);
            writeEntities();
        }
        writer.Close('}', 0, false);

        // The writer collects JSON errors instead of throwing them, so the text may be incomplete
        // although no exception arrived. It must be discarded here rather than returned.
        if (!writer.Error().empty()) {
            ORVEK_LOG_ERROR(ASSET, "Failed to serialize scene to string: %s", writer.Error().c_str());
            return {};
        }
        return text;
    } catch (const std::exception& error) {
        ORVEK_LOG_ERROR(ASSET, "Failed to serialize scene to string: %s", error.what());
        return {};
    }
}

std::string SceneSerializer::SerializeEntityToString(const World* world, Entity entity)
{
    if (world == nullptr || !world->IsValid(entity)) {
        return {};
    }
    try {
        std::string text;
        SceneTextWriter writer(text, -1);
        // Depth 0 makes the entity the root of its own text, and the writer's indent of -1 keeps
        // it on one line.
        writer.Entity(*world, entity, RecordWriteOptions{true}, 0);
        if (!writer.Error().empty()) {
            ORVEK_LOG_ERROR(ASSET, "Failed to serialize entity to string: %s", writer.Error().c_str());
            return {};
        }
        return text;
    } catch (const std::exception& error) {
        ORVEK_LOG_ERROR(ASSET, "Failed to serialize entity to string: %s", error.what());
        return {};
    }
}

} // namespace Orvek::Scene
