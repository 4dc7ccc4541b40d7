#pragma once
// File-system guards of the content update: names that come from a downloaded list, recursive
// deletes, and durable replacement of small files.

#include <string>
#include <string_view>

namespace kx {

// A name from a downloaded list may only become one path component: not empty, not "." or "..",
// and only the characters [A-Za-z0-9._-].
bool IsSafeFileName(std::string_view name);

// Deletes a folder (or file) with its content, but only strictly inside the persistent-data folder,
// which must be absolute and non-empty; symbolic links on the way are resolved before the check (a
// link as the target itself is removed, not followed). True when the target is gone afterwards
// (also when it was absent); false, with an error logged, when the target is refused. File-system
// failures throw std::filesystem::filesystem_error.
bool SafeRemoveTree(const std::string& target);

// Replaces a file with new content through a sibling temporary file: write, flush to disk, rename,
// flush the folder. Readers see the old or the new file, never a torn one. False (error filled,
// temporary removed) on any failure; the target is then untouched.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string& error);

// Flushes a folder's entries (after a rename or a delete in it). False when it cannot.
bool FlushDirectory(const std::string& folder);

}  // namespace kx
