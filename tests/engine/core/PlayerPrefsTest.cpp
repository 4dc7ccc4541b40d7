/*
 * Drives the static PlayerPrefs store through its public calls and through the JSON file behind
 * it. The fixture gives each test a private root folder and resets the store before and after it,
 * so no value leaks into the next test. Most checks of stored values go through a reload, because
 * only that shows what reached the disk rather than what is still in memory. For damaged files and
 * failed saves, the tests plant content at the store's own paths, then compare the surviving
 * values and the captured log.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <unistd.h>

#include "engine/core/Application.h"
#include "engine/core/PlayerPrefs.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using engine::Application;
using engine::LogType;
using engine::PlayerPrefs;

// Every test gets its own application root, so the store starts from no file.
class PlayerPrefsTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test name keeps tests apart and the process id keeps parallel runs apart; remove_all
    // then clears anything an earlier run with the same id left behind.
    m_root = fs::temp_directory_path() /
             ("kxrt-prefs-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
    fs::remove_all(m_root);
    Application::SetRootPath(m_root.string());
    PlayerPrefs::Reset();
  }
  // Drops unsaved values while the root still points at the test folder, so nothing pending is
  // carried over to the next root.
  void TearDown() override {
    PlayerPrefs::Reset();
    Application::SetRootPath("");
    fs::remove_all(m_root);
    EngineTest::TearDown();
  }

  fs::path File() const { return m_root / "persistent" / "prefs.json"; }
  // A save writes here first and then renames, so after a completed save this path must not exist.
  fs::path Temporary() const { return m_root / "persistent" / "prefs.json.tmp"; }
  // Binary mode gives the bytes exactly as stored. A file that cannot be opened reads as an empty
  // string.
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void Write(const fs::path& path, const std::string& text) {
    // A test may plant a file before any save has created the folder. The unnamed stream on the
    // next line closes at the end of its statement, so the bytes are in place when Write returns.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  fs::path m_root;
};

TEST_F(PlayerPrefsTest, ValuesSurviveSaveAndReloadWithTheirTypes) {
  static const char kAwkward[] = "quote \" slash \\ nul \0 end \xE4\xB8\xAD";
  // The embedded NUL would end a string built from the pointer alone; passing sizeof minus 1 keeps
  // it and what follows, and drops only the terminator.
  const std::string awkward(kAwkward, sizeof kAwkward - 1);
  PlayerPrefs::SetInt("level", -42);
  PlayerPrefs::SetInt("max", std::numeric_limits<int>::max());
  PlayerPrefs::SetFloat("volume", 0.1f);
  PlayerPrefs::SetFloat("whole", 2.0f);  // must stay a float, not turn into an int
  PlayerPrefs::SetFloat("tiny", std::numeric_limits<float>::denorm_min());
  // JSON has no literal for NaN or infinity, so these two check that the store has its own way to
  // write them.
  PlayerPrefs::SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
  PlayerPrefs::SetFloat("-inf", -std::numeric_limits<float>::infinity());
  PlayerPrefs::SetString("name", awkward);
  PlayerPrefs::SetString("empty", "");
  PlayerPrefs::SetString("key with \"quotes\"", "v");
  PlayerPrefs::Save();
  ASSERT_TRUE(fs::exists(File()));
  EXPECT_FALSE(fs::exists(Temporary()));

  PlayerPrefs::Reload();
  EXPECT_EQ(PlayerPrefs::GetInt("level"), -42);
  EXPECT_EQ(PlayerPrefs::GetInt("max"), std::numeric_limits<int>::max());
  EXPECT_EQ(PlayerPrefs::GetFloat("volume"), 0.1f);
  EXPECT_EQ(PlayerPrefs::GetFloat("whole"), 2.0f);
  // Getting the default 7 proves the type survived: had 2.0 come back as an integer, this would
  // give 2.
  EXPECT_EQ(PlayerPrefs::GetInt("whole", 7), 7);
  EXPECT_EQ(PlayerPrefs::GetFloat("tiny"), std::numeric_limits<float>::denorm_min());
  EXPECT_TRUE(std::isnan(PlayerPrefs::GetFloat("nan")));
  EXPECT_EQ(PlayerPrefs::GetFloat("-inf"), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(PlayerPrefs::GetString("name"), awkward);
  EXPECT_TRUE(PlayerPrefs::HasKey("empty"));
  // The non-empty default tells a stored empty text from a missing key.
  EXPECT_EQ(PlayerPrefs::GetString("empty", "default"), "");
  EXPECT_EQ(PlayerPrefs::GetString("key with \"quotes\""), "v");
  EXPECT_EQ(log.Count(LogType::Warning) + log.Count(LogType::Error), 0);
}

TEST_F(PlayerPrefsTest, AGetOfAnotherTypeOrAMissingKeyGivesTheDefault) {
  PlayerPrefs::SetInt("i", 5);
  PlayerPrefs::SetFloat("f", 1.5f);
  PlayerPrefs::SetString("s", "12");
  EXPECT_EQ(PlayerPrefs::GetFloat("i", -1.0f), -1.0f);
  EXPECT_EQ(PlayerPrefs::GetString("i", "d"), "d");
  EXPECT_EQ(PlayerPrefs::GetInt("f", -1), -1);
  EXPECT_EQ(PlayerPrefs::GetInt("s", -1), -1);  // no parsing of texts
  EXPECT_EQ(PlayerPrefs::GetInt("missing", 9), 9);
  EXPECT_EQ(PlayerPrefs::GetInt("missing"), 0);
  EXPECT_EQ(PlayerPrefs::GetString("missing"), "");
  EXPECT_FALSE(PlayerPrefs::HasKey("missing"));

  PlayerPrefs::SetString("i", "now a text");  // a Set of another type replaces the type
  EXPECT_EQ(PlayerPrefs::GetInt("i", -1), -1);
  EXPECT_EQ(PlayerPrefs::GetString("i"), "now a text");
}

TEST_F(PlayerPrefsTest, DeletionsPersist) {
  PlayerPrefs::SetInt("a", 1);
  PlayerPrefs::SetInt("b", 2);
  PlayerPrefs::SetInt("c", 3);
  PlayerPrefs::Save();

  PlayerPrefs::DeleteKey("b");
  PlayerPrefs::DeleteKey("never there");
  PlayerPrefs::Save();
  PlayerPrefs::Reload();
  EXPECT_TRUE(PlayerPrefs::HasKey("a"));
  EXPECT_FALSE(PlayerPrefs::HasKey("b"));
  EXPECT_EQ(PlayerPrefs::GetInt("c"), 3);

  PlayerPrefs::DeleteAll();
  EXPECT_FALSE(PlayerPrefs::HasKey("a"));
  PlayerPrefs::Save();
  PlayerPrefs::Reload();
  EXPECT_FALSE(PlayerPrefs::HasKey("a"));
  EXPECT_FALSE(PlayerPrefs::HasKey("c"));
}

TEST_F(PlayerPrefsTest, OnlySavedValuesReachTheFileAndFlushSavesOnlyChanges) {
  PlayerPrefs::Flush();  // never used: no file appears
  EXPECT_FALSE(fs::exists(File()));

  PlayerPrefs::SetInt("a", 1);
  PlayerPrefs::Reload();  // not saved: gone
  EXPECT_FALSE(PlayerPrefs::HasKey("a"));

  PlayerPrefs::SetInt("a", 1);
  PlayerPrefs::Flush();
  PlayerPrefs::Reload();
  EXPECT_EQ(PlayerPrefs::GetInt("a"), 1);

  // Nothing changed since the load: Flush leaves the file alone (a hand edit shows it was not rewritten).
  Write(File(), R"({"int": {"a": 2}})");
  PlayerPrefs::Reload();
  PlayerPrefs::SetInt("a", 2);  // same value: no change
  PlayerPrefs::Flush();
  EXPECT_EQ(Read(File()), R"({"int": {"a": 2}})");

  // Reset forgets memory without touching the file.
  PlayerPrefs::SetInt("a", 3);
  // Memory holds 3 and the file 2; the Get below loads the file again and so returns 2.
  PlayerPrefs::Reset();
  EXPECT_EQ(Read(File()), R"({"int": {"a": 2}})");
  EXPECT_EQ(PlayerPrefs::GetInt("a"), 2);
}

TEST_F(PlayerPrefsTest, AnInterruptedSaveLeavesThePreviousValues) {
  PlayerPrefs::SetInt("coins", 100);
  PlayerPrefs::Save();
  // A crash after the temporary was (partly) written but before the rename.
  Write(Temporary(), R"({"int": {"coins": 5)");

  // The load ignores the cut-off temporary, so it neither warns nor changes the 100 from the
  // finished save.
  PlayerPrefs::Reload();
  EXPECT_EQ(PlayerPrefs::GetInt("coins"), 100);
  EXPECT_EQ(log.Count(LogType::Warning), 0);

  PlayerPrefs::SetInt("coins", 101);
  PlayerPrefs::Save();
  EXPECT_FALSE(fs::exists(Temporary()));
  PlayerPrefs::Reload();
  EXPECT_EQ(PlayerPrefs::GetInt("coins"), 101);
}

TEST_F(PlayerPrefsTest, ACorruptFileLoadsAsEmptyWithAWarning) {
  const std::string corrupt[] = {
      "",                                  // truncated to nothing
      R"({"int": {"a": 1)",                // torn write
      std::string("\x00\x01\x02 bin", 7),  // garbage
      R"([1, 2, 3])",                      // JSON, but not ours
  };
  for (const std::string& text : corrupt) {
    SCOPED_TRACE(text);
    log.Clear();
    Write(File(), text);
    PlayerPrefs::Reload();
    // The torn text already holds a complete entry for "a", yet nothing may be salvaged from it.
    EXPECT_FALSE(PlayerPrefs::HasKey("a"));
    EXPECT_EQ(log.Count(LogType::Warning, "prefs.json"), 1);
  }

  // The next save replaces the corrupt file with a good one.
  PlayerPrefs::SetInt("a", 7);
  PlayerPrefs::Save();
  PlayerPrefs::Reload();
  EXPECT_EQ(PlayerPrefs::GetInt("a"), 7);
}

TEST_F(PlayerPrefsTest, MalformedEntriesAreSkippedAndTheRestIsKept) {
  Write(File(), R"({"int": {"good": 1, "text": "x", "big": 1e20}, "float": {"f": "x", "g": 2},
                   "string": {"s": 3, "t": "ok"}, "unknown": {"u": 1}})");
  PlayerPrefs::Reload();
  EXPECT_EQ(PlayerPrefs::GetInt("good"), 1);
  EXPECT_EQ(PlayerPrefs::GetFloat("g"), 2.0f);
  EXPECT_EQ(PlayerPrefs::GetString("t"), "ok");
  for (const char* key : {"text", "big", "f", "s", "u"}) EXPECT_FALSE(PlayerPrefs::HasKey(key)) << key;
  // The four are "text", "big" (1e20 does not fit an int), "f" and "s". The unknown section is
  // ignored without being counted, and one warning covers them all.
  EXPECT_EQ(log.Count(LogType::Warning, "skipped 4"), 1);
}

TEST_F(PlayerPrefsTest, AFailedSaveIsLoggedAndRetriedLater) {
  fs::create_directories(File());  // a folder where the file should be: unreadable and unreplaceable
  PlayerPrefs::SetInt("a", 1);
  // The first access triggers the load, which is why a Set already logs the read warning.
  EXPECT_EQ(log.Count(LogType::Warning, "cannot read"), 1);

  PlayerPrefs::Save();  // must not throw
  EXPECT_EQ(log.Count(LogType::Error, "save failed"), 1);
  EXPECT_FALSE(fs::exists(Temporary()));

  // fs::remove also deletes an empty folder, which clears the way for the real file.
  fs::remove(File());
  PlayerPrefs::Flush();  // still unsaved, so Flush writes it now
  PlayerPrefs::Reload();
  EXPECT_EQ(PlayerPrefs::GetInt("a"), 1);
}

TEST_F(PlayerPrefsTest, TheStoreFollowsTheApplicationRoot) {
  PlayerPrefs::SetInt("where", 1);
  PlayerPrefs::Save();

  const fs::path other = m_root / "other";
  Application::SetRootPath(other.string());
  EXPECT_FALSE(PlayerPrefs::HasKey("where"));
  EXPECT_EQ(fs::path(PlayerPrefs::FilePath()), other / "persistent" / "prefs.json");
  PlayerPrefs::SetInt("where", 2);
  PlayerPrefs::Save();

  Application::SetRootPath(m_root.string());
  // The value 1 shows that saving 2 under the other root left the first file alone.
  EXPECT_EQ(PlayerPrefs::GetInt("where"), 1);
}

}  // namespace
