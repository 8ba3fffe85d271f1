#pragma once
// The product's process-wide test seams, declared for the tests alone: the
// product's headers do not offer them. Each test that sets one restores it.

#include <cstdint>
#include <functional>

#include "platform/clock.h"

// A function that replaces the system clock of GetLocalTime; null restores it.
void SetClockForTesting(LocalTime (*clock)());

// Copies fail, as on a full disk, once they have written this many bytes of a
// file. A negative limit turns the fault off.
void SetCopyWriteLimitForTesting(int64_t bytes);

// ShellOpen and ShellOpenAndTell hand their argument (code page 932) to this
// handler instead of the desktop; an empty handler restores the desktop.
void SetShellOpenHandlerForTesting(std::function<void(const char* pathOrAddress)> handler);
