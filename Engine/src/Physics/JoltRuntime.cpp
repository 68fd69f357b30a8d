/*
 * Counts live handles and ties Jolt's global state to that count: the first handle sets it up and
 * the last one tears it down. One mutex guards the count and both transitions, so handles may come
 * and go on different threads.
 */
#include "Physics/JoltRuntime.h"

#include <cstdarg>
#include <mutex>

#include <Jolt/Jolt.h>

#include <Jolt/Core/Factory.h>
#include <Jolt/RegisterTypes.h>

namespace Orvek::Physics {

namespace {

std::mutex sRuntimeMutex;
int sLiveHandles = 0;

void DiscardTrace(const char*, ...) {}

} // namespace

JoltRuntimeHandle::JoltRuntimeHandle()
{
    std::lock_guard lock(sRuntimeMutex);
    if (sLiveHandles++ == 0) {
        // The order matters: the allocator hooks must exist before Jolt allocates, and
        // RegisterTypes fills the factory.
        JPH::RegisterDefaultAllocator();
        JPH::Trace = DiscardTrace;
        JPH::Factory::sInstance = new JPH::Factory();
        JPH::RegisterTypes();
    }
}

JoltRuntimeHandle::~JoltRuntimeHandle()
{
    std::lock_guard lock(sRuntimeMutex);
    if (--sLiveHandles == 0) {
        // Reverse order, since unregistering still uses the factory.
        JPH::UnregisterTypes();
        delete JPH::Factory::sInstance;
        JPH::Factory::sInstance = nullptr;
    }
}

int JoltRuntimeHandle::LiveCount()
{
    std::lock_guard lock(sRuntimeMutex);
    return sLiveHandles;
}

} // namespace Orvek::Physics
