#include "Platform/UdpSocket.h"

#include <atomic>

#include "Platform/UdpSocketLibrary.h"

namespace Orvek::Platform {

namespace {

std::atomic<int> sSocketLibraryUsers{0};

} // namespace

bool AcquireSocketLibrary()
{
    // The test and the start are two steps: transports bind on one thread only.
    if (sSocketLibraryUsers.load() == 0 && !UdpSocketLibrary::Start()) {
        return false;
    }
    sSocketLibraryUsers.fetch_add(1);
    return true;
}

void ReleaseSocketLibrary()
{
    if (sSocketLibraryUsers.fetch_sub(1) - 1 <= 0) {
        UdpSocketLibrary::Stop();
        sSocketLibraryUsers.exchange(0);
    }
}

int SocketLibraryUsers() { return sSocketLibraryUsers.load(); }

} // namespace Orvek::Platform
