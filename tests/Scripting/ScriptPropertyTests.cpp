/*
 * Checks how script properties travel from source text to a live object. Most of the tests work on
 * plain strings and vectors: the parser turns declarations into records, the default texts become
 * typed values, and the records are merged into the list a scene has stored. The last test
 * compiles a real script through the fixture's host and applies a property list to an instance of
 * its class. The expected results pin down odd inputs as well as ordinary ones, so a change in the
 * parser's tolerance shows up here as a named snippet or field.
 */
#include "ECS/Components/BehaviourComponents.h"
#include "ScriptTestFixture.h"
#include "Scripting/ScriptPropertyParser.h"

namespace Orvek::Scripting {
namespace {

using Type = ScriptPropertyType;

// Builds an expected record with tooltip, header and range left as constructed. The snippet test
// compares whole records, so the parser must leave those fields alone too when the declaration
// does not give them.
ParsedScriptProperty Record(const char* type, const char* name, const char* defaultText, Type kind)
{
    ParsedScriptProperty p;
    p.typeName = type;
    p.name = name;
    p.defaultText = defaultText;
    p.type = kind;
    return p;
}

// Takes the record by value, so the range lands in a copy and calls can be nested inside the case
// table.
ParsedScriptProperty WithRange(ParsedScriptProperty p, float min, float max)
{
    p.min = min;
    p.max = max;
    p.hasRange = true;
    return p;
}

// Runs each snippet through the parser and compares the complete list of records, so an extra
// record fails just as a missing one does.
TEST(ScriptPropertyParser, SnippetsGiveTheirRecords)
{
    ParsedScriptProperty tipped = Record("int", "lives", "3", Type::Int);
    tipped.tooltip = "How many";
    tipped.header = "Player";
    ParsedScriptProperty badRange = Record("float", "f", "", Type::Float);
    badRange.min = 0.0f; // "." does not convert: no range, min keeps nothing
    struct Case {
        const char* snippet;
        std::vector<ParsedScriptProperty> records;
    };
    // Rules worth knowing before touching the grammar: the default text ends at the first
    // semicolon even inside quotes, so "a;b" leaves a quote and an a. A range bound with an f
    // suffix gives no range, while a default keeps its suffix as text. A property behind a comment
    // sign is still found. A type name the parser does not know, such as Game::Mode, is recorded
    // as Float, and so is uint. A blank between the equals sign and the semicolon decides whether
    // an empty default gives a record or none.
    const Case cases[] = {
        {"[Property] float speed = 4.5f;", {Record("float", "speed", "4.5f", Type::Float)}},
        {"[Property] float speed;", {Record("float", "speed", "", Type::Float)}},
        {"[ Property Range(0, 10) ]\n  float speed   =  2  ;",
         {WithRange(Record("float", "speed", "2", Type::Float), 0, 10)}},
        {"[Property Range(0.5f, 1)] float a = 1;", {Record("float", "a", "1", Type::Float)}},
        {"[Property Range(-1.5,2)] float a;", {WithRange(Record("float", "a", "", Type::Float), -1.5f, 2)}},
        {"[Property Range(., 1)] float f;", {badRange}},
        {"[Property Header(\"Player\") Tooltip( \"How many\" )] int lives = 3;", {tipped}},
        {"[Property] string s = \"a;b\";", {Record("string", "s", "\"a", Type::String)}},
        {"[Property] Vector3 dir = Vector3(0, 1, 0);", {Record("Vector3", "dir", "Vector3(0, 1, 0)", Type::Vector3)}},
        {"[Property] Game::Mode m = 2;", {Record("Game::Mode", "m", "2", Type::Float)}},
        {"[Property] uint64 target; [Property] Entity other = 0;",
         {Record("uint64", "target", "", Type::Entity), Record("Entity", "other", "0", Type::Entity)}},
        {"[Property] double d; [Property] uint u; [Property] int32 i; [Property] bool b = true;",
         {Record("double", "d", "", Type::Float), Record("uint", "u", "", Type::Float),
          Record("int32", "i", "", Type::Int), Record("bool", "b", "true", Type::Bool)}},
        {"// [Property] int commented = 1;", {Record("int", "commented", "1", Type::Int)}},
        {"[Property] int x = 1", {}},                                  // no semicolon
        {"[Property] Foo@ handle;", {}},                               // handle types are not properties
        {"[property] int lower;", {}},                                 // the word is case-sensitive
        {"[Property] int a = ;", {Record("int", "a", "", Type::Int)}}, // a lone blank is the text, trimmed
        {"[Property] int a =;", {}},
        {"int[] list; [Property] int n = 5; arr[0] = 1;", {Record("int", "n", "5", Type::Int)}},
    };
    // The snippet is streamed into the failure message because all rows share this one assertion.
    for (const Case& c : cases) {
        EXPECT_EQ(ParseScriptProperties(c.snippet), c.records) << c.snippet;
    }
}

// Guards against matching whose stack depth or running time grows badly with the length of the
// script.
TEST(ScriptPropertyParser, ALongScriptDoesNotExhaustTheStack)
{
    // 4 MiB of blanks with an opening bracket every 64 characters gives 65536 openings that lead
    // to no property. The one real declaration at the very end must still be found.
    std::string source(4 * 1024 * 1024, ' ');
    for (std::size_t i = 0; i < source.size(); i += 64) {
        source[i] = '[';
    }
    source += "] [Property] int last = 9;";
    const auto parsed = ParseScriptProperties(source);
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].name, "last");

