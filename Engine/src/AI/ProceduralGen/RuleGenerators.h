#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Math/Vector2.h"
#include "Math/Vector3.h"

// Rule-driven generators: a weighted grammar that stacks building pieces, an L-system drawn by a turtle, and a room
// assembler that chains templates through matching connectors. Like the grid generators they keep no state, log
// nothing and draw only from their own seeded source.
namespace Orvek::ProceduralGen {

struct GrammarRule {
    std::string symbol;
    std::vector<std::string> alternatives; ///< each a list of symbols separated by single spaces
    float weight = 1.0f;
};

struct GrammarParams {
    std::vector<GrammarRule> rules; ///< several rules may share a symbol
    std::string startSymbol;        ///< not split; empty gives no pieces
    uint32_t iterations = 0;        ///< a pass stops at kMaxGrammarSymbols symbols and none follows
    int32_t seed = 0;
};

enum class GrammarPieceType : uint8_t { Box = 0, Cylinder, Roof, Wall, Floor, Window, Door };

struct GrammarPiece {
    uint8_t type = 0; ///< a GrammarPieceType
    Math::Vector3 position;
    Math::Vector3 size;
    float reserved = 0.0f; ///< always 0
};

/// One character's replacement for each byte that has a rule.
class LSystemRules {
public:
    /// Sets (or replaces) the rule of symbol.
    void Set(char symbol, std::string replacement);
    /// The replacement of symbol, or null when it has no rule.
    const std::string* Find(char symbol) const;
    bool Empty() const { return m_Count == 0; }

private:
    std::array<std::string, 256> m_Replacements;
    std::array<bool, 256> m_Has{};
    std::size_t m_Count = 0;
};

/// Rule text "F=F+F;G=GG": the symbol is the one character at the start of a rule (further characters before
/// "=" are ignored), the replacement runs to the next ";" or the end. Parsing stops at a rule with no "=" or one
/// that starts with "="; a later rule for a symbol replaces the earlier; nothing is trimmed.
LSystemRules ParseLSystemRules(std::string_view text);

/// Rewrites axiom up to passes times (at most kMaxLSystemPasses), ending early at a pass that changes nothing.
/// A pass stops at the character that takes the text past maxLength; no pass follows and the text keeps what was
/// built.
std::string RewriteLSystem(const std::string& axiom, const LSystemRules& rules, uint32_t passes, std::size_t maxLength);

struct LSystemParams {
    std::string axiom;
    LSystemRules rules;
    uint32_t iterations = 0;
    float angle = 0.0f; ///< degrees per "+" or "-"
    float stepLength = 0.0f;
};

struct LineSegment2 {
    Math::Vector2 from;
    Math::Vector2 to;
};

struct LSystemResult {
    std::vector<LineSegment2> segments;
    Math::Vector2 boundsMin; ///< both (0, 0) when nothing was drawn
    Math::Vector2 boundsMax;
};

enum class RoomConnector : uint8_t { PlusZ = 0, MinusZ, PlusX, MinusX, PlusY, MinusY };

struct RoomTemplate {
    std::string name;
    Math::Vector3 size;              ///< the room's extent along x, y and z
    std::vector<uint8_t> connectors; ///< RoomConnector codes
};

struct PrefabAssemblyParams {
    std::vector<RoomTemplate> templates;
    uint32_t maxRooms = 0;
    int32_t seed = 0;
};

struct PlacedRoom {
    uint32_t templateIndex = 0;
    Math::Vector3 position; ///< the room's centre
    uint32_t reserved = 0;  ///< always 0
};

/// Expands the start symbol and stacks one piece per final symbol.
std::vector<GrammarPiece> ExpandGrammar(const GrammarParams& params);
/// Rewrites with kMaxLSystemLength as the cap and draws the text with a turtle that starts facing +y.
LSystemResult ExpandLSystem(const LSystemParams& params);
/// Chains rooms from the templates, in placement order.
std::vector<PlacedRoom> AssemblePrefabs(const PrefabAssemblyParams& params);

} // namespace Orvek::ProceduralGen
