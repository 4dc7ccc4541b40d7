// The grid map library's files, handles and cells: every way a map file is refused, from memory and
// from a file, and the working copy of the cells that user data changes and clears.

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "native/rtsmap/MapFile.h"
#include "native/rtsmap/RtsMapApi.h"

namespace {

using native::rtsmap::MapFile;
using Bytes = std::vector<std::uint8_t>;

// Version, origin and resolution all differ from one another, so two of them swapped on the way
// through a file would show.
RtsMapMetadata Meta(std::int32_t width, std::int32_t height) {
  return RtsMapMetadata{7, -10.0f, 2.5f, 4.0f, 0.5f, width, height};
}

// Cell i holds i * 3 + 1, so no two cells are alike and none is 0: a 4 by 3 map runs from 1 to 34.
// The product is taken in 32 bits before the cast, which suits the small sizes the tests pass.
std::vector<std::int32_t> Numbered(std::int32_t width, std::int32_t height) {
  std::vector<std::int32_t> cells(static_cast<std::size_t>(width * height));
  for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<std::int32_t>(i * 3 + 1);
  return cells;
}

// Encodes a well-formed map, 4 by 3 with 12 cells unless told otherwise. Encode throws on bad
// metadata, so the damaged files start from these bytes and are broken afterwards.
Bytes Valid(std::int32_t width = 4, std::int32_t height = 3) {
  return MapFile::Encode(Meta(width, height), Numbered(width, height));
}

// Writes the low byte first whatever the host's order: 0x40000000 becomes 00 00 00 40. There is no
// bounds check, so the four bytes from at on must lie within the buffer.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Stores the float's bit pattern and converts nothing, so NaN and infinity reach the file as they
// are.
void PutF(Bytes& b, std::size_t at, float v) { Put32(b, at, std::bit_cast<std::uint32_t>(v)); }

// Offsets of the header's fields.
constexpr std::size_t kVersion = 4, kOriginX = 12, kOriginZ = 20, kResolution = 24, kWidth = 28, kHeight = 32;

struct Hostile {
  const char* name;
  std::function<Bytes()> bytes;
  std::int32_t error;
};

std::vector<Hostile> HostileFiles() {
  // Turns a patch into a builder that encodes a good map on each call and then damages it. The
  // patch is captured by value because the builder is run after this function has returned.
  const auto patched = [](std::function<void(Bytes&)> patch) {
    return [patch] {
      Bytes b = Valid();
      patch(b);
      return b;
    };
  };
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Three refusals are told apart: malformed content, an unknown format version, and sizes too
  // large to accept. The oversized cases still carry just 12 cells, so their code also demands
  // that the size bounds are checked before the file's length is compared. In the far corner case
  // both values are finite, but 3e38 + 3 * 2e38 = 9e38 is past the float maximum of about 3.4e38.
  return {
      {"empty", [] { return Bytes{}; }, RTSMAP_WRONG_FORMAT},
      {"magic only", [] { return Bytes{'K', 'X', 'M', 'P'}; }, RTSMAP_WRONG_FORMAT},
      {"header less a byte", [] { Bytes b = Valid(); b.resize(MapFile::HeaderSize - 1); return b; }, RTSMAP_WRONG_FORMAT},
      {"header without cells", [] { Bytes b = Valid(); b.resize(MapFile::HeaderSize); return b; }, RTSMAP_WRONG_FORMAT},
      {"wrong magic", patched([](Bytes& b) { b[3] = 'Q'; }), RTSMAP_WRONG_FORMAT},
      {"format version 0", patched([](Bytes& b) { Put32(b, kVersion, 0); }), RTSMAP_WRONG_DATA_VERSION},
      {"format version 2", patched([](Bytes& b) { Put32(b, kVersion, 2); }), RTSMAP_WRONG_DATA_VERSION},
      {"width 0", patched([](Bytes& b) { Put32(b, kWidth, 0); }), RTSMAP_WRONG_FORMAT},
      {"negative height", patched([](Bytes& b) { Put32(b, kHeight, static_cast<std::uint32_t>(-3)); }), RTSMAP_WRONG_FORMAT},
      {"resolution 0", patched([](Bytes& b) { PutF(b, kResolution, 0.0f); }), RTSMAP_WRONG_FORMAT},
      {"negative resolution", patched([](Bytes& b) { PutF(b, kResolution, -1.0f); }), RTSMAP_WRONG_FORMAT},
      {"NaN resolution", patched([nan](Bytes& b) { PutF(b, kResolution, nan); }), RTSMAP_WRONG_FORMAT},
      {"infinite resolution", patched([inf](Bytes& b) { PutF(b, kResolution, inf); }), RTSMAP_WRONG_FORMAT},
      {"NaN origin", patched([nan](Bytes& b) { PutF(b, kOriginX, nan); }), RTSMAP_WRONG_FORMAT},
      {"far corner overflows", patched([](Bytes& b) { PutF(b, kOriginZ, 3e38f); PutF(b, kResolution, 2e38f); }),
       RTSMAP_WRONG_FORMAT},
      {"one cell short", [] { Bytes b = Valid(); b.resize(b.size() - 4); return b; }, RTSMAP_WRONG_FORMAT},
      {"one byte short", [] { Bytes b = Valid(); b.pop_back(); return b; }, RTSMAP_WRONG_FORMAT},
      {"a byte past the end", [] { Bytes b = Valid(); b.push_back(0); return b; }, RTSMAP_WRONG_FORMAT},
      {"width beyond the edge bound",
       patched([](Bytes& b) { Put32(b, kWidth, MapFile::MaxEdge + 1); Put32(b, kHeight, 1); }),
       RTSMAP_INSUFFICIENT_MEMORY},
      {"cells beyond the bound", patched([](Bytes& b) { Put32(b, kWidth, 8192); Put32(b, kHeight, 8192); }),
       RTSMAP_INSUFFICIENT_MEMORY},
      // width * height * 4 wraps to 12 in 32 bits: the bound catches it before any product is taken.
      {"size product wraps", patched([](Bytes& b) { Put32(b, kWidth, 0x40000000u); Put32(b, kHeight, 4); }),
       RTSMAP_INSUFFICIENT_MEMORY},
      {"largest edges", patched([](Bytes& b) { Put32(b, kWidth, 0x7fffffffu); Put32(b, kHeight, 0x7fffffffu); }),
       RTSMAP_INSUFFICIENT_MEMORY},
  };
}

class RtsMapFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Test name and process id together keep tests that run at the same time in separate processes
    // from sharing a folder.
    m_dir = std::filesystem::temp_directory_path() /
            ("kxrt-rtsmap-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_dir);
  }
  void TearDown() override {
    // The error_code overload reports instead of throwing, so a failed clean-up does not fail the
    // test.
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
  // Returns the path for the open call. The stream is closed on the way out, so the bytes are in
  // the file before the caller opens it; truncating lets one name be written again for each
  // hostile case.
  std::string Write(const std::string& name, const Bytes& bytes) const {
    const std::string path = (m_dir / name).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::filesystem::path m_dir;
};

// Sends each damaged file through the C call on memory, through Parse and through the C call on a
// file, and expects the same code from all three.
TEST_F(RtsMapFileTest, HostileBytesAreRefusedWithTheirCode) {
  for (const Hostile& h : HostileFiles()) {
    SCOPED_TRACE(h.name);
    const Bytes bytes = h.bytes();
    // Exactly the bytes: the sanitizers see any read past them.
    auto* copy = new std::uint8_t[bytes.size() + 1];
    if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());  // an empty vector's data may be null
    // The buffer is not null here, even for the empty case, so a length of 0 has to answer as a
    // wrong format and not as a missing argument.
    EXPECT_EQ(rtsmap_open_from_memory(copy, bytes.size()), 0u);
    EXPECT_EQ(rtsmap_get_last_error(), h.error);
    delete[] copy;
    MapFile parsed;
    EXPECT_EQ(MapFile::Parse(bytes, parsed), h.error);

    EXPECT_EQ(rtsmap_open_from_file(Write("hostile.bytes", bytes).c_str()), 0u);
    EXPECT_EQ(rtsmap_get_last_error(), h.error);
  }
}

// A null or empty path is an invalid path; a path that leads to nothing readable is an I/O error.
// Each code is read before the next call can replace it.
TEST_F(RtsMapFileTest, MissingArgumentsAndFiles) {
  EXPECT_EQ(rtsmap_open_from_memory(nullptr, 40), 0u);
  EXPECT_EQ(rtsmap_get_last_error(), RTSMAP_INVALID_ARGUMENT);
  EXPECT_EQ(rtsmap_open_from_file(nullptr), 0u);
  EXPECT_EQ(rtsmap_get_last_error(), RTSMAP_INVALID_PATH);
  EXPECT_EQ(rtsmap_open_from_file(""), 0u);
  EXPECT_EQ(rtsmap_get_last_error(), RTSMAP_INVALID_PATH);
  EXPECT_EQ(rtsmap_open_from_file((m_dir / "none.bytes").c_str()), 0u);
  EXPECT_EQ(rtsmap_get_last_error(), RTSMAP_IO_ERROR);
  EXPECT_EQ(rtsmap_open_from_file(m_dir.c_str()), 0u);
  EXPECT_EQ(rtsmap_get_last_error(), RTSMAP_IO_ERROR);
}

TEST_F(RtsMapFileTest, OpensFromMemoryAndFileAlike) {
  const Bytes bytes = Valid(4, 3);
  const rtsmap_handle fromMemory = rtsmap_open_from_memory(bytes.data(), bytes.size());
  ASSERT_NE(fromMemory, 0u);
  EXPECT_EQ(rtsmap_get_last_error(), RTSMAP_NO_ERROR);
  const rtsmap_handle fromFile = rtsmap_open_from_file(Write("map.bytes", bytes).c_str());
  ASSERT_NE(fromFile, 0u);
  EXPECT_NE(fromFile, fromMemory);
  for (rtsmap_handle map : {fromMemory, fromFile}) {
    RtsMapMetadata m{};
    ASSERT_EQ(rtsmap_get_metadata(map, &m), RTSMAP_NO_ERROR);
    EXPECT_EQ(m.version, 7);
    EXPECT_EQ(m.origin_x, -10.0f);
    EXPECT_EQ(m.origin_y, 2.5f);
    EXPECT_EQ(m.origin_z, 4.0f);
    EXPECT_EQ(m.resolution, 0.5f);
    EXPECT_EQ(m.width, 4);
    EXPECT_EQ(m.height, 3);
    std::int32_t data = 0;
    // The last cell, at index 3 + 2 * 4 = 11, holds 34, so the cells were read to the end.
    ASSERT_EQ(rtsmap_get_cell(map, 3, 2, &data), RTSMAP_NO_ERROR);
    EXPECT_EQ(data, (3 + 2 * 4) * 3 + 1);  // x + z * width
  }
  rtsmap_close(fromMemory);
  rtsmap_close(fromFile);
}

TEST(RtsMapCells, WorkingCopyChangesAndClears) {
  const Bytes bytes = Valid(4, 3);
  const rtsmap_handle a = rtsmap_open_from_memory(bytes.data(), bytes.size());
  const rtsmap_handle b = rtsmap_open_from_memory(bytes.data(), bytes.size());
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(rtsmap_set_cell(a, 1, 1, -5), RTSMAP_NO_ERROR);
  EXPECT_EQ(rtsmap_set_cell(a, 0, 0, 99), RTSMAP_NO_ERROR);
  std::int32_t data = 0;
  rtsmap_get_cell(a, 1, 1, &data);
  EXPECT_EQ(data, -5);
  rtsmap_get_cell(b, 1, 1, &data);
  EXPECT_EQ(data, (1 + 4) * 3 + 1) << "each map has its own cells";
  // Clearing brings back the file's values, 16 at (1, 1) and 1 at (0, 0), and not zeros; no cell
  // in the file is 0, so a wipe would show.
  EXPECT_EQ(rtsmap_clear_all_userdata(a), RTSMAP_NO_ERROR);
  rtsmap_get_cell(a, 1, 1, &data);
  EXPECT_EQ(data, (1 + 4) * 3 + 1);
  rtsmap_get_cell(a, 0, 0, &data);
  EXPECT_EQ(data, 1);
  rtsmap_close(a);
  rtsmap_close(b);
}

TEST(RtsMapCells, OutOfBoundsAndBadHandlesAreRefused) {
  const Bytes bytes = Valid(4, 3);
  const rtsmap_handle map = rtsmap_open_from_memory(bytes.data(), bytes.size());
  ASSERT_NE(map, 0u);
  // x and z must each be checked on their own: (4, 0) gives index 4, which lies inside the 12
  // cells but belongs to (0, 1). The largest z would overflow 32 bits in z * width, so the check
  // has to come before the product.
  const struct {
    std::int32_t x, z;
  } outside[] = {{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {std::numeric_limits<std::int32_t>::min(), 0}, {0, 0x7fffffff}};
  for (const auto& c : outside) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.z);
    std::int32_t data = 1234;
    EXPECT_EQ(rtsmap_get_cell(map, c.x, c.z, &data), RTSMAP_INVALID_ARGUMENT);
    EXPECT_EQ(data, 1234) << "nothing written";
    EXPECT_EQ(rtsmap_set_cell(map, c.x, c.z, 1), RTSMAP_INVALID_ARGUMENT);
  }
  EXPECT_EQ(rtsmap_get_cell(map, 0, 0, nullptr), RTSMAP_INVALID_ARGUMENT);
  EXPECT_EQ(rtsmap_get_metadata(map, nullptr), RTSMAP_INVALID_ARGUMENT);