    // Openings that each reach for the one far ']' or ';'.
    std::string properties;
    // The first text repeats a 10-character opening 104858 times before its single closing
    // bracket; the second repeats a 21-character declaration 49933 times before its single
    // semicolon. Scanning to the far end again from every opening would make the work quadratic.
    std::string defaults;
    while (properties.size() < 1024 * 1024) {
        properties += "[Property ";
        defaults += "[Property] int a = 1 ";
    }
    // Each text must collapse to exactly one record. Only its type is checked, not which of the
    // repeated openings supplied it.
    for (const std::string& text : {properties + "] int b = 2;", defaults + ";"}) {
        const auto one = ParseScriptProperties(text);
        ASSERT_EQ(one.size(), 1u);
        EXPECT_EQ(one[0].type, ScriptPropertyType::Int);
    }
}

// Conversion does not report errors: text that does not fit the kind gives zero, false or a
// default vector. Integers stop at the first character that is no digit, so 3.9 gives 3, and a
// number too large for the integer gives 0 instead of a clamped value.
TEST(ScriptPropertyParser, DefaultValuesByKind)
{
    EXPECT_EQ(ParseDefaultValue("3.9", Type::Int).intValue, 3);
    EXPECT_EQ(ParseDefaultValue("abc", Type::Int).intValue, 0);
    EXPECT_EQ(ParseDefaultValue("99999999999", Type::Int).intValue, 0);
    EXPECT_EQ(ParseDefaultValue(" -4", Type::Enum).intValue, -4);
    EXPECT_FLOAT_EQ(ParseDefaultValue("4.5f", Type::Float).floatValue, 4.5f);
    EXPECT_FLOAT_EQ(ParseDefaultValue("1e3", Type::Float).floatValue, 1000.0f);
    // The comparison is case-sensitive, so TRUE counts as false, while the digit 1 is accepted as
    // true.
    EXPECT_FALSE(ParseDefaultValue("TRUE", Type::Bool).boolValue);
    EXPECT_TRUE(ParseDefaultValue("1", Type::Bool).boolValue);
    EXPECT_EQ(ParseDefaultValue("\"hi\"", Type::String).stringValue, "hi");
    // Quotes are removed only as a pair. This text is what the parser yields for a string that
    // contains a semicolon, and it stays as it is.
    EXPECT_EQ(ParseDefaultValue("\"a", Type::String).stringValue, "\"a");
    const auto v = ParseDefaultValue("Vector3(0, 1, 0)", Type::Vector3);
    EXPECT_EQ(v.vector3Value, Math::Vector3(3, 0, 1)); // the type name's digit counts
    // One call fills the vectors of all three widths from the same run of numbers, here 3, 0, 1,
    // 0, and each width takes as many as it needs.
    EXPECT_EQ(v.vector2Value, Math::Vector2(3, 0));
    EXPECT_EQ(v.vector4Value, Math::Vector4(3, 0, 1, 0));
    EXPECT_EQ(ParseDefaultValue("(1.5f, -2)", Type::Vector2).vector2Value, Math::Vector2(1.5f, -2));
    // Two numbers are too few for three components, so nothing is written, not even the first two.
    EXPECT_EQ(ParseDefaultValue("(1, 2)", Type::Vector3).vector3Value, Math::Vector3());
    EXPECT_EQ(ParseDefaultValue("42", Type::Entity).entityValue, 42u);
    EXPECT_EQ(ParseDefaultValue("x", Type::Entity).entityValue, 0u);
}

// Entries are matched by name. The script decides type, default and range, while a value
// overridden in the scene survives.
TEST(ScriptPropertyParser, MergeKeepsTheScenesValue)
{
    std::vector<ECS::ScriptProperty> properties(2);
    properties[0].name = "speed";
    properties[0].type = 0;
    properties[0].value.floatValue = 9.0f;
    properties[0].overridden = true;
    properties[1].name = "fromScene";
    MergeScriptProperties(properties, ParseScriptProperties("[Property Range(0, 20)] float speed = 4; "
                                                            "[Property] int count = 2;"));
    ASSERT_EQ(properties.size(), 3u);
    // The stored type moves from 0 to 1, the number for Float, because the script's declaration
    // wins over what the scene had saved.
    EXPECT_EQ(properties[0].type, 1);
    EXPECT_FLOAT_EQ(properties[0].defaultValue.floatValue, 4.0f);
    EXPECT_FLOAT_EQ(properties[0].value.floatValue, 9.0f);
    EXPECT_TRUE(properties[0].overridden);
    EXPECT_TRUE(properties[0].hasRange);
    EXPECT_FLOAT_EQ(properties[0].rangeMax, 20.0f);
    // An entry the script does not declare is kept in its place, and new ones are appended after
    // it with their value taken from the default.
    EXPECT_EQ(properties[1].name, "fromScene");
    EXPECT_EQ(properties[2].name, "count");
    EXPECT_EQ(properties[2].value.intValue, 2);
}

