#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Math/Quaternion.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"
#include "Math/Vector4.h"

namespace Orvek::Scene {

/// Numbers and strings exactly as the JSON library's dump prints them (the save's settings: UTF-8 kept as it is,
/// invalid UTF-8 raising the library's error). Every direct record writer goes through these.
namespace JsonText {

/// A double: the library's shortest round-trip digits, ".0" on whole values, "-0.0", null when not finite.
void AppendNumber(std::string& out, double value);
void AppendUnsigned(std::string& out, uint64_t value);
void AppendSigned(std::string& out, int64_t value);
/// A quoted string with the library's escapes; throws the library's type error on invalid UTF-8.
void AppendString(std::string& out, std::string_view text);

} // namespace JsonText

/// Writes one record's value as text, byte for byte what the JSON library's dump of the record's JSON tree
/// would give at the same place: the caller puts keys in ascending byte order, as the library's objects hold
/// them. Floats go through the same rounding and finite check as the tree writers (WriteFloat, WriteRawFloat).
class RecordTextWriter {
public:
    /// indent < 0: compact; otherwise spaces per level. depth: the nesting level of the value written first.
    RecordTextWriter(std::string& out, int32_t indent, unsigned depth);

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    /// A member's key (escaped as any string) and its separator; the member's value follows.
    void Key(std::string_view key);

    void Bool(bool value);
    void Unsigned(uint64_t value);
    void Signed(int64_t value);
    /// A double as it stands (the 1.0 and 0.0 of flags written as numbers).
    void Number(double value);
    /// A float through the scene rounding, as WriteFloat stores it.
    void Float(float value);
    /// A float at its exact value, as WriteRawFloat stores it.
    void RawFloat(float value);
    void String(std::string_view text);
    void Vec2(const Math::Vector2& v);
    void Vec3(const Math::Vector3& v);
    void Vec4(const Math::Vector4& v);
    void Quat(const Math::Quaternion& q);
    void RawVec3(const Math::Vector3& v);
    void RawQuat(const Math::Quaternion& q);
    /// Any JSON value, dumped by the library at this place (for parts of a record with no direct form).
    void Value(const nlohmann::json& value);

    /// Starts another value at depth, keeping what the text holds (and the room of the nesting stack).
    void Restart(unsigned depth);

    /// True once a float that is not finite was written: the tree writers log each such value, so the
    /// caller writes the record again through its tree writer to keep those lines and their order.
    bool WroteNonFinite() const { return m_NonFinite; }

private:
    struct Level {
        bool array = false;
        bool empty = true;
    };

    void BeforeValue();
    /// The comma before every member but the first of the innermost level, and its new line when indented.
    void Separate();
    void Open(char bracket, bool array);
    void Close(char bracket);
    void NewLine(std::size_t depth);

    std::string& m_Out;
    const bool m_Pretty;
    const unsigned m_Step;
    unsigned m_BaseDepth;
    std::vector<Level> m_Levels;
    bool m_NonFinite = false;
};

} // namespace Orvek::Scene