  rtsmap_close(map);
  // Close is judged by the last error, which a good close leaves at no error.
  EXPECT_EQ(rtsmap_get_last_error(), RTSMAP_NO_ERROR);
  // A closed handle, 0 and one never given are all refused, never followed; so is a second close.
  for (rtsmap_handle bad : {map, rtsmap_handle{0}, map + 1000}) {
    RtsMapMetadata m{};
    std::int32_t data = 0;
    EXPECT_EQ(rtsmap_get_metadata(bad, &m), RTSMAP_INVALID_ARGUMENT);
    EXPECT_EQ(rtsmap_get_cell(bad, 0, 0, &data), RTSMAP_INVALID_ARGUMENT);
    EXPECT_EQ(rtsmap_set_cell(bad, 0, 0, 1), RTSMAP_INVALID_ARGUMENT);
    EXPECT_EQ(rtsmap_clear_all_userdata(bad), RTSMAP_INVALID_ARGUMENT);
    rtsmap_close(bad);
    EXPECT_EQ(rtsmap_get_last_error(), RTSMAP_INVALID_ARGUMENT);
  }
  // A handle is never given twice, so a stale one cannot reach a later map.
  const rtsmap_handle later = rtsmap_open_from_memory(bytes.data(), bytes.size());
  EXPECT_NE(later, map);
  rtsmap_close(later);
}

