#include "Platform/RangeReadInOneCall.h"

#if defined(__linux__)
#include <fcntl.h>
#include <linux/io_uring.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#endif

namespace Orvek {

// Direct descriptors (a file opened into the ring's own table and closed there) need kernel headers that know
// them; older systems take the plain path.
#if defined(__linux__) && defined(__NR_io_uring_setup) && defined(IORING_RSRC_REGISTER_SPARSE)

namespace {

/// Bumped in a forked child: a ring made before the fork is shared with the parent, so the child makes its own.
std::atomic<unsigned> sForkGeneration{0};

void CountFork() { sForkGeneration.fetch_add(1, std::memory_order_relaxed); }

enum Step : uint64_t { kOpenStep, kReadStep, kCloseStep, kStepCount };

unsigned LoadAcquire(unsigned* shared) { return std::atomic_ref<unsigned>(*shared).load(std::memory_order_acquire); }
void StoreRelease(unsigned* shared, unsigned value)
{
    std::atomic_ref<unsigned>(*shared).store(value, std::memory_order_release);
}

/// One thread's submission ring with a one-slot file table for the file being read.
class SubmissionRing {
public:
    SubmissionRing() = default;
    ~SubmissionRing() { Drop(); }
    SubmissionRing(const SubmissionRing&) = delete;
    SubmissionRing& operator=(const SubmissionRing&) = delete;

    bool Read(const std::string& path, uint64_t offset, void* buffer, std::size_t count);

private:
    bool Ready();
    bool Create();
    /// Closes the ring, which also closes any file its table still holds.
    void Drop();
    void GiveUp()
    {
        Drop();
        m_Unavailable = true;
    }
    io_uring_sqe& Entry(unsigned position)
    {
        io_uring_sqe& entry = m_Entries[position & m_SqMask];
        std::memset(&entry, 0, sizeof(entry));
        return entry;
    }

    int m_Descriptor = -1;
    bool m_Unavailable = false;
    unsigned m_Generation = 0;
    void* m_Rings = nullptr;
    std::size_t m_RingsSize = 0;
    io_uring_sqe* m_Entries = nullptr;
    std::size_t m_EntriesSize = 0;
    unsigned* m_SqHead = nullptr;
    unsigned* m_SqTail = nullptr;
    unsigned m_SqMask = 0;
    unsigned* m_CqHead = nullptr;
    unsigned* m_CqTail = nullptr;
    unsigned m_CqMask = 0;
    io_uring_cqe* m_Completions = nullptr;
};

bool SubmissionRing::Ready()
{
    if (m_Unavailable) {
        return false;
    }
    const unsigned generation = sForkGeneration.load(std::memory_order_relaxed);
    if (m_Descriptor >= 0 && generation == m_Generation) {
        return true;
    }
    Drop();
    m_Generation = generation;
    if (!Create()) {
        GiveUp();
        return false;
    }
    return true;
}

bool SubmissionRing::Create()
{
    static const bool sForkWatched = pthread_atfork(nullptr, nullptr, CountFork) == 0;
    if (!sForkWatched) {
        return false;
    }
    io_uring_params params{};
    const long descriptor = ::syscall(__NR_io_uring_setup, 4, &params);
    if (descriptor < 0) {
        return false; // no ring here (old kernel, or forbidden by the system's policy)
    }
    m_Descriptor = static_cast<int>(descriptor);
    if ((params.features & IORING_FEAT_SINGLE_MMAP) == 0) {
        return false;
    }
    m_RingsSize = std::max<std::size_t>(params.sq_off.array + params.sq_entries * sizeof(unsigned),
                                        params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe));
    void* rings = ::mmap(nullptr, m_RingsSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, m_Descriptor,
                         IORING_OFF_SQ_RING);
    if (rings == MAP_FAILED) {
        return false;
    }
    m_Rings = rings;
    m_EntriesSize = params.sq_entries * sizeof(io_uring_sqe);
    void* entries = ::mmap(nullptr, m_EntriesSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, m_Descriptor,
                           IORING_OFF_SQES);
    if (entries == MAP_FAILED) {
        return false;
    }
    m_Entries = static_cast<io_uring_sqe*>(entries);

