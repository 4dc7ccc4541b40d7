#pragma once
// Zips for tests of archive readers that a zip writer would never produce.

#include <cstdint>
#include <vector>

namespace kxtest {

// A zip with a stored file "a.txt" ("alpha") and a Unix symbolic link "link" -> "a.txt" whose local
// and central records both declare linkSize bytes (5 is the truth).
std::vector<std::uint8_t> ZipWithLink(std::uint32_t linkSize);

}  // namespace kxtest
