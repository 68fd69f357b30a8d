#pragma once

#include <vector>

#include "ECS/Entity.h"
#include "VisualScript/NodeDefinition.h"

namespace Orvek::Testing {

/// Node types of the tests alone ("Test_" prefix), registered once into the process registry:
///   Test_Record     execute, one Any input: appends it to RecordedValues(), continues on its output
///   Test_Throw      execute: throws std::runtime_error("boom")
///   Test_ClearWorld execute: empties the context's World, continues
///   Test_AddScripts execute: adds visual scripts to 64 new entities (their pool grows and moves), continues
///   Test_RemoveSelf execute: removes the running entity's visual script, continues
///   Test_Store      execute, one Any input "In": writes it to its output "Out", continues
///   Test_Int        pure, no inputs: int 7, counting its evaluations in PureEvaluations()
///   Test_Echo       pure, one Any input: returns it
void RegisterTestNodes();

std::vector<VisualScript::Value>& RecordedValues();
int& PureEvaluations();

} // namespace Orvek::Testing
