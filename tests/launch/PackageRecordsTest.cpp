// The update's records: safe names, patch names, the patch list's validity as a whole, the version
// cache's text, and the guarded recursive delete.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "launch/PatchesConfig.h"
#include "launch/ResPkg.h"
#include "launch/SafeFiles.h"
#include "launch/UpdateCacheDataConfig.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using kx::PatchesConfig;

// Checks how the update's records are read and how its files are removed, from single names up to
// whole folders. A name must pass the safe-name rule, and is then split into type and version; the
// patch list applies both to its entries and is refused entirely if one fails. The version cache
// is more lenient and falls back to defaults. Most checks run over tables of cases, and those that
// look at the log clear it before each case so that its count belongs to that case alone.
TEST(SafeFileNameTest, OnlyPlainNamesPass) {
  // Letters, digits, dot, underscore and hyphen pass. "." and ".." consist of allowed characters
  // but name folders, so they are refused, while "..." is an ordinary name. Separators of both
  // kinds, blanks, control characters and non-ASCII bytes fail.
  const struct {
    const char* name;
    bool safe;
  } cases[] = {
      {"base.pkg", true},     {"0_12.pkg", true},  {"snd_0_3.pkg", true}, {"A-b_C.9", true},
      {"...", true},          {"", false},         {".", false},          {"..", false},
      {"../evil.pkg", false}, {"a/b.pkg", false},  {"a\\b.pkg", false},   {"/abs.pkg", false},
      {"a b.pkg", false},     {"a%2f.pkg", false}, {"caf\xc3\xa9", false}, {"a:b", false},
      {"a\nb", false},        {"~", false},
  };
  for (const auto& c : cases) EXPECT_EQ(kx::IsSafeFileName(c.name), c.safe) << c.name;
  // The length is given because a plain C string would end at the zero byte and be judged as the
  // safe name "a".
  EXPECT_FALSE(kx::IsSafeFileName(std::string("a\0b", 3)));
}

TEST(PatchNameTest, TypeAndVersionFromTheName) {
  // A lone number is a version and a lone word a type with version 0. A leading "0_" means no
  // type, and "wav_0_3" gives the same result as "wav_3". 2147483648 is one more than an int
  // holds, so as a lone name it is taken for a type; 2147483647 still fits as a version.
  const struct {
    const char* name;
    const char* type;
    int version;
  } cases[] = {
      {"12.pkg", "", 12},          {"0_12.pkg", "", 12},       {"wav_3.pkg", "wav", 3},
      {"wav_0_3.pkg", "wav", 3},   {"a_b_c_d_e.pkg", "a", 0},  {"wav.pkg", "wav", 0},
      {"1_2_3.pkg", "", 0},        {"-4.pkg", "", -4},         {"2147483648.pkg", "2147483648", 0},
      {"x_0_2147483647.pkg", "x", 2147483647},
  };
  for (const auto& c : cases) {
    const kx::Patch::NameInfo info = kx::Patch::ParseName(c.name);
    EXPECT_EQ(info.Type, c.type) << c.name;
    EXPECT_EQ(info.Version, c.version) << c.name;
  }
  // Here the part after the underscore stands where a version belongs, so text, nothing or a
  // number too large for an int is an error rather than version 0.
  for (const char* bad : {"wav_x.pkg", "wav_.pkg", "0_99999999999.pkg", "t_0_v.pkg"}) {
    EXPECT_THROW(kx::Patch::ParseName(bad), engine::FormatException) << bad;
  }
  // The type of a main package is what precedes the underscore. It is empty if there is no
  // underscore or nothing before it.
  EXPECT_EQ(kx::MainPkg::TypeOfName("base.pkg"), "");
  EXPECT_EQ(kx::MainPkg::TypeOfName("snd_base.pkg"), "snd");
  EXPECT_EQ(kx::MainPkg::TypeOfName("_x.pkg"), "");
}

class PatchListTest : public kxtest::EngineTest {
 protected:
  // The prefixes end with a separator because a path is the folder and the name joined, as in
  // "/p/patches/0_5.pkg". The folders need not exist, since reading a list only builds paths.
  const PatchesConfig::Folders folders{"/p/mainpkgs/", "/p/patches/"};
};

