#pragma once
// Replacing a file whole: readers, and a start after a crash or a power loss, see either the old
// content or the new one, never a torn file. Every cache and preference file goes through this.

#include <string>
#include <string_view>

#include <sys/types.h>

namespace engine {

// Writes `bytes` to a sibling temporary file (path + ".tmp"), flushes it to the disk, renames it over
// `path` and flushes the folder, so that the new name is durable too. False, with `error` saying
// which step failed and why, when any step fails; the old file is then left as it was and the
// temporary is removed. The folder must exist. One writer per path at a time: a temporary left by
// an interrupted write is truncated by the next write and never read.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error, mode_t mode = 0644);

// The same; throws engine::IOException with the error text.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace engine
