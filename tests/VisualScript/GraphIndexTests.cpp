/*
 * Checks that an index built once over a graph and its metadata map still finds the right entry
 * after the map has changed. Each table row changes the map in one way, and the test then compares
 * FindMeta with a plain find for each of the six nodes. The graph itself stays as it was.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ECS/Components/BehaviourComponents.h"
#include "VisualScript/GraphIndex.h"
#include "VisualScript/NodeRegistry.h"

namespace Orvek::VisualScript {
namespace {

using MetaMap = ECS::VisualScriptNodeMetaMap;

/// Nodes 1 to 6, each with metadata that names its own id, in a map with room to spare: an insert does not
/// rehash it.
struct IndexedGraph {
    IndexedGraph()
    {
        meta.reserve(64);
        for (uint32_t id = 1; id <= 6; ++id) {
            GraphNode& node = graph.nodes.emplace_back();
            node.id = id;
            meta[id].nodeType = "type " + std::to_string(id);
        }
    }
    NodeGraph graph;
    MetaMap meta;
};

/// A change to the metadata after the index was built, which FindMeta must see as a search would.
struct MetaChange {
    const char* name;
    std::function<void(MetaMap&)> change;
};

const MetaChange kMetaChanges[] = {
    {"none", [](MetaMap&) {}},
    {"an entry erased", [](MetaMap& meta) { meta.erase(3); }},
    {"an entry erased and made again",
     [](MetaMap& meta) {
         // The new entry is another object than the erased one, so an address noted earlier must
         // not be used for it.
         meta.erase(4);
         meta[4].nodeType = "again";
     }},
    {"more buckets", [](MetaMap& meta) { meta.rehash(meta.bucket_count() * 8); }},
    {"the map replaced by a copy of itself",
     [](MetaMap& meta) {
         // The contents stay equal while the entries live at new addresses.
         MetaMap copy = meta;
         meta = std::move(copy);
     }},
    {"an id of the same bucket put in front",
     [](MetaMap& meta) {
         // The new id leaves the same remainder as 5: with 67 buckets it is 72. The asserts
         // confirm that it shares the bucket and comes first. A failed one leaves just this
         // lambda, and the test goes on.
         const auto buckets = static_cast<uint32_t>(meta.bucket_count());
         meta[5 + buckets].nodeType = "neighbour of 5";
         ASSERT_EQ(meta.bucket_count(), buckets) << "no rehash";
         ASSERT_EQ(meta.begin(meta.bucket(5))->first, 5 + buckets) << "in front of 5";
     }},
    {"fewer buckets than a noted bucket's number",
     [](MetaMap& meta) {
         for (uint32_t id = 2; id <= 6; ++id) {
             meta.erase(id);
         }
         // With one entry left, rehash(0) lets the map shrink.
         meta.rehash(0);
         ASSERT_LT(meta.bucket_count(), 6u);
     }},
    {"every entry gone", [](MetaMap& meta) { meta.clear(); }},
};

class GraphIndexMeta : public ::testing::TestWithParam<MetaChange> {};

TEST_P(GraphIndexMeta, FindsWhatASearchFinds)
{
    IndexedGraph built;
    const GraphIndex index(built.graph, built.meta, NodeRegistry::Instance());
    GetParam().change(built.meta);
    for (uint32_t id = 1; id <= 6; ++id) {
        SCOPED_TRACE(id);
        const int32_t slot = index.NodeSlot(id);
        ASSERT_NE(slot, GraphIndex::kNone);
        const auto found = built.meta.find(id);
        // Compares addresses, not contents: a copy of the right metadata would fail.
        EXPECT_EQ(index.FindMeta(built.meta, slot, id), found == built.meta.end() ? nullptr : &found->second);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, GraphIndexMeta, ::testing::ValuesIn(kMetaChanges),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

} // namespace
} // namespace Orvek::VisualScript
