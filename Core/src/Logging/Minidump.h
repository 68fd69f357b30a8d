#pragma once

#include <cstddef>
#include <cstdint>
#include <ucontext.h>

#include "Logging/CrashReport.h"

namespace Orvek {

class CrashModuleTable;

/// Writes "orvek_crash.dmp": a minidump in the standard layout ("MDMP" header, stream directory) with the
/// system information, the exception record, the faulting thread (registers and stack bytes) and the
/// module list. Everything is written with plain system calls from fixed storage.
namespace Minidump {

inline constexpr uint32_t kSignature = 0x504D444Du; // "MDMP"
inline constexpr uint32_t kVersion = 0xA793u;
inline constexpr uint32_t kThreadListStream = 3;
inline constexpr uint32_t kModuleListStream = 4;
inline constexpr uint32_t kExceptionStream = 6;
inline constexpr uint32_t kSystemInfoStream = 7;
inline constexpr uint32_t kContextSize = 1232;         ///< x86-64 thread context record
inline constexpr uint32_t kContextFlags = 0x0010000Fu; ///< control, integer, segments, floating point
inline constexpr uint16_t kArchitectureAmd64 = 9;
inline constexpr uint32_t kPlatformLinux = 0x8201u;
inline constexpr uint64_t kMaxStackBytes = 256 * 1024;

/// Facts about the machine gathered once at install time.
struct SystemFacts {
    uint32_t cpuVendor[3] = {};
    uint32_t cpuVersion = 0;
    uint32_t cpuFeatures = 0;
    uint32_t cpuExtendedFeatures = 0;
    uint16_t processorLevel = 0;
    uint16_t processorRevision = 0;
    uint8_t processorCount = 0;
    uint32_t majorVersion = 0;
    uint32_t minorVersion = 0;
    uint32_t buildNumber = 0;
    char osDescription[320] = {}; ///< "Linux <release> <version> <machine>"
};

/// Reads the processor and kernel facts.
void GatherSystemFacts(SystemFacts& outFacts);

/// The faulting thread as the dump records it.
struct ThreadRecord {
    uint32_t threadId = 0;
    const ucontext_t* context = nullptr;
    uint64_t stackStart = 0; ///< first stack byte to save (at or below the stack pointer)
    uint64_t stackSize = 0;
};

/// Writes the dump to fd, which must be empty and writable; false when a write failed.
bool Write(int fd, const SystemFacts& facts, const CrashReport::Fault& fault, const ThreadRecord& thread,
           const CrashModuleTable& modules);

/// Fills a 1232-byte x86-64 context record from a signal context.
void FillContext(const ucontext_t& context, uint8_t (&outRecord)[kContextSize]);

} // namespace Minidump

} // namespace Orvek
