/*
 * Assembles dialogue trees in memory for tests. Node calls append to the tree in call order, and
 * Root names the id where a conversation starts; ids are not checked, so broken trees can be built
 * on purpose.
 */
#pragma once

#include <string>
#include <vector>

#include "ECS/Data/DialogueTree.h"

// Small trees for the dialogue tests, one node per call.
namespace Orvek::Testing {

struct TreeBuilder {
    GUI::DialogueTree tree;

    // The returned reference is good only until the next node is added, since push_back may move
    // the list.
    GUI::DialogueNode& Add(uint32_t id, GUI::DialogueNodeType type, uint32_t next = 0)
    {
        GUI::DialogueNode node;
        node.id = id;
        node.type = type;
        node.nextNodeId = next;
        tree.nodes.push_back(node);
        return tree.nodes.back();
    }
    GUI::DialogueNode& Text(uint32_t id, std::string text, uint32_t next = 0, std::string speaker = {})
    {
        GUI::DialogueNode& node = Add(id, GUI::DialogueNodeType::Text, next);
        node.text = std::move(text);
        node.speakerName = std::move(speaker);
        return node;
    }
    GUI::DialogueNode& Choice(uint32_t id, std::string text, const std::vector<std::pair<std::string, uint32_t>>& to)
    {
        GUI::DialogueNode& node = Add(id, GUI::DialogueNodeType::Choice);
        node.text = std::move(text);
        for (const auto& [choiceText, target] : to) {
            // Starts without a condition; tests that need one set hasCondition and showCondition
            // afterwards.
            node.choices.push_back({choiceText, target, {}, false});
        }
        return node;
    }
    TreeBuilder& Root(uint32_t id)
    {
        tree.rootNodeId = id;
        return *this;
    }
};

} // namespace Orvek::Testing
