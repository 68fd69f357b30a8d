#pragma once

#include <cstddef>
#include <string>

namespace Orvek::Build {

/// The obfuscation key packs are written with (a build setting, ORVEK_PACK_KEY). It hides content from a
/// casual look only; it is not a secret and never appears in the log.
std::string DefaultPackKey();

/// XORs block in place with key, key position 0 at block[0]; an empty key leaves the bytes as they are.
void ApplyPackObfuscation(unsigned char* block, std::size_t length, const std::string& key);

} // namespace Orvek::Build
