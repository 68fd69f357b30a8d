#include "Scene/SceneTextWriter.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

namespace {

using TextSerializer = nlohmann::detail::serializer<Json>;

constexpr std::size_t kAbsent = std::numeric_limits<std::size_t>::max();
/// Stands for the entity's own "id" member among the records.
constexpr std::size_t kIdMember = std::numeric_limits<std::size_t>::max();

/// One member of an entity object: its key and the table position of its record (kIdMember for "id").
struct EntityMember {
    std::string_view key;
    std::size_t record = kIdMember;
};

/// The members an entity object can have, in the order the library writes an object's keys.
const std::vector<EntityMember>& EntityMembersByKey()
{
    static const std::vector<EntityMember> sMembers = [] {
        std::vector<EntityMember> members;
        const std::vector<SceneRecord>& records = SceneRecordTable::Get().All();
        members.push_back({"id", kIdMember});
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (records[i].write != nullptr) {
                members.push_back({records[i].key, i});
            }
        }
        // The library's objects are ordered maps of std::string, whose comparison is the one below.
        std::sort(members.begin(), members.end(),
                  [](const EntityMember& a, const EntityMember& b) { return a.key < b.key; });
        return members;
    }();
    return sMembers;
}

} // namespace

struct SceneTextWriter::State {
    State(std::string& out, int32_t indent)
        : pretty(indent >= 0), step(indent >= 0 ? static_cast<unsigned>(indent) : 0u),
          direct(nlohmann::detail::output_adapter<char, std::string>(out), ' '),
          scratch(nlohmann::detail::output_adapter<char, std::string>(scratchText), ' ')
    {
    }

    const bool pretty;
    const unsigned step;
    std::string spaces;
    std::string scratchText; ///< one entity's record values, in table order
    TextSerializer direct;
    TextSerializer scratch;
    std::vector<std::pair<std::size_t, std::size_t>> slices; ///< per record: its value's range in scratchText
};

SceneTextWriter::SceneTextWriter(std::string& out, int32_t indent)
    : m_Out(out), m_State(std::make_unique<State>(out, indent))
{
}

SceneTextWriter::~SceneTextWriter() = default;

void SceneTextWriter::Open(char bracket) { m_Out.push_back(bracket); }

void SceneTextWriter::Close(char bracket, unsigned depth, bool empty)
{
    if (!empty && m_State->pretty) {
        m_Out.push_back('\n');
        const std::size_t width = static_cast<std::size_t>(depth) * m_State->step;
        m_Out.append(width, ' ');
    }
    m_Out.push_back(bracket);
}

void SceneTextWriter::BeforeMember(unsigned depth, bool first)
{
    if (!first) {
        m_Out.push_back(',');
    }
    if (m_State->pretty) {
        m_Out.push_back('\n');
        m_Out.append(static_cast<std::size_t>(depth) * m_State->step, ' ');
    }
}

void SceneTextWriter::Key(std::string_view key)
{
    m_Out.push_back('"');
    m_Out.append(key);
    m_Out.append(m_State->pretty ? "\": " : "\":");
}

void SceneTextWriter::Value(const Json& value, unsigned depth)
{
    try {
        m_State->direct.dump(value, m_State->pretty, false, m_State->step, depth * m_State->step);
    } catch (const Json::exception& error) {
        if (m_Error.empty()) {
            m_Error = error.what();
        }
    }
}

void SceneTextWriter::Entity(const ECS::World& world, ECS::Entity entity, const RecordWriteOptions& options,
                             unsigned depth)
{
    State& state = *m_State;
    const std::vector<SceneRecord>& records = SceneRecordTable::Get().All();
    const unsigned memberIndent = (depth + 1) * state.step;

    // Records are visited in table order, as the tree was filled, so that anything they log keeps its order.
    state.scratchText.clear();
    state.slices.assign(records.size(), {kAbsent, kAbsent});
    for (std::size_t i = 0; i < records.size(); ++i) {
        const SceneRecord& record = records[i];
        Json value;
        if (record.write == nullptr || !record.write(world, entity, options, value)) {
            continue;
        }
        const std::size_t start = state.scratchText.size();
        try {
            state.scratch.dump(value, state.pretty, false, state.step, memberIndent);
        } catch (const Json::exception& error) {
            if (m_Error.empty()) {
                m_Error = error.what();
            }
        }
        state.slices[i] = {start, state.scratchText.size()};
    }

    Open('{');
    bool first = true;
    for (const EntityMember& member : EntityMembersByKey()) {
        if (member.record == kIdMember) {
            BeforeMember(depth + 1, first);
            Key(member.key);
            char digits[24];
            const auto written = std::to_chars(digits, digits + sizeof(digits), static_cast<uint64_t>(entity));
            m_Out.append(digits, written.ptr);
        } else if (const auto [start, end] = state.slices[member.record]; start != kAbsent) {
            BeforeMember(depth + 1, first);
            Key(member.key);
            m_Out.append(state.scratchText, start, end - start);
        } else {
            continue;
        }
        first = false;
    }
    Close('}', depth, false);
}

} // namespace Orvek::Scene
