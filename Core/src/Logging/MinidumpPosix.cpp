/*
 * Turns a fault, the machine facts and the loaded modules into a minidump in two passes. Write
 * first reserves an offset for each part through Layout, because the directory and the records
 * point at parts that come later, then fills one fixed-size Blob per record and writes it at its
 * offset. GatherSystemFacts runs ahead of time and its result is passed in, while FillContext
 * translates the signal context during the dump. Several buffers are function-local statics
 * without a lock, so only one dump may be written at a time.
 */
#include "Logging/Minidump.h"

#include <cpuid.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "Logging/CrashFileWriter.h"
#include "Logging/CrashModules.h"

namespace Orvek::Minidump {

namespace {

// These sizes are bytes in the file, not sizeof of any struct. Each must equal the sum of the
// fields Write puts into the matching Blob, since both the reserved space and the Blob's capacity
// come from it.
constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kDirectoryEntrySize = 12;
constexpr uint32_t kStreamCount = 4;
constexpr uint32_t kSystemInfoSize = 56;
constexpr uint32_t kExceptionStreamSize = 168;
constexpr uint32_t kThreadSize = 48;
// 24 bytes up to the name offset, 52 of version information, two 8-byte locations and two 8-byte
// reserved values: 24 + 52 + 16 + 16 = 108.
constexpr uint32_t kModuleSize = 108;
constexpr uint32_t kMaxExceptionParameters = 15;

/// Little-endian serialisation into a fixed buffer.
template <std::size_t N>
struct Blob {
    // Left uninitialised; only the first size bytes hold defined content, so gaps in a record have
    // to be filled with Zero.
    uint8_t data[N];
    std::size_t size = 0;

