/*
 * Registers the print nodes, which turn a message value into text and write it to the SCRIPT log
 * at one of three levels. RegisterPrint builds the shared node shape and Printer supplies the
 * body, with the level fixed at registration. At run time the body adds the text from MessageText
 * to a prefix, logs the line and moves the flow to the first output.
 */
#include <cstdio>
#include <string>

#include "Logging/Logger.h"
#include "VisualScript/NodeBuilder.h"
#include "VisualScript/NodeRegistry.h"
#include "VisualScript/Nodes/BuiltinNodeFamilies.h"

namespace Orvek::VisualScript {

namespace {

enum class PrintLevel { Info, Warn, Error };

std::string FormatFloat(float value)
{
    // The longest finite float takes 47 characters in this format (sign, 39 digits, point and six
    // decimals), so 64 bytes hold it with its terminator.
    char text[64];
    // "%f" gives six decimals whatever the value, so 1.5 prints as "1.500000".
    std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
    return text;
}

/// The message's text by its alternative; only the plain print shows a Vector3.
std::string MessageText(const Value& value, bool showsVector3)
{
    // std::visit needs a result for whatever kind the value holds, so the kinds that are not shown
    // have overloads too, and those return empty text.
    struct Visitor {
        bool showsVector3;
        std::string operator()(bool flag) const { return flag ? "true" : "false"; }
        std::string operator()(int32_t number) const { return std::to_string(number); }
        std::string operator()(float number) const { return FormatFloat(number); }
        std::string operator()(const std::string& text) const { return text; }
        std::string operator()(const Math::Vector3& v) const
        {
            // A Vector3 of 1, 2, 3 prints as "(1.000000, 2.000000, 3.000000)" at Info level and as
            // nothing at the other two.
            return showsVector3 ? "(" + FormatFloat(v.x) + ", " + FormatFloat(v.y) + ", " + FormatFloat(v.z) + ")"
                                : std::string();
        }
        std::string operator()(const Math::Vector2&) const { return {}; }
        std::string operator()(const Math::Vector4&) const { return {}; }
        std::string operator()(uint64_t) const { return {}; }
    };
    return std::visit(Visitor{showsVector3}, value);
}

// The level is captured by value because the returned function outlives this call.
ExecuteFunction Printer(PrintLevel level)
{
    return [level](ExecutionContext& context, const std::vector<Value>& inputs, std::vector<Value>&) {
        std::string line = "[VisualScript] ";
        // Without an input the prefix is still logged on its own.
        if (!inputs.empty()) {
            line += MessageText(inputs[0], level == PrintLevel::Info);
        }
        // The message is an argument, never the format: a "%" in it prints as itself.
        switch (level) {
        case PrintLevel::Info: ORVEK_LOG_INFO(SCRIPT, "%s", line.c_str()); break;
        case PrintLevel::Warn: ORVEK_LOG_WARN(SCRIPT, "%s", line.c_str()); break;
        case PrintLevel::Error: ORVEK_LOG_ERROR(SCRIPT, "%s", line.c_str()); break;
        }
        // Index 0 is the node's single exec output, so the flow goes on after the print.
        context.nextExecIndex = 0;
    };
}

void RegisterPrint(NodeRegistry& registry, const char* typeId, const char* title, const char* description,
                   Math::Vector3 colour, std::vector<std::string> keywords, PrintLevel level)
{
    NodeBuilder(typeId, title, description)
        .Look({NodeCategory::Debug, colour})
        .Flags(FlagBits(NodeFlag::DebugPrint))
        .Inputs({MakeExecInputPin(""), MakeStringPin("Message", In, "")})
        .Outputs({MakeExecOutputPin("")})
        .Keywords(std::move(keywords))
        .Execute(registry, Printer(level));
}

} // namespace

void RegisterDebugNodes(NodeRegistry& registry)
{
    RegisterPrint(registry, "Debug_Print", "Print String", "Print a message to the console", {0.5f, 0.3f, 0.5f},
                  {"print", "log", "debug", "console", "output"}, PrintLevel::Info);
    RegisterPrint(registry, "Debug_PrintWarning", "Print Warning", "Print a warning message to the console",
                  {0.6f, 0.5f, 0.2f}, {"print", "warn", "warning", "log", "debug"}, PrintLevel::Warn);
    RegisterPrint(registry, "Debug_PrintError", "Print Error", "Print an error message to the console",
                  {0.7f, 0.2f, 0.2f}, {"print", "error", "log", "debug"}, PrintLevel::Error);
}

} // namespace Orvek::VisualScript