    auto* base = static_cast<unsigned char*>(rings);
    const auto field = [base](uint32_t at) { return reinterpret_cast<unsigned*>(base + at); };
    m_SqHead = field(params.sq_off.head);
    m_SqTail = field(params.sq_off.tail);
    m_SqMask = *field(params.sq_off.ring_mask);
    unsigned* order = field(params.sq_off.array);
    for (unsigned i = 0; i < params.sq_entries; ++i) {
        order[i] = i; // entry i goes in ring position i
    }
    m_CqHead = field(params.cq_off.head);
    m_CqTail = field(params.cq_off.tail);
    m_CqMask = *field(params.cq_off.ring_mask);
    m_Completions = reinterpret_cast<io_uring_cqe*>(base + params.cq_off.cqes);

    io_uring_rsrc_register files{};
    files.nr = 1;
    files.flags = IORING_RSRC_REGISTER_SPARSE;
    return ::syscall(__NR_io_uring_register, m_Descriptor, IORING_REGISTER_FILES2, &files, sizeof(files)) == 0;
}

void SubmissionRing::Drop()
{
    if (m_Entries != nullptr) {
        ::munmap(m_Entries, m_EntriesSize);
        m_Entries = nullptr;
    }
    if (m_Rings != nullptr) {
        ::munmap(m_Rings, m_RingsSize);
        m_Rings = nullptr;
    }
    if (m_Descriptor >= 0) {
        ::close(m_Descriptor);
        m_Descriptor = -1;
    }
}

bool SubmissionRing::Read(const std::string& path, uint64_t offset, void* buffer, std::size_t count)
{
    if (count == 0 || count > static_cast<std::size_t>(std::numeric_limits<int>::max()) || !Ready()) {
        return false;
    }
    // Open into slot 0, read from it, close it: the read is cancelled when the open fails, and the close runs
    // whatever the read did (a hard link), so the file never stays open.
    const unsigned tail = *m_SqTail; // only this thread writes the tail
    io_uring_sqe& open = Entry(tail);
    open.opcode = IORING_OP_OPENAT;
    open.fd = AT_FDCWD;
    open.addr = reinterpret_cast<uintptr_t>(path.c_str());
    open.open_flags = O_RDONLY; // no descriptor in the process's table, so nothing to close on exec
    open.file_index = 1;        // slot 0
    open.flags = IOSQE_IO_LINK;
    open.user_data = kOpenStep;
    io_uring_sqe& read = Entry(tail + 1);
    read.opcode = IORING_OP_READ;
    read.fd = 0;
    read.addr = reinterpret_cast<uintptr_t>(buffer);
    read.len = static_cast<uint32_t>(count);
    read.off = offset;
    read.flags = IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
    read.user_data = kReadStep;
    io_uring_sqe& close = Entry(tail + 2);
    close.opcode = IORING_OP_CLOSE;
    close.file_index = 1;
    close.user_data = kCloseStep;
    StoreRelease(m_SqTail, tail + kStepCount);

    int results[kStepCount] = {};
    unsigned completed = 0;
    for (;;) {
        unsigned head = *m_CqHead;
        for (; head != LoadAcquire(m_CqTail); ++head) {
            const io_uring_cqe& completion = m_Completions[head & m_CqMask];
            if (completion.user_data < kStepCount) {
                results[completion.user_data] = completion.res;
            }
            ++completed;
        }
        StoreRelease(m_CqHead, head);
        if (completed >= kStepCount) {
            break;
        }
        const unsigned unsubmitted = tail + kStepCount - LoadAcquire(m_SqHead);
        const long entered = ::syscall(__NR_io_uring_enter, m_Descriptor, unsubmitted, kStepCount - completed,
                                       IORING_ENTER_GETEVENTS, nullptr, 0);
        if (entered < 0 && errno != EINTR) {
            GiveUp();
            return false;
        }
    }

    const int opened = results[kOpenStep];
    if (opened == -EINVAL || opened == -EOPNOTSUPP || opened == -EBADF) {
        GiveUp(); // a kernel that cannot open into the ring's table
        return false;
    }
    if (opened >= 0 && results[kCloseStep] < 0) {
        GiveUp(); // closing the ring closes the file it kept
        return false;
    }
    return opened >= 0 && results[kReadStep] == static_cast<int>(count);
}

} // namespace

bool ReadRangeInOneCall(const std::string& path, uint64_t offset, void* buffer, std::size_t count)
{
    thread_local SubmissionRing ring;
    return ring.Read(path, offset, buffer, count);
}

#else

bool ReadRangeInOneCall(const std::string&, uint64_t, void*, std::size_t) { return false; }

#endif

} // namespace Orvek