    // Appends at size. Input that does not fit is cut to the room left, so a record that outgrows
    // N loses its tail instead of writing past data.
    void Bytes(const void* source, std::size_t count)
    {
        if (size + count > N) {
            count = N - size;
        }
        std::memcpy(data + size, source, count);
        size += count;
    }
    void Zero(std::size_t count)
    {
        if (size + count > N) {
            count = N - size;
        }
        std::memset(data + size, 0, count);
        size += count;
    }
    // The integer writers copy the value's own memory, so the file is little-endian because the
    // x86-64 host is.
    void U8(uint8_t v) { Bytes(&v, 1); }
    void U16(uint16_t v) { Bytes(&v, 2); }
    void U32(uint32_t v) { Bytes(&v, 4); }
    void U64(uint64_t v) { Bytes(&v, 8); }
    // A size and file offset pair, the form in which the records refer to data stored elsewhere in
    // the file.
    void Location(uint32_t dataSize, uint32_t rva)
    {
        U32(dataSize);
        U32(rva);
    }
};

/// Hands out file offsets, 8-byte aligned, in the order the parts are laid out.
struct Layout {
    uint64_t next = 0;
    // Rounds up to the next multiple of 8 before handing out the offset: with next at 162, (162 +
    // 7) & ~7 gives 168. The result is narrowed to 32 bits, the width of the offsets in the file.
    uint32_t Reserve(uint64_t size)
    {
        const uint64_t at = (next + 7) & ~uint64_t{7};
        next = at + size;
        return static_cast<uint32_t>(at);
    }
};

// Four bytes of length, two per character and a two-byte terminator: "Linux" takes 4 + 10 + 2 =
// 16. It must cover what WriteString emits, or the string would run into the next part.
uint32_t StringSize(const char* text) { return 4 + static_cast<uint32_t>(std::strlen(text)) * 2 + 2; }

// A length-prefixed UTF-16 string; bytes above 0x7F are widened as they are.
bool WriteString(int fd, uint32_t rva, const char* text)
{
    static Blob<4 + 2 * 4352 + 2> blob;
    // The blob is static and still holds the previous string, so it has to be rewound before each
    // use.
    blob.size = 0;
    // Text past 4352 characters is cut, which is exactly what the blob has room for beside the
    // length and the terminator.
    const std::size_t length = std::strlen(text) < 4352 ? std::strlen(text) : 4352;
    // The stored length is in bytes and leaves out the terminator: 10 for "Linux".
    blob.U32(static_cast<uint32_t>(length * 2));
    for (std::size_t i = 0; i < length; ++i) {
        // Going through uint8_t stops sign extension where char is signed: byte 0xE9 becomes
        // 0x00E9, not 0xFFE9.
        blob.U16(static_cast<uint8_t>(text[i]));
    }
    blob.U16(0);
    return WriteAllAt(fd, blob.data, blob.size, rva);
}

// Copies memory that may be partly unreadable through the kernel, which refuses bad pages instead of
// faulting; unreadable parts are saved as zeros.
bool WriteMemory(int fd, uint32_t rva, uint64_t start, uint64_t size)
{
    static uint8_t chunk[4096];
    const pid_t self = getpid();
    uint64_t done = 0;
    while (done < size) {
        // The last round takes only the rest: 10000 bytes go out as 4096, 4096 and 1808.
        const std::size_t length = size - done < sizeof(chunk) ? static_cast<std::size_t>(size - done) : sizeof(chunk);
        iovec local{chunk, length};
        iovec remote{reinterpret_cast<void*>(start + done), length};
        // A short count is treated like a failure, since the chunk would then end in stale bytes
        // from the round before.
        const bool copied = process_vm_readv(self, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(length);
        // Where the call is not allowed, the write itself reads the memory, checked by the kernel all the same.
        if (!copied && WriteAllAt(fd, remote.iov_base, length, rva + done)) {
            done += length;
            continue;
        }
        if (!copied) {
            // Reached when both ways of reading failed. The whole chunk becomes zeros, even if
            // only part of it was unreadable, and the bytes after it keep their place relative to
            // start.
            std::memset(chunk, 0, length);
        }
        // Only a failure to write the buffered bytes ends the copy; unreadable memory alone does
        // not make it fail.
        if (!WriteAllAt(fd, chunk, length, rva + done)) {
            return false;
        }
        done += length;
    }
    return true;
}

// Reads decimal digits and leaves cursor on the first other character, so the caller can test for
// a dot. Without any digit it returns 0 and does not move.
uint32_t ParseNumber(const char*& cursor)
{
    uint32_t value = 0;
    while (*cursor >= '0' && *cursor <= '9') {
        value = value * 10 + static_cast<uint32_t>(*cursor - '0');
        ++cursor;
    }
    return value;
}

} // namespace

void GatherSystemFacts(SystemFacts& outFacts)
{
    outFacts = SystemFacts{};
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
        outFacts.cpuVendor[0] = ebx;
        outFacts.cpuVendor[1] = edx;
        outFacts.cpuVendor[2] = ecx;
    }
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        outFacts.cpuVersion = eax;
        outFacts.cpuFeatures = edx;
        unsigned family = (eax >> 8) & 0xF;
        unsigned model = (eax >> 4) & 0xF;
        // The extended family counts only when the base field is full: 0x00800F82 gives 0xF + 8 =
        // 23. This has to come before the model test below, which relies on the summed family.
        if (family == 0xF) {
            family += (eax >> 20) & 0xFF;
        }
        // For these families the extended model supplies the upper four bits. With 0x000906EA the
        // family is 6 and the model 0xE + (9 << 4) = 0x9E, so with stepping 0xA the revision
        // becomes 0x9E0A.
        if (family == 0x6 || family >= 0xF) {
            model += ((eax >> 16) & 0xF) << 4;
        }
        outFacts.processorLevel = static_cast<uint16_t>(family);
        outFacts.processorRevision = static_cast<uint16_t>((model << 8) | (eax & 0xF));
    }
    if (__get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx)) {
        outFacts.cpuExtendedFeatures = ecx;
    }
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    // Clamped to 1..255 to fit the one-byte field; sysconf's -1 on failure also becomes 1.
    outFacts.processorCount = static_cast<uint8_t>(processors > 255 ? 255 : (processors > 0 ? processors : 1));

    utsname names{};
    if (uname(&names) == 0) {
        // A release such as "6.8.0-45" yields 6, 8 and 0, parsing stopping at the dash. Parts that
        // are absent keep the 0 set by the reset above.
        const char* cursor = names.release;
        outFacts.majorVersion = ParseNumber(cursor);
        if (*cursor == '.') {
            ++cursor;
            outFacts.minorVersion = ParseNumber(cursor);
        }
        if (*cursor == '.') {
            ++cursor;
            outFacts.buildNumber = ParseNumber(cursor);
        }
        std::snprintf(outFacts.osDescription, sizeof(outFacts.osDescription), "%s %s %s %s", names.sysname,
                      names.release, names.version, names.machine);
    }
}

