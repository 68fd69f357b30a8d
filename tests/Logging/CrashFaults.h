#pragma once

#include <cstdint>
#include <cstdlib>

#include "Logging/CrashReporter.h"
#include "Logging/Logger.h"
#include "Logging/LoggerClass.h"

// The faults the crash tests raise in a child process, and the handler set up as the player sets it up. Each
// system's crash test file includes it once; its functions stay file-local there, so the stack frames the tests
// read are named as those files' own.
namespace {

using namespace Orvek;

enum class FaultKind { NullWrite, Abort, DivideByZero, DeepNullWrite, StackOverflow };

// The sanitizers would catch these faults themselves; the handler is what is tested here.
#define ORVEK_TEST_RAW_FAULT __attribute__((noinline, no_sanitize_address, no_sanitize_undefined))

// The pointer and the quotient pass through volatile objects, so an optimised build cannot prove the fault away.
ORVEK_TEST_RAW_FAULT void WriteThroughNull()
{
    volatile int* volatile target = nullptr;
    *target = 42;
}

ORVEK_TEST_RAW_FAULT int DivideByZero(int divisor)
{
    volatile int value = divisor;
    static volatile int quotient = 0;
    quotient = 100 / value;
    return quotient;
}

__attribute__((noinline)) void Recurse(int depth)
{
    if (depth == 0) {
        WriteThroughNull();
    } else {
        Recurse(depth - 1);
    }
    asm volatile(""); // keeps the call from becoming a jump
}

ORVEK_TEST_RAW_FAULT int ExhaustStack(int depth)
{
    volatile char pad[1024];
    pad[0] = static_cast<char>(depth);
    // The exit the optimiser cannot see through never comes: the stack runs out first.
    if (pad[0] == 0 && depth < 0) {
        return 0;
    }
    return ExhaustStack(depth + 1) + pad[0];
}

/// A logger on "orvek.log", the handler (writing into folder, empty: the working directory) with fixed GPU, entity
/// count and version, then one fault.
[[noreturn]] void InstallHandlerAndFault(FaultKind kind, const char* folder = "")
{
    Logger::Get().Initialize("orvek.log");
    ORVEK_LOG_INFO(CORE, "CrashTest: about to fault");
    CrashHandler::Install(folder);
    CrashInfoProviders providers;
    providers.gpuName = [] { return "Test GPU"; };
    providers.entityCount = []() -> uint32_t { return 7; };
    providers.engineVersion = [] { return "0.9.5"; };
    CrashHandler::SetInfoProviders(providers);
    switch (kind) {
    case FaultKind::NullWrite: WriteThroughNull(); break;
    case FaultKind::Abort: std::abort();
    case FaultKind::DivideByZero: DivideByZero(0); break;
    case FaultKind::DeepNullWrite: Recurse(60); break;
    case FaultKind::StackOverflow: ExhaustStack(0); break;
    }
    std::_Exit(0);
}

} // namespace
