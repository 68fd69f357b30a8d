#pragma once

#include "ECS/Data/DialogueTree.h"
#include "Scene/JsonValues.h"

// The JSON form of a dialogue tree, the only stored form of one (the "dialogueTree" of a "dialogue" record).
// The tree type itself stays free of JSON, as the node graph's does.
namespace Orvek::Scene {

/// A tree from its object: absent keys keep their defaults, wrong shapes ("nodes" not an array, a short
/// colour) are ignored, and a present key of the wrong JSON type raises the JSON library's type error. Node
/// references are read as they stand; nothing is logged.
GUI::DialogueTree DialogueTreeFromJson(const Json& document);

/// The tree's object with every key of every node; reading it back gives the same tree, except that a type
/// or operator out of range comes back as Text or Equals.
Json DialogueTreeToJson(const GUI::DialogueTree& tree);

} // namespace Orvek::Scene
