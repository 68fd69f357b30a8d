/*
 * Appends JSON text straight to the caller's string in the layout of the library's dump, without
 * building a tree. A stack holds, for each open bracket, whether it is an array and whether it is
 * still empty; commas and line breaks follow from it. In an object Key writes the separator, in an
 * array each value does so through BeforeValue, so every Key is followed by exactly one value and
 * every Begin call needs its matching End. The string is held by reference and must outlive the
 * writer.
 */
#include "Scene/RecordTextWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

#include "Scene/JsonValues.h"

namespace Orvek::Scene {

namespace JsonText {

void AppendNumber(std::string& out, double value)
{
    // The library's to_chars expects a finite value, so NaN and the infinities have to leave
    // before it.
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    // The library's own formatter, so that the digits are its digits in every case.
    char digits[64];
    char* end = nlohmann::detail::to_chars(digits, digits + sizeof(digits), value);
    out.append(digits, static_cast<std::size_t>(end - digits));
}

void AppendUnsigned(std::string& out, uint64_t value)
{
    // The longest 64-bit value takes 20 characters, so the conversion cannot run out of room and
    // its error code is not read.
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof(digits), value);
    out.append(digits, written.ptr);
}

void AppendSigned(std::string& out, int64_t value)
{
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof(digits), value);
    out.append(digits, written.ptr);
}

void AppendString(std::string& out, std::string_view text)
{
    // Printable ASCII other than the quote and the backslash is written as it stands (0x7F included: the
    // library escapes it only when asked for ASCII output). Anything else goes to the library itself: its
    // escapes, its UTF-8 checks and the error its strict handler raises.
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte <= 0x7F && byte != '"' && byte != '\\';
    });
    if (plain) {
        // One growth of the string for the quotes and the text.
        const std::size_t at = out.size();
        // Filling with quotes puts both outer ones in place at once: for ab, four quotes are
        // appended and the middle two are then overwritten. Empty text leaves just the pair.
        out.append(text.size() + 2, '"');
        std::memcpy(out.data() + at + 1, text.data(), text.size());
        return;
    }
    nlohmann::detail::serializer<Json> serializer(nlohmann::detail::output_adapter<char, std::string>(out), ' ');
    serializer.dump(Json(std::string(text)), false, false, 0);
}

} // namespace JsonText

// An indent of 0 still counts as pretty: values go on lines of their own, with no leading spaces.
// Only a negative indent gives compact text.
RecordTextWriter::RecordTextWriter(std::string& out, int32_t indent, unsigned depth)
    : m_Out(out), m_Pretty(indent >= 0), m_Step(indent >= 0 ? static_cast<unsigned>(indent) : 0u), m_BaseDepth(depth)
{
}

// Forgets open levels without writing their closing brackets, and clears the non-finite flag, so
// WroteNonFinite has to be asked before this call.
void RecordTextWriter::Restart(unsigned depth)
{
    m_BaseDepth = depth;
    m_Levels.clear();
    m_NonFinite = false;
}

void RecordTextWriter::NewLine(std::size_t depth)
{
    m_Out.push_back('\n');
    // With base depth 2, depth 1 and a step of 4 this gives 12 spaces.
    m_Out.append((m_BaseDepth + depth) * m_Step, ' ');
}

void RecordTextWriter::BeforeValue()
{
    // Object members get theirs from Key; a top-level value has none.
    if (!m_Levels.empty() && m_Levels.back().array) {
        Separate();
    }
}

void RecordTextWriter::Separate()
{
    // Needs an open level, so Key is valid only between BeginObject and EndObject.
    Level& level = m_Levels.back();
    if (!level.empty) {
        m_Out.push_back(',');
    }
    level.empty = false;
    if (m_Pretty) {
        NewLine(m_Levels.size());
    }
}

void RecordTextWriter::Open(char bracket, bool array)
{
    // Runs before the push, so that the comma and new line belong to the enclosing level and not
    // to the one being opened.
    BeforeValue();
    m_Out.push_back(bracket);
    m_Levels.push_back({array, true});
}

