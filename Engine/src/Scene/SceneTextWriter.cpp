#include "Scene/SceneTextWriter.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "Scene/RecordTextWriter.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

namespace {

using TextSerializer = nlohmann::detail::serializer<Json>;

/// Where the entity's own "id" and each record's key stand in the order the library writes an object's keys.
struct MemberRanks {
    std::size_t ofId = 0;
    std::vector<std::size_t> ofRecord; ///< by table position
};

const MemberRanks& RanksByKey()
{
    static const MemberRanks sRanks = [] {
        const std::vector<SceneRecord>& records = SceneRecordTable::Get().All();
        // Table positions in key order, "id" standing as records.size(). The library's objects are ordered
        // maps of std::string, whose comparison is the one below.
        std::vector<std::size_t> order(records.size() + 1);
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        const auto keyOf = [&](std::size_t i) { return i == records.size() ? std::string_view("id") : records[i].key; };
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keyOf(a) < keyOf(b); });
        MemberRanks ranks;
        ranks.ofRecord.resize(records.size());
        for (std::size_t rank = 0; rank < order.size(); ++rank) {
            (order[rank] == records.size() ? ranks.ofId : ranks.ofRecord[order[rank]]) = rank;
        }
        return ranks;
    }();
    return sRanks;
}

/// One record written for the current entity: its key, rank in key order and value's range in scratchText.
struct WrittenRecord {
    std::size_t rank = 0;
    std::string_view key;
    std::size_t start = 0;
    std::size_t end = 0;
};

} // namespace

struct SceneTextWriter::State {
    State(std::string& out, int32_t indent)
        : pretty(indent >= 0), step(indent >= 0 ? static_cast<unsigned>(indent) : 0u),
          direct(nlohmann::detail::output_adapter<char, std::string>(out), ' '),
          scratch(nlohmann::detail::output_adapter<char, std::string>(scratchText), ' '), text(scratchText, indent, 0)
    {
    }

    const bool pretty;
    const unsigned step;
    std::string spaces;
    std::string scratchText; ///< one entity's record values, in table order
    TextSerializer direct;
    TextSerializer scratch;
    std::vector<WrittenRecord> written; ///< the current entity's records
    RecordTextWriter text;              ///< the direct writers' output, into scratchText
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
    state.written.clear();
    const MemberRanks& ranks = RanksByKey();
    // Each record looks its component up: under one hold of the lock those lookups take none of their own.
    std::lock_guard lock(world.GetMutex());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const SceneRecord& record = records[i];
        const std::size_t start = state.scratchText.size();
        bool viaTree = record.writeText == nullptr;
        if (!viaTree) {
            RecordTextWriter& text = state.text;
            text.Restart(depth + 1);
            try {
                if (!record.writeText(world, entity, options, text)) {
                    continue;
                }
                if (text.WroteNonFinite()) {
                    // The tree writer logs each such value in its own order: let it write this record.
                    state.scratchText.resize(start);
                    viaTree = true;
                }
            } catch (const Json::exception& error) {
                if (m_Error.empty()) {
                    m_Error = error.what();
                }
            }
        }
        if (viaTree) {
            Json value;
            if (record.write == nullptr || !record.write(world, entity, options, value)) {
                continue;
            }
            try {
                state.scratch.dump(value, state.pretty, false, state.step, memberIndent);
            } catch (const Json::exception& error) {
                if (m_Error.empty()) {
                    m_Error = error.what();
                }
            }
        }
        state.written.push_back({ranks.ofRecord[i], record.key, start, state.scratchText.size()});
    }
    // An entity has a few of the table's records: only those are put in key order.
    std::sort(state.written.begin(), state.written.end(),
              [](const WrittenRecord& a, const WrittenRecord& b) { return a.rank < b.rank; });

    Open('{');
    bool first = true;
    const auto writeId = [&] {
        BeforeMember(depth + 1, first);
        Key("id");
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof(digits), static_cast<uint64_t>(entity));
        m_Out.append(digits, written.ptr);
        first = false;
    };
    bool idWritten = false;
    for (const WrittenRecord& member : state.written) {
        if (!idWritten && ranks.ofId < member.rank) {
            writeId();
            idWritten = true;
        }
        BeforeMember(depth + 1, first);
        Key(member.key);
        m_Out.append(state.scratchText, member.start, member.end - member.start);
        first = false;
    }
    if (!idWritten) {
        writeId();
    }
    Close('}', depth, false);
}

} // namespace Orvek::Scene
