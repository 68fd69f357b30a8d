#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "ECS/Entity.h"

namespace Orvek::ECS {
class World;
}

namespace Orvek::Scene {

struct RecordWriteOptions;

/// Appends scene text to a string exactly as the JSON library's dump of the whole document tree would
/// (sorted keys, its number and string forms, its indentation), without holding that tree: each record's
/// value is written as soon as it is made and an entity's members are put in key order once it is complete.
class SceneTextWriter {
public:
    /// indent < 0 writes the compact form; otherwise that many spaces per level and a line per member.
    SceneTextWriter(std::string& out, int32_t indent);
    ~SceneTextWriter();
    SceneTextWriter(const SceneTextWriter&) = delete;
    SceneTextWriter& operator=(const SceneTextWriter&) = delete;

    /// Opens an object or array whose members sit at depth + 1.
    void Open(char bracket);
    /// Closes the container opened at depth; empty: nothing was written in it.
    void Close(char bracket, unsigned depth, bool empty);
    /// What comes before a member at depth: a comma after the first, then the line and indentation.
    void BeforeMember(unsigned depth, bool first);
    /// A member's key of plain identifier characters, with its separator.
    void Key(std::string_view key);
    /// value, written as its dump at depth would write it.
    void Value(const nlohmann::json& value, unsigned depth);
    /// The entity's object (its "id" and every record it has), written at depth.
    void Entity(const ECS::World& world, ECS::Entity entity, const RecordWriteOptions& options, unsigned depth);

    /// The first error the library raised while writing (text that it cannot write, such as invalid UTF-8);
    /// empty when there was none. Writing goes on after an error so that every record is still visited.
    const std::string& Error() const { return m_Error; }

private:
    struct State;

    std::string& m_Out;
    std::unique_ptr<State> m_State;
    std::string m_Error;
};

} // namespace Orvek::Scene
