/*
 * Reads "[Property ...]" declarations out of script source text and turns them into the property
 * records of the entity components. ParseScriptProperties scans the text with a small cursor that
 * mimics a few regular expressions, and ToScriptProperty converts each find, parsing its default
 * text by type. MergeScriptProperties then refreshes an existing list without touching the values
 * already set in it. The scanner works on views into the source, and only the finished results own
 * their strings.
 */
#include "Scripting/ScriptPropertyParser.h"

#include <optional>
#include <stdexcept>

#include "ECS/Components/BehaviourComponents.h"
#include "Logging/Logger.h"

namespace Orvek::Scripting {

namespace {

// Character classes of the ECMAScript grammar: \s, \w and \d.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
// Plain ASCII ranges, so the result does not depend on the locale and a char with a negative value
// is harmless.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWord(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNumberChar(char c) { return IsDigit(c) || c == '.'; }

/// A cursor over the text; each step either consumes and returns true, or leaves the position alone.
struct Cursor {
    std::string_view text;
    std::size_t pos = 0;

    bool AtEnd() const { return pos >= text.size(); }
    // Returns a null character at the end, so callers can compare without testing AtEnd first.
    char Peek() const { return AtEnd() ? '\0' : text[pos]; }
    void SkipSpaces()
    {
        while (!AtEnd() && IsSpace(text[pos])) {
            ++pos;
        }
    }
    // Compares in place and moves only on a full match. The position must not exceed the text
    // size, or substr throws.
    bool Literal(std::string_view word)
    {
        if (text.substr(pos, word.size()) != word) {
            return false;
        }
        pos += word.size();
        return true;
    }
    // Takes the longest run that fits the predicate. It may be empty, which callers test where at
    // least one character is required.
    template <typename Predicate>
    std::string_view Run(Predicate predicate)
    {
        const std::size_t start = pos;
        while (!AtEnd() && predicate(text[pos])) {
            ++pos;
        }
        return text.substr(start, pos - start);
    }
    /// "-?[\d.]+"
    std::optional<std::string_view> Number()
    {
        const std::size_t start = pos;
        // The sign is taken on trial: a '-' with no digit or dot after it is given back by
        // resetting the position.
        if (Peek() == '-') {
            ++pos;
        }
        if (Run(IsNumberChar).empty()) {
            pos = start;
            return std::nullopt;
        }
        return text.substr(start, pos - start);
    }
};

/// `Range\s*\(\s*(-?[\d.]+)\s*,\s*(-?[\d.]+)\s*\)`: the first occurrence in the text.
bool FindRange(std::string_view text, std::string_view& first, std::string_view& second)
{
    // A failed try resumes one character further on, so in "Ranged, Range(0, 10)" the second
    // occurrence is found and gives "0" and "10". The outputs are set only on a full match.
    for (std::size_t at = text.find("Range"); at != std::string_view::npos; at = text.find("Range", at + 1)) {
        Cursor c{text, at + 5};
        c.SkipSpaces();
        if (!c.Literal("(")) {
            continue;
        }
        c.SkipSpaces();
        const auto a = c.Number();
        if (!a) {
            continue;
        }
        c.SkipSpaces();
        if (!c.Literal(",")) {
            continue;
        }
        c.SkipSpaces();
        const auto b = c.Number();
        if (!b) {
            continue;
        }
        c.SkipSpaces();
        if (!c.Literal(")")) {
            continue;
        }
        first = *a;
        second = *b;
        return true;
    }
    return false;
}

/// `<word>\s*\(\s*"([^"]*)"\s*\)`: the quoted text of the first occurrence.
std::optional<std::string> FindQuotedAttribute(std::string_view text, std::string_view word)
{
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        Cursor c{text, at + word.size()};
        c.SkipSpaces();
        if (!c.Literal("(")) {
            continue;
        }
        c.SkipSpaces();
        if (!c.Literal("\"")) {
            continue;
        }
        // The quoted text runs to the next quote mark; a backslash does not escape one. If there
        // is none, no later occurrence can match either.
        const std::size_t close = text.find('"', c.pos);
        if (close == std::string_view::npos) {
            continue;
        }
        const std::string_view quoted = text.substr(c.pos, close - c.pos);
        c.pos = close + 1;
        c.SkipSpaces();
        if (!c.Literal(")")) {
            continue;
        }
        return std::string(quoted);
    }
    return std::nullopt;
}

/// The first `ch` at or after a position. The parser's searches move forward, so each one resumes from the last
/// find instead of the position: a script of many '[' before one far ']' is read once, not once per '['.
class NextChar {
public:
    NextChar(std::string_view text, char ch) : m_Text(text), m_Char(ch) {}