class ApplyPropertiesTest : public Testing::ScriptFixture {};

// Offers each field a property of a fitting or a foreign kind. A mismatch must leave the field's
// initial value untouched, which is why most fields start at something other than zero.
TEST_F(ApplyPropertiesTest, WritesMatchingFieldKindsOnly)
{
    // The order of these declarations matters: the checks below address the fields by index, from
    // small at 0 to asFloat at 11.
    Write("scripts/P.as", R"(
enum Mode { A, B, C }
class P {
    int8 small = 1; int64 wide = 1; uint8 narrow = 1; float f = 1; double d = 1; bool on = false;
    string s = "x"; Vector3 v; Vector2 v2; uint64 target = 0; Mode mode = A; int asFloat = 7;
})");
    ASSERT_TRUE(host.CompileScript("scripts/P.as"));
    asIScriptObject* object = host.CreateInstance("scripts_P", "P");
    ASSERT_NE(object, nullptr);

    // Fills only the default value, so the writes expected below must come from there.
    const auto property = [](const char* name, Type type, auto set) {
        ECS::ScriptProperty p;
        p.name = name;
        p.type = static_cast<uint8_t>(type);
        set(p.defaultValue);
        return p;
    };
    // The mismatches are narrow (an Int offered to a uint8), v2 (a Vector3 offered to a Vector2)
    // and asFloat (a Float offered to an int). The entry named missing has no field at all and
    // must simply be passed over.
    const std::vector<ECS::ScriptProperty> properties = {
        property("small", Type::Int, [](auto& v) { v.intValue = 0x1FF; }),
        property("wide", Type::Int, [](auto& v) { v.intValue = -5; }),
        property("narrow", Type::Int, [](auto& v) { v.intValue = 9; }),
        property("f", Type::Float, [](auto& v) { v.floatValue = 2.5f; }),
        property("d", Type::Float, [](auto& v) { v.floatValue = 0.5f; }),
        property("on", Type::Bool, [](auto& v) { v.boolValue = true; }),
        property("s", Type::String, [](auto& v) { v.stringValue = "hello"; }),
        property("v", Type::Vector3,
                 [](auto& v) {
                     v.vector3Value = {1, 2, 3};
                 }),
        property("v2", Type::Vector3,
                 [](auto& v) {
                     v.vector3Value = {1, 2, 3};
                 }),
        property("target", Type::Entity, [](auto& v) { v.entityValue = 77; }),
        property("mode", Type::Enum, [](auto& v) { v.intValue = 2; }),
        property("asFloat", Type::Float, [](auto& v) { v.floatValue = 3.0f; }),
        property("missing", Type::Int, [](auto&) {}),
    };
    host.ApplyProperties(object, properties);
    // Returns the raw address of a field, so each cast below must name the C++ type with the same
    // layout as the script type.
    const auto field = [object](asUINT i) { return object->GetAddressOfProperty(i); };
    // 0x1FF is cut to its low byte 0xFF, which reads as -1 in a signed 8-bit field.
    EXPECT_EQ(*static_cast<int8_t*>(field(0)), -1);
    EXPECT_EQ(*static_cast<int64_t*>(field(1)), -5);
    EXPECT_EQ(*static_cast<uint8_t*>(field(2)), 1);
    EXPECT_FLOAT_EQ(*static_cast<float*>(field(3)), 2.5f);
    EXPECT_DOUBLE_EQ(*static_cast<double*>(field(4)), 0.5);
    EXPECT_TRUE(*static_cast<bool*>(field(5)));
    EXPECT_EQ(*static_cast<std::string*>(field(6)), "hello");
    EXPECT_EQ(*static_cast<Math::Vector3*>(field(7)), Math::Vector3(1, 2, 3));
    EXPECT_EQ(*static_cast<Math::Vector2*>(field(8)), Math::Vector2());
    EXPECT_EQ(*static_cast<uint64_t*>(field(9)), 77u);
    // A script enum is stored as a 32-bit integer here, so the value 2 selects C.
    EXPECT_EQ(*static_cast<int32_t*>(field(10)), 2);
    EXPECT_EQ(*static_cast<int32_t*>(field(11)), 7);
    host.ReleaseInstance(object);
}

} // namespace
} // namespace Orvek::Scripting
