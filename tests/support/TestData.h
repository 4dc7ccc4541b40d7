#pragma once
// The repository's own test data, under tests/data/. A file that is missing or cannot be read
// throws, so the test fails at once with one line naming the file, instead of going on with empty
// bytes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kxtest {

// tests/data/<relative>.
std::filesystem::path TestDataPath(const std::string& relative);

// The whole file; throws std::runtime_error "test data missing: <path>" when it cannot be read.
std::vector<std::uint8_t> ReadTestData(const std::string& relative);

}  // namespace kxtest