    // With the only ']' at 90, From(3) searches and finds 90, and From(10) returns 90 without
    // searching. A position before the last one asked for, or beyond the last find, searches
    // again.
    std::size_t From(std::size_t pos)
    {
        // The last find is the first `ch` at or after m_Query, so it holds for a later position it does not
        // lie before; npos there means none lies after pos either.
        if (!m_Searched || pos < m_Query || (m_Found != std::string_view::npos && m_Found < pos)) {
            m_Found = m_Text.find(m_Char, pos);
        }
        m_Searched = true;
        m_Query = pos;
        return m_Found;
    }

private:
    std::string_view m_Text;
    char m_Char;
    bool m_Searched = false;
    std::size_t m_Query = 0;
    std::size_t m_Found = std::string_view::npos;
};

/// One match of `\[\s*Property\s*([^\]]*)\]\s*([\w:]+)\s+(\w+)\s*(?:=\s*([^;]+))?\s*;` starting at the '['
/// at c.pos; on success c.pos is just past the match.
std::optional<ParsedScriptProperty> MatchDeclaration(Cursor& c, std::string_view& attributes, NextChar& closes,
                                                     NextChar& semicolons)
{
    // The caller guarantees that the cursor stands on '['. On failure the position is left
    // somewhere inside the attempt, so the caller must drop the cursor and restart from its own
    // index.
    ++c.pos; // '['
    c.SkipSpaces();
    if (!c.Literal("Property")) {
        return std::nullopt;
    }
    c.SkipSpaces();
    // The attributes end at the first ']', even one inside a quoted tooltip.
    const std::size_t close = closes.From(c.pos);
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    // For "[Property Range(0, 10)] float speed = 5.0f;" this is "Range(0, 10)"; the steps below
    // then yield the type "float", the name "speed" and the default text "5.0f".
    attributes = c.text.substr(c.pos, close - c.pos);
    c.pos = close + 1;
    c.SkipSpaces();
    const std::string_view typeName = c.Run([](char ch) { return IsWord(ch) || ch == ':'; });
    // At least one blank must follow the type, so a declaration with another sign directly after
    // it, such as "Node@ n;", is no match.
    if (typeName.empty() || c.Run(IsSpace).empty()) {
        return std::nullopt;
    }
    const std::string_view name = c.Run(IsWord);
    if (name.empty()) {
        return std::nullopt;
    }
    c.SkipSpaces();
    ParsedScriptProperty parsed;
    if (c.Peek() == '=') {
        const std::size_t semicolon = semicolons.From(c.pos + 1);
        if (semicolon == std::string_view::npos) {
            return std::nullopt;
        }
        Cursor value{c.text, c.pos + 1};
        value.SkipSpaces();
        std::size_t start = value.pos;
        // SkipSpaces stops at the ';' at the latest, so equality means only blanks follow the '='.
        // In "int a = ;" the start goes back to the blank, which the loop below strips, leaving an
        // empty default.
        if (start == semicolon) {
            // "[^;]+" needs one character: it takes back the last blank, or the match fails.
            if (semicolon == c.pos + 1) {
                return std::nullopt;
            }
            start = semicolon - 1;
        }
        std::string_view text = c.text.substr(start, semicolon - start);
        // Only spaces are cut here; a tab or line break before the ';' stays in the text.
        while (!text.empty() && text.back() == ' ') {
            text.remove_suffix(1);
        }
        parsed.defaultText = std::string(text);
        c.pos = semicolon + 1;
    } else if (c.Peek() == ';') {
        ++c.pos;
    } else {
        return std::nullopt;
    }
    parsed.typeName = std::string(typeName);
    parsed.name = std::string(name);
    return parsed;
}

// The scanner lets through texts that are not numbers, such as "." or "-.", and std::stof throws
// on those and on values out of range. Both become an empty result.
std::optional<float> ToFloat(std::string_view text)
{
    try {
        return std::stof(std::string(text));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

/// Runs a standard conversion, turning its failure into the warning with the conversion's own wording.
template <typename Conversion>
bool Convert(const std::string& text, const char* name, Conversion convert)
{
    // The conversion throws before the callback assigns, so on failure the target keeps the value
    // it had.
    try {
        convert();
        return true;
    } catch (const std::invalid_argument&) {
        const std::string reason = std::string("invalid ") + name + " argument";
        ORVEK_LOG_WARN(SCRIPT, "Failed to parse default value '%s': %s", text.c_str(), reason.c_str());
    } catch (const std::out_of_range&) {
        const std::string reason = std::string(name) + " argument out of range";
        ORVEK_LOG_WARN(SCRIPT, "Failed to parse default value '%s': %s", text.c_str(), reason.c_str());
    }
    return false;
}

} // namespace

// Returns the declarations in source order. Every '[' is tried as a start, so ordinary array
// brackets are met and rejected along the way.
std::vector<ParsedScriptProperty> ParseScriptProperties(std::string_view source)
{
    std::vector<ParsedScriptProperty> result;
    NextChar closes(source, ']');
    NextChar semicolons(source, ';');
    std::size_t searchFrom = 0;
    while (true) {
        const std::size_t open = source.find('[', searchFrom);
        // Without a ']' further on no later '[' can match either, so the scan ends here.
        if (open == std::string_view::npos || closes.From(open) == std::string_view::npos) {
            break;
        }
        Cursor c{source, open};
        std::string_view attributes;
        std::optional<ParsedScriptProperty> parsed = MatchDeclaration(c, attributes, closes, semicolons);
        if (!parsed) {
            // Moves on by one character only, so a declaration that begins inside the rejected
            // stretch is still found.
            searchFrom = open + 1;
            continue;
        }
        // Continues after the match, so brackets within its default value are not tried as new
        // declarations.
        searchFrom = c.pos;
        parsed->type = ParsePropertyType(parsed->typeName);
        std::string_view first;
        std::string_view second;
        if (FindRange(attributes, first, second)) {
            parsed->hasRange = true;
            const auto min = ToFloat(first);
            if (min) {
                parsed->min = *min;
            }
            // Both bounds must convert. If either fails hasRange is switched off, though a minimum
            // already read stays in place, so hasRange has to be checked before the bounds are
            // used.
            const auto max = min ? ToFloat(second) : std::nullopt;
            if (max) {
                parsed->max = *max;
            } else {
                parsed->hasRange = false;
            }
        }
        if (auto tooltip = FindQuotedAttribute(attributes, "Tooltip")) {
            parsed->tooltip = std::move(*tooltip);
        }
        if (auto header = FindQuotedAttribute(attributes, "Header")) {
            parsed->header = std::move(*header);
        }
        result.push_back(std::move(*parsed));
    }
    return result;
}

// Names are matched exactly, including case. Whatever is not listed counts as Float, "float"
// itself among them.
ScriptPropertyType ParsePropertyType(std::string_view typeName)
{
    if (typeName == "int" || typeName == "int32") {
        return ScriptPropertyType::Int;
    }
    if (typeName == "bool") {
        return ScriptPropertyType::Bool;
    }
    if (typeName == "string") {
        return ScriptPropertyType::String;
    }
    if (typeName == "Vector2") {
        return ScriptPropertyType::Vector2;
    }
    if (typeName == "Vector3") {
        return ScriptPropertyType::Vector3;
    }
    if (typeName == "Vector4") {
        return ScriptPropertyType::Vector4;
    }
    if (typeName == "Entity" || typeName == "uint64") {
        return ScriptPropertyType::Entity;
    }
    return ScriptPropertyType::Float;
}

// Failed conversions are logged and leave the field concerned at its initial value, so a bad
// default never stops the parsing. Empty text gives an untouched value without a warning.
ECS::ScriptPropertyValue ParseDefaultValue(const std::string& text, ScriptPropertyType type)
{
    ECS::ScriptPropertyValue value;
    if (text.empty()) {
        return value;
    }
    switch (type) {
    case ScriptPropertyType::Int:
    // std::stoi reads the leading number and ignores the rest, so "12abc" gives 12; text that
    // starts with no number is warned about.
    case ScriptPropertyType::Enum: Convert(text, "stoi", [&] { value.intValue = std::stoi(text); }); break;
    case ScriptPropertyType::Float: {
        // A literal such as "5.0f" loses its suffix first. The warning still shows the text as
        // written.
        std::string number = text;
        if (number.back() == 'f' || number.back() == 'F') {
            number.pop_back();
        }
        Convert(text, "stof", [&] { value.floatValue = std::stof(number); });
        break;
    }
    case ScriptPropertyType::Bool: value.boolValue = text == "true" || text == "1"; break;
    case ScriptPropertyType::String:
        // One pair of enclosing quotes is removed, and the length test keeps a lone quote mark
        // from counting as both ends. Text without quotes is taken as it is.
        value.stringValue =
            text.size() >= 2 && text.front() == '"' && text.back() == '"' ? text.substr(1, text.size() - 2) : text;
        break;
    case ScriptPropertyType::Vector2:
    case ScriptPropertyType::Vector3:
    case ScriptPropertyType::Vector4: {
        std::vector<float> numbers;
        Cursor c{text};
        while (!c.AtEnd()) {
            const auto number = c.Number();
            if (!number) {
                // Number leaves the position alone when it fails, so this step is what keeps the
                // loop moving.
                ++c.pos;
                continue;
            }
            if (c.Peek() == 'f') {
                ++c.pos;
            }
            float parsed = 0.0f;
            if (!Convert(text, "stof", [&] { parsed = std::stof(std::string(*number)); })) {
                // The vector fields are filled only after the loop, so a number that fails leaves
                // all of them at their initial values.
                return value;
            }
            numbers.push_back(parsed);
        }
        if (numbers.size() >= 2) {
            value.vector2Value = {numbers[0], numbers[1]};
        }
        if (numbers.size() >= 3) {
            value.vector3Value = {numbers[0], numbers[1], numbers[2]};
        }
        if (numbers.size() >= 4) {
            value.vector4Value = {numbers[0], numbers[1], numbers[2], numbers[3]};
        }
        break;
    }
    case ScriptPropertyType::Entity:
        // "0" needs no conversion and leaves the field as it was initialised.
        if (text != "0") {
            Convert(text, "stoull", [&] { value.entityValue = std::stoull(text, nullptr, 10); });
        }
        break;
    }
    return value;
}

// The property starts with its value equal to its default and not marked as overridden, so
// ApplyProperties uses the default until something sets an override.
ECS::ScriptProperty ToScriptProperty(const ParsedScriptProperty& parsed)
{
    ECS::ScriptProperty property;
    property.name = parsed.name;
    property.type = static_cast<uint8_t>(parsed.type);
    property.rangeMin = parsed.min;
    property.rangeMax = parsed.max;
    property.hasRange = parsed.hasRange;
    property.tooltip = parsed.tooltip;
    property.header = parsed.header;
    property.defaultValue = ParseDefaultValue(parsed.defaultText, parsed.type);
    property.value = property.defaultValue;
    property.overridden = false;
    return property;
}

// Entries keep their order and new names go to the end. Properties no longer declared in the
// script are left in the list.
void MergeScriptProperties(std::vector<ECS::ScriptProperty>& properties,
                           const std::vector<ParsedScriptProperty>& parsed)
{
    for (const ParsedScriptProperty& annotation : parsed) {
        ECS::ScriptProperty converted = ToScriptProperty(annotation);
        // This pointer into the vector stays valid because push_back runs only when nothing was
        // found, and that round ends there. When a name is declared twice, the second declaration
        // updates the entry the first one added.
        ECS::ScriptProperty* existing = nullptr;
        for (ECS::ScriptProperty& property : properties) {
            if (property.name == converted.name) {
                existing = &property;
                break;
            }
        }
        if (existing == nullptr) {
            properties.push_back(std::move(converted));
            continue;
        }
        // Everything that comes from the script is replaced, but value and overridden are
        // deliberately not among the fields copied, so an override survives a change of the
        // script.
        existing->type = converted.type;
        existing->defaultValue = std::move(converted.defaultValue);
        existing->rangeMin = converted.rangeMin;
        existing->rangeMax = converted.rangeMax;
        existing->hasRange = converted.hasRange;
        existing->tooltip = std::move(converted.tooltip);
        existing->header = std::move(converted.header);
    }
}

} // namespace Orvek::Scripting
