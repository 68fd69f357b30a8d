/*
 * Holds the hand-written note tables as compile-time constants and hands them to the page makers
 * as read-only spans.
 */
#include "ReferenceNotes.h"

namespace Orvek::Reference {

namespace {

constexpr ReaderNote kReaderNotes[] = {
    {"TransformComponent", "every system: where the entity is"},
};

constexpr CodeNote kCodeNotes[] = {
    {"light", "type", "0 directional (a sun), 1 point, 2 spot"},
};

// LifecycleSection matches declarations as whole strings, so a different space or parameter
// spelling gives two faults: method without note, note without method.
constexpr LifecycleNote kLifecycleNotes[] = {
    {"void OnCreate()", "once, when the instance is made (at the start of the game, or when the entity is made)"},
};

} // namespace

// The span points into a static array, so it stays valid for the whole run.
std::span<const ReaderNote> ReaderNotes() { return kReaderNotes; }
std::span<const CodeNote> CodeNotes() { return kCodeNotes; }
std::span<const LifecycleNote> LifecycleNotes() { return kLifecycleNotes; }

} // namespace Orvek::Reference
