#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// The operating system's cryptographically secure random bytes.
namespace Orvek::Platform {

/// The system call behind FillSecureRandom, as getrandom(2) is shaped: bytes written, or -1 with errno set.
using GetRandomCall = ssize_t (*)(void* buffer, std::size_t size, unsigned int flags);

/// Fills size bytes from the system's random source, waiting for it to be seeded. On failure errorNumber holds
/// the system's code (the errno, or the NTSTATUS on Windows), out is zeroed and the result is false.
bool FillSecureRandom(uint8_t* out, std::size_t size, int& errorNumber);
/// The system call FillSecureRandom goes through ("getrandom", "BCryptGenRandom"), as its failures name it.
const char* SecureRandomCallName();
/// FillSecureRandom through call in place of getrandom(2): interrupted and short calls are repeated.
bool FillSecureRandomWith(GetRandomCall call, uint8_t* out, std::size_t size, int& errorNumber);

} // namespace Orvek::Platform
