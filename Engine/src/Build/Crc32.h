#pragma once

#include <cstddef>
#include <cstdint>

namespace Orvek::Build {

/// Fills the shared CRC-32 lookup table; runs its work once per process, safe from several threads.
void BuildCRC32Table();

/// CRC-32 (reflected polynomial 0xEDB88320, zlib/PNG flavour) of length bytes; 0 for no bytes.
/// An integrity check only: it says nothing about who wrote the data.
uint32_t ComputeCRC32(const void* data, std::size_t length);

/// The running CRC-32 state after length more bytes: start from 0xFFFFFFFF, complement the last state. Lets a
/// caller check a block in stretches (each while it is still in the cache) with the result of ComputeCRC32.
uint32_t UpdateCRC32(uint32_t state, const void* data, std::size_t length);

} // namespace Orvek::Build
