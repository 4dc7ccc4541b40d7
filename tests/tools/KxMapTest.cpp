// Level maps from art: the text and image forms, their header lines and errors, the `kxpack map`
// verb, map art packed by the content packer, and the demo level's map as the game opens it.

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Exceptions.h"
#include "kxpack/KxPackCommand.h"
#include "kxpack/MapArt.h"
#include "native/rtsmap/MapFile.h"
#include "native/rtsmap/RtsMapApi.h"
#include "support/TestSupport.h"
#include "vfs/PhysFS.h"

namespace {

namespace fs = std::filesystem;
using kxpack::KxPackCommand;
using kxpack::MapArt;
using native::rtsmap::MapFile;
using Bytes = std::vector<std::uint8_t>;

// Uses EXPECT because an ASSERT cannot return from a function with a result. After a failed parse
// the caller still gets a MapFile and its own checks go on.
MapFile Parsed(const Bytes& bytes) {
  MapFile file;
  EXPECT_EQ(MapFile::Parse(bytes, file), RTSMAP_NO_ERROR);
  return file;
}

// Cells lie row by row with z = 0 first, so in a map 3 wide At(f, 1, 1) reads cell 1 + 1 * 3 = 4.
// Nothing checks the range; x and z must lie inside the map.
std::int32_t At(const MapFile& f, int x, int z) { return f.cells[static_cast<std::size_t>(x + z * f.metadata.width)]; }

TEST(MapArt, TextCellsHeaderAndOrientation) {
  const MapFile f = Parsed(MapArt::FromText("; a comment\n"
                                            "@origin -4 1.5 2\n"
                                            "@resolution 0.5\n"
                                            "@version 12\n"
                                            ".#~\r\n"
                                            "^* \n"
                                            "\n",
                                            {}));
  // The carriage return is not a cell, but the space that ends "^* " is one, so both rows are 3
  // wide. The empty line at the end adds no row.
  EXPECT_EQ(f.metadata.width, 3);
  EXPECT_EQ(f.metadata.height, 2);
  EXPECT_EQ(f.metadata.origin_x, -4.0f);
  EXPECT_EQ(f.metadata.origin_y, 1.5f);
  EXPECT_EQ(f.metadata.origin_z, 2.0f);
  EXPECT_EQ(f.metadata.resolution, 0.5f);
  EXPECT_EQ(f.metadata.version, 12);
  // The last line is z = 0.
  EXPECT_EQ(At(f, 0, 0), 1 | 16);
  // The second character of the lower line, '*', gives 1 | 65536; the space after it gives 0, the
  // same as '#'.
  EXPECT_EQ(At(f, 1, 0), 1 | 65536);
  EXPECT_EQ(At(f, 2, 0), 0);
  EXPECT_EQ(At(f, 0, 1), 1);
  EXPECT_EQ(At(f, 1, 1), 0);
  EXPECT_EQ(At(f, 2, 1), 1 | 8);

  // Without header lines, the options given hold.
  kxpack::MapArtOptions options;
  // Only these two values are changed, so the value 1 expected for the map's number below is the
  // default.
  options.resolution = 2.0f;
  options.origin[0] = 7.0f;
  const MapFile g = Parsed(MapArt::FromText("..", options));
  EXPECT_EQ(g.metadata.resolution, 2.0f);
  EXPECT_EQ(g.metadata.origin_x, 7.0f);
  EXPECT_EQ(g.metadata.version, 1);
}

TEST(MapArt, TextErrorsNameTheLine) {
  const struct {
    // An art text, and a part of the message its refusal must contain. Lines and columns count
    // from 1. In the last case each number fits a float, whose limit is about 3.4e38, yet the map
    // they describe together is refused.
    const char* text;
    const char* message;
  } cases[] = {
      {"", "the map has no cells"},
      {"; only a comment\n", "the map has no cells"},
      {"...\n..\n", "line 2 has 2 cells, the first has 3"},
      {"..\n.x\n", "line 2, column 2: 'x' is not a map cell"},
      {"@origin 1 2\n..\n", "line 1: '@origin 1 2' is not @origin X Y Z, @resolution R or @version N"},
      {"@resolution 0\n..\n", "line 1: '@resolution 0' is not"},
      {"@resolution nan\n..\n", "line 1: '@resolution nan' is not"},
      {"@colour red\n..\n", "line 1: '@colour red' is not"},
      {"@origin 3e38 0 0\n@resolution 3e38\n..\n", "the map format does not hold it"},
  };
  for (const auto& c : cases) {
    // A plain try block is used so that the message can be examined. Text that is accepted is
    // reported by ADD_FAILURE, and the loop goes on to the next case; an exception of another type
    // would end the test as failed.
    try {
      MapArt::FromText(c.text, {});
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const engine::FormatException& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// Takes the top row first, four bytes to a pixel, and needs width * height * 4 bytes in rgba. A
// row is width * 4 bytes long, with no padding.
Bytes Png(int width, int height, const std::vector<std::uint8_t>& rgba) {
  Bytes png;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        // Appends to the vector passed as context, so the result is right however many pieces the
        // writer delivers.
        auto* out = static_cast<Bytes*>(context);
        out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
      },
      &png, width, height, 4, rgba.data(), width * 4);
  return png;
}

TEST(MapArt, ImageChannelsAndOrientation) {
  // Top row: red, black; bottom row: red + blue, red + green (half transparent).
  const Bytes png = Png(2, 2, {255, 0, 0, 255, 0, 0, 0, 255, 255, 0, 255, 255, 255, 255, 0, 100});
  // Convert is given nothing but the bytes, so it has to recognise a PNG by its content. Red alone
  // gives 1 and black gives 0; blue adds 8, and green with the lowered alpha adds 16 and 65536.
  // The image's bottom row becomes z = 0, as the last line does in text.
  const MapFile f = Parsed(MapArt::Convert(png, {}));
  EXPECT_EQ(f.metadata.width, 2);
  EXPECT_EQ(At(f, 0, 1), 1);
  EXPECT_EQ(At(f, 1, 1), 0);
  EXPECT_EQ(At(f, 0, 0), 1 | 8);
  EXPECT_EQ(At(f, 1, 0), 1 | 16 | 65536);
  EXPECT_THROW(MapArt::FromImage(Bytes{1, 2, 3}, {}), engine::FormatException);
}

// Gives each test its own temporary folder and keeps what the last command printed. The file
// system layer is shut down before and after, so a mount made by one test cannot reach another.
class KxMapCommandTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test name and process id keep test processes that run at the same time out of each
    // other's files.
    m_dir = fs::temp_directory_path() / ("kxrt-kxmap-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
    fs::create_directories(m_dir);
    kx::PhysFS::Deinitialize();
  }
  void TearDown() override {
    // Mounts are dropped before the folder is deleted, and the base class is torn down last, the
    // reverse of SetUp.
    kx::PhysFS::Deinitialize();
    fs::remove_all(m_dir);
    EngineTest::TearDown();
  }
  // Creates missing parent folders. The stream is a temporary that closes at the end of its
  // statement, so the file is complete when the path is returned.
  std::string Write(const std::string& name, std::string_view text) const {
    const fs::path path = m_dir / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  // A file that cannot be opened gives an empty result, not an error, so a missing output shows up
  // in the checks that follow.
  static Bytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Takes the arguments without a program name and replaces both texts, so they always belong to
  // the latest call.
  int Run(std::vector<std::string> args) {
    std::ostringstream o, e;
    const int rc = KxPackCommand::Run(args, o, e);
    out = o.str();
    err = e.str();
    return rc;
  }
  fs::path m_dir;
  std::string out, err;
};

TEST_F(KxMapCommandTest, WritesMapFilesWithTheGivenHeader) {
  const std::string art = Write("arena.txt", "...\n.#.\n");
  const std::string bytes = (m_dir / "arena.bytes").string();
  ASSERT_EQ(Run({"map", art, bytes, "--origin", "-1.5,0,2", "--resolution", "0.25", "--version", "3"}),
            KxPackCommand::kOk)
      << err;
  EXPECT_EQ(out, "map " + bytes + ": 6 cells, 60 bytes\n");
  const MapFile f = Parsed(Read(bytes));
  EXPECT_EQ(f.metadata.origin_x, -1.5f);
  EXPECT_EQ(f.metadata.origin_z, 2.0f);
  EXPECT_EQ(f.metadata.resolution, 0.25f);
  EXPECT_EQ(f.metadata.version, 3);
  // The '#' stands in the last line of the art, hence z = 0.
  EXPECT_EQ(At(f, 1, 0), 0);

  // Mistakes in the arguments give kUsage. Well-formed commands whose art cannot be read or
  // converted give kFailed, and for bad art the message puts the file name before the line.
  const struct {
    std::vector<std::string> args;
    int rc;
    const char* message;
  } bad[] = {
      {{"map", art}, KxPackCommand::kUsage, "expected ART OUT"},
      {{"map", art, bytes, "--origin", "1,2"}, KxPackCommand::kUsage, "--origin needs X,Y,Z"},
      {{"map", art, bytes, "--origin", "1,2,3,4"}, KxPackCommand::kUsage, "--origin needs X,Y,Z"},
      {{"map", art, bytes, "--resolution", "-1"}, KxPackCommand::kUsage, "--resolution needs a number above 0"},
      {{"map", art, bytes, "--version", "v2"}, KxPackCommand::kUsage, "--version needs an integer"},
      {{"map", (m_dir / "none.txt").string(), bytes}, KxPackCommand::kFailed, "cannot read"},
      {{"map", Write("bad.txt", "..\n.\n"), bytes}, KxPackCommand::kFailed, "bad.txt: line 2 has 1 cells"},
  };
  for (const auto& b : bad) {
    EXPECT_EQ(Run(b.args), b.rc) << b.message;
    EXPECT_NE(err.find(b.message), std::string::npos) << err;
  }
}

TEST_F(KxMapCommandTest, PackerTurnsMapArtIntoLevelBundles) {
  Write("content/bundles.json", R"({"bundles": [{"perFile": true, "files": ["levels/arena.map.txt"]}]})");
  Write("content/levels/arena.map.txt", "@resolution 2\n..\n#.\n");
  ASSERT_EQ(Run({"build", (m_dir / "content").string(), (m_dir / "out").string()}), KxPackCommand::kOk) << err;
  // A bundle made per file is named after it: levels/arena.map.txt becomes levels/arena.bytes, and
  // the asset inside is called arena.
  engine::AssetBundle* bundle = engine::AssetBundle::LoadFromFile((m_dir / "out" / "bundles" / "levels" / "arena.bytes").string());
  ASSERT_NE(bundle, nullptr);
  auto* asset = bundle->LoadAsset<engine::TextAsset>("arena");
  ASSERT_NE(asset, nullptr);
  const MapFile f = Parsed(asset->GetBytes());
  EXPECT_EQ(f.metadata.resolution, 2.0f);
  EXPECT_EQ(At(f, 0, 0), 0);
  bundle->Unload(true);

  // Replaces the art with a character that is no cell and builds into the same folder. The error
  // has to lead with the path inside the content folder, since a build may read many maps.
  Write("content/levels/arena.map.txt", "..\n#?\n");
  EXPECT_EQ(Run({"build", (m_dir / "content").string(), (m_dir / "out").string()}), KxPackCommand::kFailed);
  EXPECT_NE(err.find("'levels/arena.map.txt': line 2, column 2"), std::string::npos) << err;
}

TEST_F(KxMapCommandTest, DemoLevelMapIsInThePackage) {
  kx::PhysFS::Initialize();
  ASSERT_TRUE(kx::PhysFS::AddToSearchPath(KX_DEMO_CONTENT_ZIP, false, 0, 0, "main"));
  std::string real;
  std::uint64_t offset = 0;
  // DirectAccess means the entry can be read straight from the package file, so the bundle is
  // opened there at the offset returned.
  ASSERT_EQ(kx::PhysFS::GetDirectFile("levels/training.bytes", real, offset), kx::PhysFSFileState::DirectAccess);
  engine::AssetBundle* bundle = engine::AssetBundle::LoadFromFile(real, 0, offset);
  ASSERT_NE(bundle, nullptr);
  auto* asset = bundle->LoadAsset<engine::TextAsset>("training");
  ASSERT_NE(asset, nullptr);
  const Bytes bytes = asset->GetBytes();
  const rtsmap_handle map = rtsmap_open_from_memory(bytes.data(), bytes.size());
  ASSERT_NE(map, 0u);
  RtsMapMetadata m{};
  rtsmap_get_metadata(map, &m);
  EXPECT_EQ(m.width, 32);
  EXPECT_EQ(m.height, 24);
  // The origin is minus half the width and minus half the height, which centres the map when a
  // cell is one unit wide.
  EXPECT_EQ(m.origin_x, -16.0f);
  EXPECT_EQ(m.origin_z, -12.0f);
  // Corner to corner inside the walls, across the river.
  RtsMapPathNode nodes[256];
  const std::int32_t capacity = 256;
  // The callback lets the path enter cells with bit 1 set, the bit that '.' has and '#' lacks in
  // map art.
  const std::int32_t n = rtsmap_find_path(
      map, 1, 1, 30, 22, 1000, [](std::int32_t cell) { return cell & 1; }, nodes, &capacity);
  // From (1, 1) to (30, 22) is 29 steps in x and 21 in z. With one node per step plus the starting
  // cell that makes 51, so the path makes no detour and takes no diagonals, and it fits the 256
  // nodes.
  EXPECT_EQ(n, 29 + 21 + 1);
  rtsmap_close(map);
  bundle->Unload(true);
}

}  // namespace
