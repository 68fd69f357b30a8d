#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Orvek {

/// Opens the file at path, reads count bytes from offset into buffer and closes the file again, all three in
/// one call into the kernel where it offers a submission ring for them (each call into the kernel is costly on
/// a virtual machine). True only when all count bytes arrived; false says nothing of why (no ring, no such
/// file, a short read): the caller then reads the plain way, which finds and reports the reason. Each thread
/// keeps a ring of its own; no file stays open between calls.
bool ReadRangeInOneCall(const std::string& path, uint64_t offset, void* buffer, std::size_t count);

} // namespace Orvek
