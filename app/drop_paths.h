#pragma once
// What a drop on the dialog hands to the batch: a dropped folder stands for
// the files directly in it, as `nelvarin-cli process FOLDER` takes it.

#include <string>
#include <vector>

// The dropped paths (full, UTF-16) with every folder replaced by the files
// directly in it, in name order; files stay where they were dropped. A
// folder that cannot be listed stays as it is (the batch passes it over).
std::vector<std::u16string> ExpandDroppedFolders(const std::vector<std::u16string>& dropped);

// The message when a drop held no PDF at all, so that it is never silent.
extern const char16_t kNoPdfInDrop[];
