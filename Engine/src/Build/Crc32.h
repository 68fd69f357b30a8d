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

/// XORs length bytes in place with a mask that repeats every period bytes (byte i with mask[i % period]), then
/// UpdateCRC32 over the result, in one walk of the bytes where the processor folds 256 bytes a step (a period
/// that is a multiple of 256 lets it).
uint32_t UnmaskAndUpdateCRC32(uint32_t state, uint8_t* bytes, std::size_t length, const uint8_t* mask,
                              std::size_t period);

} // namespace Orvek::Build