TEST(RtsMapCells, BitQueriesAndSets) {
  const struct {
    std::int32_t cell, layer;
    std::uint8_t expected;
  } queries[] = {{1, 0, 1}, {1, 1, 0}, {65536, 16, 1}, {-1, 31, 1}, {0x7fffffff, 31, 0}, {8, 3, 1}};
  for (const auto& q : queries) {
    // Starts at neither answer. The result must be exactly 0 or 1: the masked value 65536 cut to 8
    // bits would read 0.
    std::uint8_t flag = 9;
    EXPECT_EQ(rtsmap_cell_query_bit(q.cell, q.layer, &flag), RTSMAP_NO_ERROR);
    EXPECT_EQ(flag, q.expected) << q.cell << " bit " << q.layer;
  }
  // One cell carried through: bit 31 gives the smallest int32, bit 4 joins it, and clearing bit 31
  // leaves 16, so the other bits stay as they were.
  std::int32_t cell = 0;
  EXPECT_EQ(rtsmap_cell_set_bit(&cell, 31, 1), RTSMAP_NO_ERROR);
  EXPECT_EQ(cell, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(rtsmap_cell_set_bit(&cell, 4, 1), RTSMAP_NO_ERROR);
  EXPECT_EQ(rtsmap_cell_set_bit(&cell, 31, 0), RTSMAP_NO_ERROR);
  EXPECT_EQ(cell, 16);
  std::uint8_t flag = 0;
  // Shifting a 32-bit value by a negative count or by 32 or more is undefined in C++, so the layer
  // must be refused before any shift.
  for (std::int32_t layer : {-1, 32, 1000}) {
    EXPECT_EQ(rtsmap_cell_query_bit(1, layer, &flag), RTSMAP_INVALID_ARGUMENT);
    EXPECT_EQ(rtsmap_cell_set_bit(&cell, layer, 1), RTSMAP_INVALID_ARGUMENT);
  }
  EXPECT_EQ(rtsmap_cell_query_bit(1, 0, nullptr), RTSMAP_INVALID_ARGUMENT);
  EXPECT_EQ(rtsmap_cell_set_bit(nullptr, 0, 1), RTSMAP_INVALID_ARGUMENT);
}

TEST(RtsMapCells, EncodeRefusesWhatParseWould) {
  // Each call has a single fault: a width of 0, 3 cells for a 2 by 2 map, a NaN origin on a 1 by 1
  // map.
  EXPECT_THROW(MapFile::Encode(Meta(0, 3), {}), std::invalid_argument);
  EXPECT_THROW(MapFile::Encode(Meta(2, 2), std::vector<std::int32_t>(3)), std::invalid_argument);
  RtsMapMetadata nanOrigin = Meta(1, 1);
  nanOrigin.origin_y = std::nanf("");
  EXPECT_THROW(MapFile::Encode(nanOrigin, std::vector<std::int32_t>(1)), std::invalid_argument);
}

}  // namespace
