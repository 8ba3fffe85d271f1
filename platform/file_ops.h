#pragma once
// Copying and removing files named by UTF-16 paths.

#include <cstdint>
#include <string_view>

// Copies src to a new file dest. Never replaces anything: when dest exists the
// copy fails at once without reading src. The copy counts as done only once its
// data is on disk; a copy that fails part-way removes what it wrote, so the
// name dest never holds half a file. 0 on success, -1 on failure.
int CopyNewFile(std::u16string_view src, std::u16string_view dest);

// 0 when the file was removed, -1 otherwise.
int RemoveFile(std::u16string_view path);

// Tests only: copies fail, as on a full disk, once they have written this many
// bytes of a file. A negative limit turns the fault off.
void SetCopyWriteLimitForTesting(int64_t bytes);