void RecordTextWriter::Close(char bracket)
{
    // Read before the pop discards it. The pop in turn comes before NewLine, so the closing
    // bracket lines up with the line of its opener, one step left of the members. An empty
    // container stays on one line as [] or {}.
    const bool empty = m_Levels.back().empty;
    m_Levels.pop_back();
    if (!empty && m_Pretty) {
        NewLine(m_Levels.size());
    }
    m_Out.push_back(bracket);
}

void RecordTextWriter::BeginObject() { Open('{', false); }
void RecordTextWriter::EndObject() { Close('}'); }
void RecordTextWriter::BeginArray() { Open('[', true); }
void RecordTextWriter::EndArray() { Close(']'); }

void RecordTextWriter::Key(std::string_view key)
{
    Separate();
    JsonText::AppendString(m_Out, key);
    m_Out.append(m_Pretty ? ": " : ":");
}

void RecordTextWriter::Bool(bool value)
{
    BeforeValue();
    m_Out.append(value ? "true" : "false");
}

void RecordTextWriter::Unsigned(uint64_t value)
{
    BeforeValue();
    JsonText::AppendUnsigned(m_Out, value);
}

void RecordTextWriter::Signed(int64_t value)
{
    BeforeValue();
    JsonText::AppendSigned(m_Out, value);
}

void RecordTextWriter::Number(double value)
{
    BeforeValue();
    JsonText::AppendNumber(m_Out, value);
}

void RecordTextWriter::RawFloat(float value)
{
    // As WriteRawFloat: a value that is not finite is stored as 0.
    if (!std::isfinite(value)) {
        m_NonFinite = true;
        value = 0.0f;
    }
    // The digits are those of the widened double: 0.1f comes out as 0.10000000149011612.
    Number(static_cast<double>(value));
}

// Rounds first, so the finite check in RawFloat sees the rounded value.
void RecordTextWriter::Float(float value) { RawFloat(RoundFloat(value)); }

void RecordTextWriter::String(std::string_view text)
{
    BeforeValue();
    JsonText::AppendString(m_Out, text);
}

void RecordTextWriter::Vec2(const Math::Vector2& v)
{
    BeginArray();
    Float(v.x);
    Float(v.y);
    EndArray();
}

void RecordTextWriter::Vec3(const Math::Vector3& v)
{
    BeginArray();
    Float(v.x);
    Float(v.y);
    Float(v.z);
    EndArray();
}

void RecordTextWriter::Vec4(const Math::Vector4& v)
{
    BeginArray();
    Float(v.x);
    Float(v.y);
    Float(v.z);
    Float(v.w);
    EndArray();
}

void RecordTextWriter::Quat(const Math::Quaternion& q)
{
    BeginArray();
    Float(q.x);
    Float(q.y);
    Float(q.z);
    Float(q.w);
    EndArray();
}

void RecordTextWriter::RawVec3(const Math::Vector3& v)
{
    BeginArray();
    RawFloat(v.x);
    RawFloat(v.y);
    RawFloat(v.z);
    EndArray();
}

void RecordTextWriter::RawQuat(const Math::Quaternion& q)
{
    BeginArray();
    RawFloat(q.x);
    RawFloat(q.y);
    RawFloat(q.z);
    RawFloat(q.w);
    EndArray();
}

void RecordTextWriter::Value(const Json& value)
{
    BeforeValue();
    nlohmann::detail::serializer<Json> serializer(nlohmann::detail::output_adapter<char, std::string>(m_Out), ' ');
    // The last argument is the indentation already reached, in spaces, so that nested lines carry
    // on from here: base depth 1, one open level and a step of 2 give 4. Non-finite numbers inside
    // the value do not set m_NonFinite.
    serializer.dump(value, m_Pretty, false, m_Step, (m_BaseDepth + static_cast<unsigned>(m_Levels.size())) * m_Step);
}

} // namespace Orvek::Scene
