// Reads arbitrary text as the JSON of a node graph (first byte even) or of a dialogue tree (odd), as the scene
// records that hold them do: a type error fails the load, which is reported, not fatal. A graph or tree that
// reads is written, and the written document must read again and write the same: the writer may never produce
// what the reader refuses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Scene/DialogueTreeJson.h"
#include "Scene/NodeGraphJson.h"

namespace {

using Orvek::Scene::Json;

template <typename Read, typename Write>
void RoundTrip(const std::string& text, Read read, Write write)
{
    std::string written;
    try {
        written = write(read(Json::parse(text))).dump();
    } catch (const Json::exception&) {
        return;
    }
    try {
        if (write(read(Json::parse(written))).dump() != written) {
            std::abort(); // reading the written document changed it
        }
    } catch (const Json::exception&) {
        std::abort(); // a written document did not read again
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1u) == 0) {
        RoundTrip(text, Orvek::Scene::DeserializeNodeGraph, Orvek::Scene::SerializeNodeGraph);
    } else {
        RoundTrip(text, Orvek::Scene::DialogueTreeFromJson, Orvek::Scene::DialogueTreeToJson);
    }
    return 0;
}