TEST_F(PatchListTest, AValidListKeepsOrderPathsAndTypes) {
  // Numbers are written as decimal strings throughout. The first size, 8388609, is one byte more
  // than a segment and therefore needs two CRCs; 4294967295 is the largest value of 32 bits.
  const std::string text = R"({"MaxVersion":"7","Package":[
      {"Name":"base.pkg","Size":"8388609","Crc":"1","SegCrc":["10","4294967295"]},
      {"Name":"snd_base.pkg","Size":"5","SegCrc":["3"]}],
    "Patch":[{"Name":"0_5.pkg","Size":"100","Crc":"4294967295"},
             {"Name":"snd_0_5.pkg","Size":"7","Crc":"9"},
             {"Name":"6.pkg","Size":"0","Crc":"0"},
             {"Name":"snd_6.pkg"}]})";
  const auto config = PatchesConfig::FromJSON(text, folders);
  // The fields below are read through the optional, so the test has to end here if it is empty.
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(config->MaxVersion, 7);
  ASSERT_EQ(config->MainPkgs.size(), 2u);
  EXPECT_EQ(config->MainPkgs[0]->Name, "base.pkg");
  EXPECT_EQ(config->MainPkgs[0]->Size, 8388609u);
  EXPECT_EQ(config->MainPkgs[0]->Path, "/p/mainpkgs/base.pkg");
  EXPECT_EQ(config->MainPkgs[0]->SegCrc, (std::vector<std::string>{"10", "4294967295"}));
  EXPECT_TRUE(config->MainPkgs[0]->IsEnginePatch());
  EXPECT_EQ(config->MainPkgs[1]->Type, "snd");
  // Each type appears once, in the order first met: the four patches have the types "", "snd", ""
  // and "snd".
  EXPECT_EQ(config->PatchTypes, (std::vector<std::string>{"", "snd"}));
  ASSERT_EQ(config->Patches.size(), 4u);
  const kx::PatchPtr full = config->FindPatchByName("0_5.pkg");
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->Crc, 4294967295u);
  EXPECT_EQ(full->Size, 100u);
  EXPECT_EQ(full->Version, 5);
  EXPECT_EQ(full->Path, "/p/patches/0_5.pkg");
  // This entry gives only a name. Size and Crc then become 0, while type and version still come
  // from the name.
  const kx::PatchPtr defaults = config->FindPatchByName("snd_6.pkg");
  ASSERT_NE(defaults, nullptr);
  EXPECT_EQ(defaults->Size, 0u);
  EXPECT_EQ(defaults->Crc, 0u);
  EXPECT_EQ(defaults->Type, "snd");
  EXPECT_EQ(defaults->Version, 6);
  // An unknown name gives a null pointer, not an error.
  EXPECT_EQ(config->FindPatchByName("7.pkg"), nullptr);
  EXPECT_EQ(log.Count(engine::LogType::Exception), 0);
}