// Clears the record, then places each value at its fixed byte offset, so whatever the signal
// context does not supply reads as zero.
void FillContext(const ucontext_t& context, uint8_t (&outRecord)[kContextSize])
{
    std::memset(outRecord, 0, sizeof(outRecord));
    const greg_t* r = context.uc_mcontext.gregs;
    // The values are copied with memcpy because the record is a plain byte array with no alignment
    // promised for wider types.
    auto put32 = [&](std::size_t at, uint32_t v) { std::memcpy(outRecord + at, &v, 4); };
    auto put16 = [&](std::size_t at, uint16_t v) { std::memcpy(outRecord + at, &v, 2); };
    auto put64 = [&](std::size_t at, greg_t v) {
        const uint64_t value = static_cast<uint64_t>(v);
        std::memcpy(outRecord + at, &value, 8);
    };

    put32(0x30, kContextFlags);
    const uint64_t segments = static_cast<uint64_t>(r[REG_CSGSFS]); // cs, gs, fs, ss in 16-bit lanes
    put16(0x38, static_cast<uint16_t>(segments & 0xFFFF));
    put16(0x40, static_cast<uint16_t>((segments >> 16) & 0xFFFF));
    put16(0x3E, static_cast<uint16_t>((segments >> 32) & 0xFFFF));
    put16(0x42, static_cast<uint16_t>((segments >> 48) & 0xFFFF));
    put32(0x44, static_cast<uint32_t>(r[REG_EFL]));

    // Pairs each record offset with its index into gregs. The two orders differ, so the registers
    // cannot be copied as one block.
    constexpr struct {
        std::size_t offset;
        int reg;
    } kRegisters[] = {
        {0x78, REG_RAX}, {0x80, REG_RCX}, {0x88, REG_RDX}, {0x90, REG_RBX}, {0x98, REG_RSP}, {0xA0, REG_RBP},
        {0xA8, REG_RSI}, {0xB0, REG_RDI}, {0xB8, REG_R8},  {0xC0, REG_R9},  {0xC8, REG_R10}, {0xD0, REG_R11},
        {0xD8, REG_R12}, {0xE0, REG_R13}, {0xE8, REG_R14}, {0xF0, REG_R15}, {0xF8, REG_RIP},
    };
    for (const auto& entry : kRegisters) {
        put64(entry.offset, r[entry.reg]);
    }

    // The kernel's floating-point save area has the FXSAVE layout the record expects.
    if (context.uc_mcontext.fpregs) {
        // Fills 0x100 to 0x2FF of the record. The pointer is tested first because a signal context
        // may come without floating-point state.
        std::memcpy(outRecord + 0x100, context.uc_mcontext.fpregs, 512);
        // The record keeps MXCSR twice: here and inside the area just copied.
        put32(0x34, context.uc_mcontext.fpregs->mxcsr);
    }
}

