/*
 * Turns rules and a seed into building pieces, line segments or placed rooms, along three separate
 * paths. The grammar path rewrites a list of symbols pass by pass, then looks each final symbol up
 * in a fixed shape table and stacks the results. The L-system path rewrites text character by
 * character, then walks that text once as drawing commands. The room path grows outward from one
 * room, taking one unjoined connector per attempt. In the two seeded paths the order of the random
 * draws decides the output, so adding, dropping or moving a draw changes the result of existing
 * seeds.
 */
#include "AI/ProceduralGen/RuleGenerators.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "AI/ProceduralGen/ProceduralBounds.h"
#include "Math/MathConstants.h"
#include "Math/SeededRandom.h"

namespace Orvek::ProceduralGen {

namespace {

// One row of the shape table. Slots of names that a row leaves out are null, and a lookup has to
// skip them.
struct PieceShape {
    const char* names[4];
    GrammarPieceType type;
    Math::Vector3 size;
    float rise; ///< how much the piece raises the running height
};

// The symbols a building is made of; any other symbol is a small box.
const PieceShape kPieceShapes[] = {
    {{"Box", "box"}, GrammarPieceType::Box, {4.0f, 3.0f, 4.0f}, 3.0f},
    {{"Cylinder", "cylinder", "Tower", "tower"}, GrammarPieceType::Cylinder, {2.0f, 5.0f, 2.0f}, 5.0f},
    {{"Roof", "roof"}, GrammarPieceType::Roof, {5.0f, 2.0f, 5.0f}, 2.0f},
    {{"Wall", "wall"}, GrammarPieceType::Wall, {4.0f, 3.0f, 0.3f}, 3.0f},
    {{"Floor", "floor"}, GrammarPieceType::Floor, {4.0f, 0.2f, 4.0f}, 0.2f},
    {{"Window", "window"}, GrammarPieceType::Window, {1.0f, 1.5f, 0.1f}, 0.0f},
    {{"Door", "door"}, GrammarPieceType::Door, {1.5f, 2.5f, 0.2f}, 0.0f},
};
// Kept out of the table because it has no names to match; ShapeOf falls back to it.
constexpr PieceShape kOtherShape{{}, GrammarPieceType::Box, {2.0f, 1.0f, 2.0f}, 1.0f};

// Matches whole names with case, so "Box" and "box" are found but "BOX" gets the fallback. The
// reference points at static data and stays valid after the call.
const PieceShape& ShapeOf(const std::string& symbol)
{
    for (const PieceShape& shape : kPieceShapes) {
        for (const char* name : shape.names) {
            // The null test must come first: comparing a std::string with a null pointer is
            // undefined.
            if (name != nullptr && symbol == name) {
                return shape;
            }
        }
    }
    return kOtherShape;
}

/// Appends every non-empty piece of text split at single spaces; false once the list is full.
bool AppendSymbols(std::string_view text, std::vector<std::string>& symbols)
{
    std::size_t start = 0;
    while (start <= text.size()) {
        // Clamping npos to the text's end lets the last piece take the same path as the others.
        // For "A  B" the pieces are "A" (0 to 1), an empty one at 2 that is skipped, and "B" (3 to
        // 4); start then becomes 5 and the loop ends.
        const std::size_t space = std::min(text.find(' ', start), text.size());
        if (space > start) {
            // Tested only when there is a piece to add, so a list that is exactly full still
            // succeeds if nothing but spaces remain. Pieces added before a failure stay in the
            // list.
            if (symbols.size() >= kMaxGrammarSymbols) {
                return false;
            }
            symbols.emplace_back(text.substr(start, space - start));
        }
        start = space + 1;
    }
    return true;
}

} // namespace

void LSystemRules::Set(char symbol, std::string replacement)
{
    // Plain char may be signed; without the cast a byte above 127 could become a negative index.
    const auto index = static_cast<unsigned char>(symbol);
    // Must read m_Has before it is set below, so that replacing a rule does not count it twice.
    m_Count += m_Has[index] ? 0 : 1;
    m_Has[index] = true;
    m_Replacements[index] = std::move(replacement);
}

const std::string* LSystemRules::Find(char symbol) const
{
    const auto index = static_cast<unsigned char>(symbol);
    // The pointer refers into this object, so it must not outlive the rules.
    return m_Has[index] ? &m_Replacements[index] : nullptr;
}

LSystemRules ParseLSystemRules(std::string_view text)
{
    LSystemRules rules;
    std::size_t p = 0;
    while (p < text.size()) {
        const std::size_t equals = text.find('=', p);
        if (equals == std::string_view::npos || equals == p) {
            break;
        }
        const std::size_t end = text.find(';', equals + 1);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        // "F=F+F;G=GG" gives equals 1 and stop 5, hence F becomes "F+F", and parsing resumes at 6.
        // An empty replacement, as in "F=", is a valid rule that deletes its symbol.
        rules.Set(text[p], std::string(text.substr(equals + 1, stop - equals - 1)));
        if (end == std::string_view::npos) {
            break;
        }
        p = end + 1;
    }
    return rules;
}

std::string RewriteLSystem(const std::string& axiom, const LSystemRules& rules, uint32_t passes, std::size_t maxLength)
{
    std::string current = axiom;
    if (rules.Empty()) {
        return current;
    }
    const uint32_t count = std::min(passes, kMaxLSystemPasses);
    // Each pass reads current and writes next, so characters produced in a pass are not rewritten
    // until the following one.
    std::string next;
    for (uint32_t pass = 0; pass < count; ++pass) {
        next.clear();
        next.reserve(std::min(current.size() * 2, maxLength));
        bool full = false;
        for (const char c : current) {
            const std::string* replacement = rules.Find(c);
            if (replacement != nullptr) {
                next += *replacement;
            } else {
                next += c;
            }
            // Tested after the append, so the result can exceed maxLength by part of one
            // replacement. With maxLength 4, "FF" and F to "FFF", the text grows to 3, then 6, and
            // the pass stops there; characters not yet read are dropped.
            if (next.size() > maxLength) {
                full = true;
                break;
            }
        }
        if (!full && next == current) {
            break;
        }
        std::swap(current, next);
        if (full) {
            break;
        }
    }
    return current;
}

std::vector<GrammarPiece> ExpandGrammar(const GrammarParams& params)
{
    std::vector<GrammarPiece> pieces;
    if (params.startSymbol.empty()) {
        return pieces;
    }
    std::unordered_map<std::string, std::vector<const GrammarRule*>> bySymbol;
    // Rules of one symbol keep their order in params, which the weighted choice below depends on.
    // The pointers refer into params.rules, which does not change during the call.
    for (const GrammarRule& rule : params.rules) {
        bySymbol[rule.symbol].push_back(&rule);
    }
    Math::SeededRandom rng(params.seed);
    std::vector<std::string> symbols{params.startSymbol};
    std::vector<std::string> next;
    for (uint32_t pass = 0; pass < params.iterations; ++pass) {
        next.clear();
        bool expanded = false;
        bool room = true;
        for (const std::string& symbol : symbols) {
            const auto found = bySymbol.find(symbol);
            if (found == bySymbol.end()) {
                if (next.size() >= kMaxGrammarSymbols) {
                    room = false;
                    break;
                }
                next.push_back(symbol);
                continue;
            }
            expanded = true;
            const std::vector<const GrammarRule*>& rules = found->second;
            float total = 0.0f;
            for (const GrammarRule* rule : rules) {
                total += rule->weight;
            }
            // Picks a rule by weight with one draw per expanded symbol, even when there is only
            // one rule. With weights 1 and 3 the total is 4; a fraction of 0.25 gives t = 1, the
            // first running sum 1 is not above it, and the second, 4, selects the second rule.
            const float t = rng.Fraction() * total;
            // Stands when no running sum exceeds t, for example when all weights are 0.
            const GrammarRule* chosen = rules.front();
            float running = 0.0f;
            for (const GrammarRule* rule : rules) {
                running += rule->weight;
                if (running > t) {
                    chosen = rule;
                    break;
                }
            }
            const std::vector<std::string>& alternatives = chosen->alternatives;
            // A rule without alternatives yields its own symbol again. A second draw happens only
            // when there are several alternatives to choose from. An empty alternative adds
            // nothing, so the symbol disappears.
            const std::string& text = alternatives.empty()       ? chosen->symbol
                                      : alternatives.size() == 1 ? alternatives.front()
                                                                 : alternatives[rng.Next() % alternatives.size()];
            if (!AppendSymbols(text, next)) {
                room = false;
                break;
            }
        }
        // Symbols without rules copy themselves and draw nothing: every later pass would give the same list.
        if (!expanded) {
            break;
        }
        // Swapped before the room test so that a pass cut short still supplies the final list.
        std::swap(symbols, next);
        if (!room) {
            break;
        }
    }
    float y = 0.0f;
    pieces.reserve(symbols.size());
    for (const std::string& symbol : symbols) {
        const PieceShape& shape = ShapeOf(symbol);
        GrammarPiece piece;
        piece.type = static_cast<uint8_t>(shape.type);
        // Doors stay at height 0 wherever they occur in the list. For Box, Window, Roof, Door the
        // heights are 0, 3, 3 and 0: the box raises y by 3, the window by nothing.
        piece.position = {0.0f, shape.type == GrammarPieceType::Door ? 0.0f : y, 0.0f};
        piece.size = shape.size;
        pieces.push_back(piece);
        y += shape.rise;
    }
    return pieces;
}

LSystemResult ExpandLSystem(const LSystemParams& params)
{
    LSystemResult result;
    if (params.axiom.empty()) {
        return result;
    }
    const std::string text = RewriteLSystem(params.axiom, params.rules, params.iterations, kMaxLSystemLength);
    // Position and heading are saved together, so "]" resumes a branch point exactly as "[" left
    // it.
    struct Turtle {
        Math::Vector2 position;
        float heading;
    };
    Turtle turtle{{0.0f, 0.0f}, Math::kPi / 2.0f};
    // Angles are in radians from here on. With angle 90 and step 1, "F+F" draws from (0, 0) to (0,
    // 1), turns to face -x, and draws on to about (-1, 1).
    const float turn = params.angle * Math::kPi / 180.0f;
    std::vector<Turtle> stack;
    auto widen = [&result](Math::Vector2 p) {
        result.boundsMin = {std::min(result.boundsMin.x, p.x), std::min(result.boundsMin.y, p.y)};
        result.boundsMax = {std::max(result.boundsMax.x, p.x), std::max(result.boundsMax.y, p.y)};
    };
    for (const char c : text) {
        switch (c) {
        case 'F':
        case 'f': {
            const Math::Vector2 from = turtle.position;
            turtle.position = {from.x + std::cos(turtle.heading) * params.stepLength,
                               from.y + std::sin(turtle.heading) * params.stepLength};
            if (c == 'F') {
                result.segments.push_back({from, turtle.position});
            }
            // Runs for "f" too, so a move that draws nothing still widens the bounds.
            widen(turtle.position);
            break;
        }
        case '+': turtle.heading += turn; break;
        case '-': turtle.heading -= turn; break;
        case '[': stack.push_back(turtle); break;
        case ']':
            // An unmatched "]" is ignored.
            if (!stack.empty()) {
                turtle = stack.back();
                stack.pop_back();
            }
            break;
        // Other characters draw nothing, so an axiom can hold symbols that serve only the
        // rewriting.
        default: break;
        }
    }
    // Moves by "f" alone may have widened the bounds although there is no segment to enclose.
    if (result.segments.empty()) {
        result.boundsMin = {0.0f, 0.0f};
        result.boundsMax = {0.0f, 0.0f};
    }
    return result;
}

namespace {

/// The code a connector facing code must meet; any code above 5 wants 0.
uint8_t Opposite(uint8_t code)
{
    if (code > 5) {
        return 0;
    }
    // Opposite directions are neighbours in RoomConnector, so flipping the lowest bit swaps them:
    // PlusX 2 becomes MinusX 3. Reordering the enumerators would break this.
    return static_cast<uint8_t>(code ^ 1u);
}

/// The unit step of a connector code along its axis; other codes do not move.
Math::Vector3 AxisOf(uint8_t code)
{
    switch (static_cast<RoomConnector>(code)) {
    case RoomConnector::PlusZ: return {0.0f, 0.0f, 1.0f};
    case RoomConnector::MinusZ: return {0.0f, 0.0f, -1.0f};
    case RoomConnector::PlusX: return {1.0f, 0.0f, 0.0f};
    case RoomConnector::MinusX: return {-1.0f, 0.0f, 0.0f};
    case RoomConnector::PlusY: return {0.0f, 1.0f, 0.0f};
    case RoomConnector::MinusY: return {0.0f, -1.0f, 0.0f};
    }
    // With no step the new room gets the centre of the room it leaves, and the overlap test then
    // rejects it unless their sizes average 0.01 or less on some axis.
    return {0.0f, 0.0f, 0.0f};
}

} // namespace

std::vector<PlacedRoom> AssemblePrefabs(const PrefabAssemblyParams& params)
{
    std::vector<PlacedRoom> rooms;
    const std::vector<RoomTemplate>& templates = params.templates;
    if (templates.empty() || params.maxRooms == 0) {
        return rooms;
    }
    Math::SeededRandom rng(params.seed);
    const uint32_t first = rng.Below(static_cast<uint32_t>(templates.size()));
    rooms.push_back({first, {0.0f, 0.0f, 0.0f}, 0});
    // A connector not yet tried, held as indices because rooms may reallocate as it grows.
    struct Open {
        std::size_t room;
        std::size_t connector;
    };
    std::vector<Open> open;
    for (std::size_t c = 0; c < templates[first].connectors.size(); ++c) {
        open.push_back({0, c});
    }
    struct Candidate {
        uint32_t templateIndex;
        std::size_t connector;
    };
    std::vector<Candidate> candidates;
    // Computed in 64 bits so that ten times a large maxRooms cannot wrap.
    const uint64_t maxAttempts = uint64_t{10} * params.maxRooms;
    for (uint64_t attempt = 0; rooms.size() < params.maxRooms && !open.empty() && attempt < maxAttempts; ++attempt) {
        const std::size_t pick = rng.Below(static_cast<uint32_t>(open.size()));
        const Open entry = open[pick];
        const PlacedRoom from = rooms[entry.room];
        const RoomTemplate& fromTemplate = templates[from.templateIndex];
        const uint8_t direction = fromTemplate.connectors[entry.connector];
        const uint8_t wanted = Opposite(direction);
        candidates.clear();
        // Lists every matching connector, not every matching template, so a template with two
        // matches is twice as likely to be chosen.
        for (std::size_t t = 0; t < templates.size(); ++t) {
            for (std::size_t c = 0; c < templates[t].connectors.size(); ++c) {
                if (templates[t].connectors[c] == wanted) {
                    candidates.push_back({static_cast<uint32_t>(t), c});
                }
            }
        }
        // Removed before the outcome is known: each open connector gets one attempt, and a failed
        // one is not retried.
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(pick));
        if (candidates.empty()) {
            continue;
        }
        const Candidate chosen = candidates[rng.Below(static_cast<uint32_t>(candidates.size()))];
        const RoomTemplate& placed = templates[chosen.templateIndex];
        const Math::Vector3 axis = AxisOf(direction);
        // Half of both sizes is the centre distance at which the rooms touch. Going PlusX from a
        // room 4 wide at x = 0 to one 6 wide, the new centre is at x = 5, and the shared face lies
        // at x = 2.
        const Math::Vector3 reach = (fromTemplate.size + placed.size) * 0.5f;
        const Math::Vector3 position =
            from.position + Math::Vector3{axis.x * reach.x, axis.y * reach.y, axis.z * reach.z};
        const bool overlaps = std::any_of(rooms.begin(), rooms.end(), [&](const PlacedRoom& other) {
            const Math::Vector3& size = templates[other.templateIndex].size;
            for (int a = 0; a < 3; ++a) {
                // Boxes overlap only if they do so on all three axes, so one separated axis is
                // enough to clear a pair. The 0.01 margin lets touching rooms pass: at distance 5
                // with half sizes adding to 5, the limit is 4.99.
                if (!(std::abs(position[a] - other.position[a]) < (placed.size[a] + size[a]) * 0.5f - 0.01f)) {
                    return false;
                }
            }
            return true;
        });
        if (overlaps) {
            continue;
        }
        rooms.push_back({chosen.templateIndex, position, 0});
        // Skips the joined connector by index, not by code, so another connector facing the same
        // way still opens. The room must already be in the list, as its index is taken from the
        // end.
        for (std::size_t c = 0; c < placed.connectors.size(); ++c) {
            if (c != chosen.connector) {
                open.push_back({rooms.size() - 1, c});
            }
        }
    }
    return rooms;
}

} // namespace Orvek::ProceduralGen
