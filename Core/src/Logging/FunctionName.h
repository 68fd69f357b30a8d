#pragma once

#include <cstddef>

// Compile-time reduction of __PRETTY_FUNCTION__ ("static Orvek::Logger& Orvek::Logger::Get()") to the
// qualified name the log line shows ("Orvek::Logger::Get"), so a report costs no parsing at run time.
namespace Orvek::LogDetail {

constexpr bool MatchesAt(const char* text, std::size_t length, std::size_t at, const char* word)
{
    std::size_t i = 0;
    for (; word[i] != '\0'; ++i) {
        if (at + i >= length || text[at + i] != word[i]) {
            return false;
        }
    }
    return true;
}

struct NameSpan {
    std::size_t begin;
    std::size_t end;
};

/// Finds the qualified name in a pretty function signature: return type and parameter list removed.
constexpr NameSpan FindQualifiedName(const char* text, std::size_t length)
{
    constexpr const char* kAnonymous = "(anonymous namespace)";
    constexpr std::size_t kAnonymousLength = 21;

    // The parameter list is the first '(' outside template brackets; an operator's own symbol is skipped.
    std::size_t open = length;
    std::size_t scanFrom = length;
    int angle = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (MatchesAt(text, length, i, kAnonymous)) {
            i += kAnonymousLength - 1;
            continue;
        }
        if (MatchesAt(text, length, i, "operator") && (i == 0 || text[i - 1] == ':' || text[i - 1] == ' ')) {
            scanFrom = i;
            std::size_t j = i + 8;
            if (MatchesAt(text, length, j, "()")) {
                j += 2;
            }
            while (j < length && text[j] != '(') {
                ++j;
            }
            open = j;
            break;
        }
        if (c == '<') {
            ++angle;
        } else if (c == '>') {
            if (angle > 0) {
                --angle;
            }
        } else if (c == '(' && angle == 0) {
            open = i;
            scanFrom = i;
            break;
        }
    }

    // The name starts after the last blank outside brackets before it (the end of the return type).
    std::size_t begin = 0;
    angle = 0;
    int paren = 0;
    for (std::size_t j = scanFrom; j > 0; --j) {
        const char c = text[j - 1];
        if (c == '>') {
            ++angle;
        } else if (c == '<') {
            if (angle > 0) {
                --angle;
            }
        } else if (c == ')') {
            ++paren;
        } else if (c == '(') {
            if (paren > 0) {
                --paren;
            }
        } else if (c == ' ' && angle == 0 && paren == 0) {
            begin = j;
            break;
        }
    }
    if (begin >= open) {
        return {0, length};
    }
    return {begin, open};
}

/// A NUL-terminated name built at compile time (a plain array: this header is in nearly every file).
template <std::size_t N>
struct FunctionNameText {
    char text[N];
    constexpr const char* data() const { return text; }
};

/// The qualified function name of a pretty signature.
template <std::size_t N>
constexpr FunctionNameText<N> QualifiedFunctionName(const char (&signature)[N])
{
    FunctionNameText<N> result{};
    const NameSpan span = FindQualifiedName(signature, N - 1);
    std::size_t out = 0;
    for (std::size_t i = span.begin; i < span.end; ++i) {
        result.text[out++] = signature[i];
    }
    result.text[out] = '\0';
    return result;
}

} // namespace Orvek::LogDetail
