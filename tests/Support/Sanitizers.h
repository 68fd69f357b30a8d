#pragma once

namespace Orvek::Testing {

/// True in a build under AddressSanitizer (the asan preset): the player the tests start is built the same way.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

/// Resident memory a check of a process's growth must allow on top of its own bound. AddressSanitizer holds
/// freed blocks in a quarantine (256 MB on 64-bit unless ASAN_OPTIONS says otherwise) before it reuses them, so
/// a sanitized process grows with what it frees, not only with what it keeps. Leaks there are LeakSanitizer's
/// to find, at exit.
inline constexpr long kSanitizerResidentSlackKilobytes = kAddressSanitizer ? 256L * 1024 : 0;

/// How much longer a check of a sanitized process's frame time must allow: AddressSanitizer checks every memory
/// access, which makes such a process about twice as slow.
inline constexpr double kSanitizerTimeFactor = kAddressSanitizer ? 2.0 : 1.0;

} // namespace Orvek::Testing
