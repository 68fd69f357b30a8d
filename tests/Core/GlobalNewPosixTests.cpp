#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

/// The loaded object (executable or shared library) that holds the address, or null.
const void* LoadedObjectOf(const void* address)
{
    Dl_info info{};
    return dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

const char* LoadedObjectNameOf(const void* address)
{
    Dl_info info{};
    return dladdr(address, &info) != 0 && info.dli_fname != nullptr ? info.dli_fname : "?";
}

} // namespace

// glibc's own operator new aligns to 16 on x86-64 as well, so the tests below would pass without the
// engine's; this one shows that the program's allocation functions are the engine's own.
TEST(GlobalNewTest, ReplacementIsTheProgramsOwn)
{
#ifndef ORVEK_ENGINE_ALLOCATOR
    GTEST_SKIP() << "built with ORVEK_ENGINE_ALLOCATOR off";
#endif
    const void* executable = LoadedObjectOf(reinterpret_cast<const void*>(&LoadedObjectOf));
    ASSERT_NE(executable, nullptr);
    // The definitions every call binds to; the executable exports its own (it links with -rdynamic).
    for (const char* symbol : {"_Znwm", "_Znam", "_ZnwmRKSt9nothrow_t", "_ZnwmSt11align_val_t", "_ZdlPv", "_ZdaPv",
                               "_ZdlPvm", "_ZdlPvSt11align_val_t"}) {
        const void* definition = dlsym(RTLD_DEFAULT, symbol);
        ASSERT_NE(definition, nullptr) << symbol;
        EXPECT_EQ(LoadedObjectOf(definition), executable)
            << symbol << " is defined by " << LoadedObjectNameOf(definition) << ", not by the test executable";
    }
}
