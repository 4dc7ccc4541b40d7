#include "support/TestData.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kxtest {

std::filesystem::path TestDataPath(const std::string& relative) {
  return std::filesystem::path(KX_TEST_DATA_DIR) / relative;
}

std::vector<std::uint8_t> ReadTestData(const std::string& relative) {
  const std::filesystem::path path = TestDataPath(relative);
  std::ifstream in(path, std::ios::binary);
  // A folder opens as a stream on Linux but reads nothing: treat it as missing too.
  if (!in || !std::filesystem::is_regular_file(path)) {
    throw std::runtime_error("test data missing: " + path.string() + " (the repository's tests/data folder)");
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("test data unreadable: " + path.string());
  return bytes;
}

}  // namespace kxtest
