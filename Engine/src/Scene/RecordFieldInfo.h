#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Orvek::Scene {

/// One key of a record as the game maker's reference shows it, worked out from the field list that reads and
/// writes it.
struct RecordFieldInfo {
    std::string key;
    std::string type;         ///< "float", "uint8", "Vector3", "list of string", "list of records", ...
    std::string defaultValue; ///< the default as the record writes it (JSON text); empty when it is not written
    std::string limits;       ///< how a read value is taken ("0 to 2", "cut to 64 bytes"); empty: as it is
    bool ranged = false;      ///< an integer code taken only within [low, high]
    int64_t low = 0;
    int64_t high = 0;
    /// An enumeration's values with the names its header gives them; empty for a code named by number only.
    std::vector<std::pair<int64_t, std::string>> codeNames;
    std::vector<RecordFieldInfo> elements; ///< a list of records: the fields of each
};

} // namespace Orvek::Scene