// Lays out the whole file before writing any of it, then writes each part at its reserved offset.
// After a failed write the remaining parts are still attempted, so a partial dump holds as much as
// possible while the result is false.
bool Write(int fd, const SystemFacts& facts, const CrashReport::Fault& fault, const ThreadRecord& thread,
           const CrashModuleTable& modules)
{
    if (fd < 0) {
        return false;
    }
    const uint32_t moduleCount = static_cast<uint32_t>(modules.Count());
    Layout layout;
    // The header and the directory must be reserved first and in this order: 32 is already a
    // multiple of 8, so they touch, and a single blob written at offset 0 covers both.
    layout.Reserve(kHeaderSize);
    const uint32_t directoryRva = layout.Reserve(kStreamCount * kDirectoryEntrySize);
    const uint32_t systemInfoRva = layout.Reserve(kSystemInfoSize);
    const uint32_t osNameRva = layout.Reserve(StringSize(facts.osDescription));
    const uint32_t exceptionRva = layout.Reserve(kExceptionStreamSize);
    const uint32_t threadListSize = 4 + kThreadSize;
    const uint32_t threadListRva = layout.Reserve(threadListSize);
    const uint32_t contextRva = layout.Reserve(kContextSize);
    // The count is followed directly by the entries: three modules need 4 + 3 * 108 = 328 bytes.
    const uint32_t moduleListSize = 4 + kModuleSize * moduleCount;
    const uint32_t moduleListRva = layout.Reserve(moduleListSize);
    // Name offsets are kept from the layout pass for the module entries written later. The array
    // relies on Count() not exceeding kMaxModules.
    static uint32_t moduleNameRvas[CrashModuleTable::kMaxModules];
    for (uint32_t i = 0; i < moduleCount; ++i) {
        moduleNameRvas[i] = layout.Reserve(StringSize(modules.PathOf(modules.At(i))));
    }
    // Without a context no stack is saved, and the thread's stack location gets size 0.
    const uint64_t stackSize = thread.context ? thread.stackSize : 0;
    const uint32_t stackRva = layout.Reserve(stackSize);

    bool ok = true;
    {
        Blob<kHeaderSize + kStreamCount * kDirectoryEntrySize> head;
        head.U32(kSignature);
        head.U32(kVersion);
        head.U32(kStreamCount);
        head.U32(directoryRva);
        head.U32(0); // checksum
        head.U32(static_cast<uint32_t>(std::time(nullptr)));
        head.U64(0); // normal dump
        head.U32(kSystemInfoStream);
        head.Location(kSystemInfoSize, systemInfoRva);
        head.U32(kExceptionStream);
        head.Location(kExceptionStreamSize, exceptionRva);
        head.U32(kThreadListStream);
        head.Location(threadListSize, threadListRva);
        head.U32(kModuleListStream);
        head.Location(moduleListSize, moduleListRva);
        // The write stands left of && so that it runs even when ok is already false; swapped, the
        // first failure would skip every later part.
        ok = WriteAllAt(fd, head.data, head.size, 0) && ok;
    }
    {
        Blob<kSystemInfoSize> info;
        info.U16(kArchitectureAmd64);
        info.U16(facts.processorLevel);
        info.U16(facts.processorRevision);
        info.U8(facts.processorCount);
        info.U8(1); // workstation
        info.U32(facts.majorVersion);
        info.U32(facts.minorVersion);
        info.U32(facts.buildNumber);
        info.U32(kPlatformLinux);
        info.U32(osNameRva);
        info.U16(0); // suite mask
        info.U16(0);
        info.U32(facts.cpuVendor[0]);
        info.U32(facts.cpuVendor[1]);
        info.U32(facts.cpuVendor[2]);
        info.U32(facts.cpuVersion);
        info.U32(facts.cpuFeatures);
        info.U32(facts.cpuExtendedFeatures);
        ok = WriteAllAt(fd, info.data, info.size, systemInfoRva) && ok;
        ok = WriteString(fd, osNameRva, facts.osDescription) && ok;
    }
    {
        Blob<kExceptionStreamSize> exception;
        exception.U32(thread.threadId);
        exception.U32(0);
        exception.U32(fault.exceptionCode);
        exception.U32(0); // flags
        exception.U64(0); // no chained record
        exception.U64(fault.instructionAddress);
        // Access violations carry direction and address first, as debuggers read them; then the signal.
        const uint64_t parameters[] = {
            fault.hasAccessDetails ? (fault.isWrite ? 1u : 0u) : 0u,
            fault.accessAddress,
            static_cast<uint64_t>(fault.signal),
            static_cast<uint64_t>(static_cast<int64_t>(fault.signalCode)),
        };
        constexpr uint32_t parameterCount = sizeof(parameters) / sizeof(parameters[0]);
        exception.U32(parameterCount);
        exception.U32(0);
        for (uint64_t parameter : parameters) {
            exception.U64(parameter);
        }
        // The record has a fixed array of 15 parameters. Four are used, so 11 * 8 = 88 zero bytes
        // follow, which keeps the context location at its proper place.
        exception.Zero((kMaxExceptionParameters - parameterCount) * 8);
        exception.Location(thread.context ? kContextSize : 0, contextRva);
        ok = WriteAllAt(fd, exception.data, exception.size, exceptionRva) && ok;
    }
    {
        Blob<4 + kThreadSize> threads;
        threads.U32(1);
        threads.U32(thread.threadId);
        threads.U32(0); // suspend count
        threads.U32(0); // priority class
        threads.U32(0); // priority
        threads.U64(0); // thread environment block
        threads.U64(thread.stackStart);
        threads.Location(static_cast<uint32_t>(stackSize), stackRva);
        // Points at the same context bytes as the exception stream, so the registers are stored
        // once; size 0 marks them as absent.
        threads.Location(thread.context ? kContextSize : 0, contextRva);
        ok = WriteAllAt(fd, threads.data, threads.size, threadListRva) && ok;

        static uint8_t record[kContextSize];
        // The buffer is static and written out even without a context, so it is cleared here to
        // leave zeros in the reserved space.
        std::memset(record, 0, sizeof(record));
        if (thread.context) {
            FillContext(*thread.context, record);
        }
        ok = WriteAllAt(fd, record, sizeof(record), contextRva) && ok;
    }
    {
        uint32_t count = moduleCount;
        ok = WriteAllAt(fd, &count, 4, moduleListRva) && ok;
        for (uint32_t i = 0; i < moduleCount; ++i) {
            const CrashModule& module = modules.At(i);
            Blob<kModuleSize> entry;
            entry.U64(module.base);
            // The file stores a base and a 32-bit size, whereas the table keeps base and end.
            entry.U32(static_cast<uint32_t>(module.end - module.base));
            entry.U32(0); // checksum
            entry.U32(0); // time stamp
            entry.U32(moduleNameRvas[i]);
            entry.Zero(13 * 4);   // version information
            entry.Location(0, 0); // no CodeView record
            entry.Location(0, 0);
            entry.U64(0);
            entry.U64(0);
            // Entries are packed right after the four-byte count with no alignment between them:
            // entry 2 starts at 4 + 2 * 108 = 220 bytes into the list.
            ok = WriteAllAt(fd, entry.data, entry.size, moduleListRva + 4 + i * kModuleSize) && ok;
            ok = WriteString(fd, moduleNameRvas[i], modules.PathOf(module)) && ok;
        }
    }
    if (stackSize > 0) {
        ok = WriteMemory(fd, stackRva, thread.stackStart, stackSize) && ok;
    }
    return ok;
}

} // namespace Orvek::Minidump