TEST_F(PatchListTest, AListWithOneBadEntryIsInvalidAsAWhole) {
  const std::string good = R"({"Name":"1.pkg","Size":"1","Crc":"1"})";
  // A valid patch always comes first, so a further one has to bring its own leading comma.
  // Packages go between the brackets as they are.
  const auto list = [&](const std::string& packages, const std::string& patches) {
    return R"({"MaxVersion":"1","Package":[)" + packages + R"(],"Patch":[)" + good + patches + "]}";
  };
  // Only the empty text is refused without a logged exception. The CRC count must match the size
  // exactly: 8388609 bytes need two, 8388608 need one. A size of 0 is refused even though its
  // empty CRC list would match.
  const struct {
    const char* what;
    std::string text;
    bool logged;
  } cases[] = {
      {"empty text", "", false},
      {"not JSON", "<html>portal</html>", true},
      {"an array", "[]", true},
      {"empty MaxVersion", R"({"MaxVersion":"","Package":[],"Patch":[]})", true},
      {"no Patch array", R"({"MaxVersion":"1","Package":[]})", true},
      {"no Package array", R"({"MaxVersion":"1","Patch":[]})", true},
      {"MaxVersion not a number", R"({"MaxVersion":"x","Package":[],"Patch":[]})", true},
      {"MaxVersion as a JSON number", R"({"MaxVersion":1,"Package":[],"Patch":[]})", true},
      {"Patch not an array", R"({"MaxVersion":"1","Package":[],"Patch":{}})", true},
      {"size not decimal", list("", R"(,{"Name":"2.pkg","Size":"12a","Crc":"1"})"), true},
      {"negative size", list("", R"(,{"Name":"2.pkg","Size":"-1","Crc":"1"})"), true},
      {"size beyond 32 bits", list("", R"(,{"Name":"2.pkg","Size":"4294967296","Crc":"1"})"), true},
      {"crc not decimal", list("", R"(,{"Name":"2.pkg","Size":"1","Crc":"0x10"})"), true},
      {"two patches of one name", list("", "," + good), true},
      {"version not a number", list("", R"(,{"Name":"snd_x.pkg","Size":"1","Crc":"1"})"), true},
      {"patch name climbing out", list("", R"(,{"Name":"../../evil.pkg","Size":"1","Crc":"1"})"), true},
      {"patch name with a folder", list("", R"(,{"Name":"a/2.pkg","Size":"1","Crc":"1"})"), true},
      {"patch name absolute", list("", R"(,{"Name":"/etc/2.pkg","Size":"1","Crc":"1"})"), true},
      {"patch name empty", list("", R"(,{"Size":"1","Crc":"1"})"), true},
      {"patch name dot dot", list("", R"(,{"Name":"..","Size":"1","Crc":"1"})"), true},
      {"main name climbing out", list(R"({"Name":"../m.pkg","Size":"1","SegCrc":["1"]})", ""), true},
      {"main name with a space", list(R"({"Name":"m .pkg","Size":"1","SegCrc":["1"]})", ""), true},
      {"main size 0", list(R"({"Name":"m.pkg","Size":"0","SegCrc":[]})", ""), true},
      {"main without SegCrc", list(R"({"Name":"m.pkg","Size":"1"})", ""), true},
      {"main one CRC short", list(R"({"Name":"m.pkg","Size":"8388609","SegCrc":["1"]})", ""), true},
      {"main one CRC too many", list(R"({"Name":"m.pkg","Size":"8388608","SegCrc":["1","2"]})", ""), true},
      {"main CRC not decimal", list(R"({"Name":"m.pkg","Size":"1","SegCrc":["ff"]})", ""), true},
      {"main CRC beyond 32 bits", list(R"({"Name":"m.pkg","Size":"1","SegCrc":["4294967296"]})", ""), true},
      {"main CRC as a JSON number", list(R"({"Name":"m.pkg","Size":"1","SegCrc":[1]})", ""), true},
  };
  for (const auto& c : cases) {
    log.Clear();
    EXPECT_FALSE(PatchesConfig::FromJSON(c.text, folders).has_value()) << c.what;
    // The number of log entries is not fixed; what counts is whether there is one.
    EXPECT_EQ(log.Count(engine::LogType::Exception) > 0, c.logged) << c.what;
  }
  // The same frame with good entries only is a list.
  EXPECT_TRUE(PatchesConfig::FromJSON(list(R"({"Name":"m.pkg","Size":"8388609","SegCrc":["1","2"]})", ""), folders));
}

class LaunchFilesTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Process id and test name keep the folders of parallel runs and of different tests apart.
    root = fs::path(::testing::TempDir()) /
           ("kx_launchfiles_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Removes what an earlier run with the same process id may have left behind.
    fs::remove_all(root);
    // The persistent path lies under the root, so the root has to be set before the path is asked
    // for.
    engine::Application::SetRootPath(root.string());
    persistent = engine::Application::PersistentDataPath();
  }
  void TearDown() override {
    EngineTest::TearDown();
    // The files go last, after the engine has been torn down.
    fs::remove_all(root);
  }
  static void Write(const fs::path& file, const std::string& text) {
    // Creates missing parent folders, so tests can name deep paths directly.
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  static std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path root;
  fs::path persistent;
};

