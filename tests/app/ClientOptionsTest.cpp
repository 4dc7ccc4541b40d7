/*
 * Feeds argument lists to the option parser and checks both sides of its contract: the values it
 * returns and the std::invalid_argument it throws for bad input. Most refusals are listed in
 * tables of arguments and expected text, so a new rule usually needs just a new row. Each parse
 * returns its own options object and no state passes between tests. The address and password tests
 * call their helper functions directly, and the password test also works on a real path in the
 * temporary folder.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include "app/ClientOptions.h"

namespace {

using kxapp::ParseClientOptions;
using kxapp::ParseServerAddress;

TEST(ClientOptionsTest, DefaultsAndFlags) {
  auto o = ParseClientOptions({});
  EXPECT_EQ(o.frameRate, 30);
  // Absent is not the same as 0 here: 0 is itself a valid frame count, so "no limit given" needs
  // its own state.
  EXPECT_FALSE(o.frames.has_value());
  EXPECT_FALSE(o.fast);

  EXPECT_FALSE(o.content.has_value());

  o = ParseClientOptions(
      {"--frames", "90", "--fast", "--fps", "60", "--root", "/tmp/x", "--content", "pkg/main.zip", "--quiet"});
  EXPECT_EQ(o.frames, 90);
  EXPECT_TRUE(o.fast);
  EXPECT_EQ(o.frameRate, 60);
  EXPECT_EQ(o.root, "/tmp/x");
  EXPECT_TRUE(o.quiet);
  EXPECT_EQ(o.content, "pkg/main.zip");
}

TEST(ClientOptionsTest, BadArgumentsAreRefusedWithTheirName) {
  const struct {
    std::vector<std::string> args;
    const char* named;
  } bad[] = {
      {{"--frames"}, "--frames"},
      {{"--frames", "-1"}, "--frames"},
      {{"--frames", "12x"}, "--frames"},
      {{"--fps", "0"}, "--fps"},
      {{"--root", ""}, "--root"},
      {{"--content"}, "--content"},
      {{"--content", ""}, "--content"},
      {{"--bogus"}, "--bogus"},
      {{"--content", "main.zip", "--stall-seconds", "0"}, "--stall-seconds"},
      {{"--account", ""}, "--account"},
      {{"--password-file", ""}, "--password-file"},
      {{"--server", "nohost"}, "--server"},
      {{"--fps", "1001"}, "--fps"},
      {{"--delivery", "10.0.0.7:8080"}, "only a delivery network on this machine"},
      {{"--delivery", "localhost:8080"}, "--delivery"},
      {{"--delivery", "127.0.0.1"}, "--delivery"},
      {{"--answer", "updateErrorDialog"}, "--answer"},
      {{"--answer", "updateErrorDialog=../x"}, "--answer"},
      {{"--answer", "=Exit"}, "--answer"},
  };
  for (const auto& c : bad) {
    try {
      ParseClientOptions(c.args);
      // Reached only when nothing was thrown. The failure is recorded without leaving the loop, so
      // one accepted row does not hide the rows after it.
      ADD_FAILURE() << "accepted " << c.named;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
    }
  }
}

// Numbers that overflow or leave the range are refused with the option's range, never wrapped,
// truncated or taken as something else.
TEST(ClientOptionsTest, NumbersOutOfRangeAreRefusedWithTheValidRange) {
  // The values are chosen to expose narrowing. 4294967326 is 2^32 + 30, so cut to 32 bits it would
  // pass as a frame rate of 30; 2147483648 is one more than a signed 32-bit number holds;
  // 9300000000 seconds fit in 64 bits, but not once counted in nanoseconds.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--fps", "2147483648"}, "--fps expects a whole number from 1 to 1000, got '2147483648'"},
      {{"--fps", "4294967326"}, "--fps expects a whole number from 1 to 1000, got '4294967326'"},
      {{"--fps", "thirty"}, "--fps expects a whole number from 1 to 1000, got 'thirty'"},
      {{"--stall-seconds", "9300000000"}, "--stall-seconds expects a whole number from 1 to 604800, got '9300000000'"},
      {{"--stall-seconds", "1.5"}, "--stall-seconds expects a whole number from 1 to 604800, got '1.5'"},
      {{"--frames", "99999999999999999999"},
       "--frames expects a whole number from 0 to 9223372036854775807, got '99999999999999999999'"},
  };
  for (const auto& c : cases) {
    try {
      ParseClientOptions(c.args);
      ADD_FAILURE() << "accepted " << c.args[1];
    } catch (const std::invalid_argument& e) {
      // The whole message is compared, so changing a limit or the wording in the parser means
      // changing these rows too.
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // Both upper limits are inclusive: 1000 is taken here, while 1001 is refused in the table of bad
  // arguments.
  EXPECT_EQ(ParseClientOptions({"--fps", "1000"}).frameRate, 1000);
  EXPECT_EQ(ParseClientOptions({"--stall-seconds", "604800"}).stallSeconds, 604800);
}

TEST(ClientOptionsTest, TheSessionSettings) {
  // Content without a server is a valid start; the account and the stall time then keep their
  // defaults.
  auto o = ParseClientOptions({"--content", "main.zip"});
  EXPECT_FALSE(o.server.has_value());
  EXPECT_EQ(o.account, "demo");
  EXPECT_FALSE(o.passwordFile.has_value());
  EXPECT_EQ(o.stallSeconds, 30);

  // The server comes before the content here, so the check that ties them together can only run
  // once all arguments are read.
  o = ParseClientOptions({"--server", "127.0.0.1:40123", "--content", "main.zip", "--account", "astra",
                          "--password-file", "pw.txt", "--stall-seconds", "5"});
  ASSERT_TRUE(o.server.has_value());
  EXPECT_EQ(o.server->host, "127.0.0.1");
  EXPECT_EQ(o.server->port, 40123);
  EXPECT_EQ(o.account, "astra");
  EXPECT_EQ(o.passwordFile, "pw.txt");
  EXPECT_EQ(o.stallSeconds, 5);

  // The road is the content's: a server without content is refused, whatever the order.
  EXPECT_THROW(ParseClientOptions({"--server", "127.0.0.1:40123"}), std::invalid_argument);
  EXPECT_NO_THROW(ParseClientOptions({"--content", "main.zip", "--server", "127.0.0.1:40123"}));
}

// The launch's settings: a local delivery network, and the dialogs' answers (the last one given for
// a dialog wins).
TEST(ClientOptionsTest, TheLaunchSettings) {
  auto o = ParseClientOptions({});
  EXPECT_FALSE(o.delivery.has_value());
  EXPECT_TRUE(o.answers.empty());
  // Three answers for two dialogs: updateErrorDialog first gets RetryUpdate, then Exit, and the
  // map ends with two entries, both Exit.
  o = ParseClientOptions({"--delivery", "127.0.0.1:8123", "--answer", "updateErrorDialog=RetryUpdate", "--answer",
                          "shouldDownloadDialog=Exit", "--answer", "updateErrorDialog=Exit"});
  ASSERT_TRUE(o.delivery.has_value());
  EXPECT_EQ(o.delivery->ToString(), "127.0.0.1:8123");
  EXPECT_EQ(o.answers, (std::map<std::string, std::string>{{"shouldDownloadDialog", "Exit"}, {"updateErrorDialog", "Exit"}}));
}

TEST(ClientOptionsTest, ServerAddresses) {
  // Ports 1 and 65535 are the accepted ends, 0 and 65536 the refused neighbours. An IPv6 host
  // needs brackets, as "::1:80" does not show where the host ends; they are dropped from the host
  // and put back by ToString.
  const struct {
    const char* text;
    const char* host;  // null: refused
    int port;
    const char* shown;
  } cases[] = {
      {"127.0.0.1:40123", "127.0.0.1", 40123, "127.0.0.1:40123"},
      {"game.example-1.net:1", "game.example-1.net", 1, "game.example-1.net:1"},
      {"[::1]:65535", "::1", 65535, "[::1]:65535"},
      {"localhost:0", nullptr, 0, nullptr},
      {"localhost:65536", nullptr, 0, nullptr},
      {"localhost:80x", nullptr, 0, nullptr},
      {"localhost:", nullptr, 0, nullptr},
      {":80", nullptr, 0, nullptr},
      {"localhost", nullptr, 0, nullptr},
      {"::1:80", nullptr, 0, nullptr},
      {"bad host:80", nullptr, 0, nullptr},
      {"[]:80", nullptr, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (!c.host) {
      try {
        ParseServerAddress(c.text);
        ADD_FAILURE() << "accepted";
      } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find(std::string("--server expects HOST:PORT, got '") + c.text + "'"),
                  std::string::npos)
            << e.what();
      }
      // A refused row has null for its host and shown text, which the comparisons below must not
      // read.
      continue;
    }
    const kxapp::ServerAddress address = ParseServerAddress(c.text);
    EXPECT_EQ(address.host, c.host);
    EXPECT_EQ(address.port, c.port);
    EXPECT_EQ(address.ToString(), c.shown);
  }
}

TEST(ClientOptionsTest, ThePasswordIsTheFilesFirstLineAndAMissingFileNamesOnlyThePath) {
  // One path plays three parts in turn: a file, nothing, then a folder. Each part relies on the
  // removal before it.
  const auto path = std::filesystem::temp_directory_path() / "kxclient-password-test";
  // The line ending is dropped, in either style, but trailing spaces belong to the password. An
  // empty file gives an empty password and is no error.
  const struct {
    const char* contents;
    const char* password;
  } cases[] = {
      {"s3cret\nsecond line\n", "s3cret"},
      {"s3cret\r\n", "s3cret"},
      {"with spaces ", "with spaces "},
      {"", ""},
  };
  for (const auto& c : cases) {
    // The stream is a temporary, closed at the end of this statement, so the contents are on disk
    // before the read. Binary mode keeps "\r\n" as written, and opening truncates the previous
    // case.
    std::ofstream(path, std::ios::binary) << c.contents;
    EXPECT_EQ(kxapp::ReadPasswordFile(path.string()), c.password) << c.contents;
  }
  std::filesystem::remove(path);
  try {
    kxapp::ReadPasswordFile(path.string());
    ADD_FAILURE() << "read a missing file";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
  }
  // A folder opens as an empty stream: it must not pass for an empty password.
  std::filesystem::create_directories(path);
  try {
    kxapp::ReadPasswordFile(path.string());
    ADD_FAILURE() << "read a folder";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), "--password-file: '" + path.string() + "' is a folder, not a file");
  }
  // Removes the folder, which works because it is still empty.
  std::filesystem::remove(path);
}

}  // namespace
