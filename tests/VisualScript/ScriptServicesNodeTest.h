#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GraphBuilder.h"
#include "Scripting/ScriptServices.h"

namespace Orvek::Testing {

/// A node test with the node library's services as one value, as the player binds them; each test sets what it
/// uses, and every body it runs reaches them.
class ScriptServicesNodeTest : public ::testing::Test {
protected:
    Scripting::ScriptServices services;

    NodeRun RunNode(const std::string& typeId, const std::vector<VisualScript::Value>& inputs,
                    VisualScript::ExecutionContext on = {})
    {
        on.services = &services;
        return Testing::RunNode(typeId, inputs, on);
    }
    VisualScript::Value EvaluateNode(const std::string& typeId, const std::vector<VisualScript::Value>& inputs,
                                     VisualScript::ExecutionContext on = {})
    {
        on.services = &services;
        return Testing::EvaluateNode(typeId, inputs, on);
    }
};

} // namespace Orvek::Testing