TEST_F(LaunchFilesTest, TheCacheTextIsCompactInOrderAndForgiving) {
  const fs::path file = persistent / "appcache/patches/zh_cache.json";
  // Save does not create folders, as the failing save at the end shows, so this one is made first.
  fs::create_directories(file.parent_path());
  kx::UpdateCacheDataConfig record;
  record.LastAppVersion = "1.2.0";
  record.PatchesResVersion = "77";
  record.LocalResVersion = 9;
  record.MaxResVersionFirstDownload = 5;
  ASSERT_TRUE(record.Save(file.string()));
  // The comparison is exact: fixed key order, no blanks, strings in quotes and numbers without.
  EXPECT_EQ(Read(file),
            R"({"LastAppVersion":"1.2.0","PatchesResVersion":"77","LocalResVersion":9,"MaxResVersionFirstDownload":5})");
  // The cache file is the only entry in its folder, so saving leaves no temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);

  // Absent keys take their defaults and unknown ones are ignored, both without a log entry. Text
  // cut off in the middle yields a record of defaults only: the "1.0" that stands before the cut
  // is dropped too.
  const struct {
    const char* text;
    const char* last;
    int local;
    int first;
    bool logged;
  } cases[] = {
      {R"({"LocalResVersion":4})", "", 4, 0, false},
      {R"({"LastAppVersion":"1.0","Unknown":[1]})", "1.0", 0, 0, false},
      {"not json", "", 0, 0, true},
      {R"({"LastAppVersion":"1.0","LocalResVersion":)", "", 0, 0, true},
  };
  for (const auto& c : cases) {
    log.Clear();
    Write(file, c.text);
    const auto loaded = kx::UpdateCacheDataConfig::Load(file.string());
    EXPECT_EQ(loaded.LastAppVersion, c.last) << c.text;
    EXPECT_EQ(loaded.PatchesResVersion, "") << c.text;
    EXPECT_EQ(loaded.LocalResVersion, c.local) << c.text;
    EXPECT_EQ(loaded.MaxResVersionFirstDownload, c.first) << c.text;
    EXPECT_EQ(log.Count(engine::LogType::Exception) > 0, c.logged) << c.text;
  }
  // A file that does not exist gives the default record instead of an error.
  const auto missing = kx::UpdateCacheDataConfig::Load((persistent / "none_cache.json").string());
  EXPECT_EQ(missing.LocalResVersion, 0);
  // A folder that cannot take the file: the save fails and says so.
  EXPECT_FALSE(record.Save((persistent / "no/such/folder/x_cache.json").string()));
  EXPECT_GT(log.Count(engine::LogType::Error, "[UpdateCacheDataConfig]"), 0);
}

TEST_F(LaunchFilesTest, RecursiveDeletesStayStrictlyInsideThePersistentFolder) {
  // This folder is a sibling of the persistent one, so it can be reached by ".." as well as
  // through the link made below.
  const fs::path outside = root / "outside";
  Write(outside / "keep.txt", "keep");
  Write(persistent / "appcache/patches/1.0/patches/a.pkg", "a");
  fs::create_symlink(outside, persistent / "link");

  // The first four targets all come down to the persistent folder itself, which must stay.
  // "/appcache/.." shows that dots are resolved before the comparison. The path through the link
  // looks as if it were inside and is refused because of where it leads.
  const struct {
    std::string target;
    bool removed;
  } refused[] = {
      {persistent.string(), false},
      {persistent.string() + "/", false},
      {persistent.string() + "/.", false},
      {persistent.string() + "/appcache/..", false},
      {persistent.string() + "/../outside", false},
      {(persistent / "link" / "keep.txt").string(), false},  // through a link that leads outside
      {"appcache/patches", false},                           // relative
      {"", false},
      {root.string(), false},
      {"/", false},
  };
  for (const auto& c : refused) {
    log.Clear();
    EXPECT_FALSE(kx::SafeRemoveTree(c.target)) << c.target;
    // Each refusal is logged exactly once, the empty path included.
    EXPECT_EQ(log.Count(engine::LogType::Error, "[SafeRemoveTree] refused"), 1) << c.target;
  }
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  EXPECT_TRUE(fs::exists(persistent / "appcache/patches/1.0/patches/a.pkg"));

  // A trailing separator does no harm when the folder lies strictly inside.
  EXPECT_TRUE(kx::SafeRemoveTree((persistent / "appcache/patches/1.0").string() + "/"));
  EXPECT_FALSE(fs::exists(persistent / "appcache/patches/1.0"));
  // Only the named folder goes; its parent remains.
  EXPECT_TRUE(fs::exists(persistent / "appcache/patches"));
  // A target that is already absent counts as removed, so a caller need not check for it first.
  EXPECT_TRUE(kx::SafeRemoveTree((persistent / "appcache/absent").string()));
  // The link itself goes; what it points to stays.
  EXPECT_TRUE(kx::SafeRemoveTree((persistent / "link").string()));
  // symlink_status looks at the link itself. A plain exists would follow it and answer for the
  // target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(persistent / "link")));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
}

}  // namespace
