/*
 * Crashes child processes on purpose and judges the crash reporter by how they ended and what they
 * left on disk. Crash() forks a child that installs the reporter and dies, and ReportAtNextStart()
 * forks another on the same folder that reports what it finds. Parent and child share no memory
 * after the fork, so results come back as the wait status and as files below a temporary root.
 * Exit codes from 90 up name the step at which a child went wrong, while a death by signal is the
 * expected end of a crash.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "native/crash/CrashReporter.h"

namespace {

namespace fs = std::filesystem;
using native::crash::CrashReporter;
using native::crash::InstallResult;

// The reporter is installed once per process for good, so every case installs it in a child and
// the test process only looks at what the children left behind.
int RunChild(const std::function<int()>& body) {
  // Output still in the buffers would be copied into the child by the fork and could then be
  // printed twice.
  std::fflush(nullptr);
  // The child leaves through _exit, so it can't run on into the remaining tests or the parent's
  // exit handlers.
  const pid_t pid = ::fork();
  if (pid == 0) {
    engine::Log::SetConsoleEnabled(false);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // This is the raw wait status, not an exit code; callers take it apart with WIFEXITED,
  // WIFSIGNALED and the like.
  return status;
}

// A missing file gives an empty string, and Lines() makes an empty list of that.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Volatile, so the compiler can't assume that the recursion goes on forever and do away with it.
volatile bool g_keepGoing = true;

int Recurse(int depth) {
  volatile char pad[2048];
  pad[0] = static_cast<char>(depth);
  // Adding pad[0] after the call keeps it from becoming a loop. Each call needs over 2 KiB, so a
  // stack of 8 MiB is full after some 4000 calls.
  if (g_keepGoing) return Recurse(depth + 1) + pad[0];
  return pad[0];
}

void BadWrite() {
  // Address 16 lies in the lowest page, which is normally not mapped, so the write faults. Going
  // through a volatile hides the constant from the compiler.
  volatile std::uintptr_t address = 16;
  *reinterpret_cast<volatile int*>(address) = 1;
}

struct CrashCase {
  const char* label;
  int signal;
  const char* name;
  void (*crash)();
};

// Google Test finds this by its name and prints the label instead of the raw bytes of the struct.
void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.label; }

// The stack overflow is the hardest case: a handler can't run on the full stack and needs one of
// its own. SIGFPE and SIGBUS are raised by call, so no real fault stands behind them.
const CrashCase kCrashCases[] = {
    {"BadWrite", SIGSEGV, "SIGSEGV", BadWrite},
    {"StackOverflow", SIGSEGV, "SIGSEGV", [] { (void)Recurse(0); }},
    {"Abort", SIGABRT, "SIGABRT", [] { std::abort(); }},
    {"Trap", SIGILL, "SIGILL", [] { __builtin_trap(); }},
    {"RaisedFpe", SIGFPE, "SIGFPE", [] { ::raise(SIGFPE); }},
    {"RaisedBus", SIGBUS, "SIGBUS", [] { ::raise(SIGBUS); }},
};

class CrashReporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "kx-crash-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    // Neither level exists yet, so a successful Install() also shows that missing folders are
    // made.
    folder = root / "persistent" / "crashes";
  }
  void TearDown() override { fs::remove_all(root); }

  // A child that installs the reporter on the folder and crashes the given way.
  int Crash(void (*crash)()) {
    return RunChild([&] {
      if (CrashReporter::Install(folder.string()) != InstallResult::Installed) return 90;
      crash();
      return 91;
    });
  }

  // A child at the "next start": installs, reports, and leaves its log lines in a file.
  std::vector<std::string> ReportAtNextStart(int& reported) {
    const fs::path logFile = root / "report.log";
    const int status = RunChild([&] {
      engine::LogCapture capture;
      if (CrashReporter::Install(folder.string()) != InstallResult::Installed) return 90;
      const int count = CrashReporter::ReportEarlierCrashes();
      std::ofstream out(logFile);
      for (const engine::LogEntry& entry : capture.Entries()) out << entry.message << "\n";
      // An exit status carries 8 bits, which is plenty for the few crashes here; 90 would mean
      // that the install failed.
      return count;
    });
    EXPECT_TRUE(WIFEXITED(status));
    reported = WEXITSTATUS(status);
    return Lines(ReadFile(logFile));
  }

  fs::path root;
  fs::path folder;
};

class CrashSignalTest : public CrashReporterTest, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(CrashSignalTest, WritesTheReportAndStillDiesOfTheSignal) {
  const CrashCase& c = GetParam();
  const int status = Crash(c.crash);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
  EXPECT_EQ(WTERMSIG(status), c.signal);

  const std::vector<std::string> lines = Lines(ReadFile(folder / "crash-1.txt"));
  // Four header lines and at least one stack frame.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], std::string("signal: ") + c.name + " (" + std::to_string(c.signal) + ")");
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(time: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC)"))) << lines[1];
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(pid: \d+)"))) << lines[2];
  EXPECT_EQ(lines[3], "backtrace:");
  // backtrace_symbols_fd writes "module(symbol+offset) [address]" per frame.
  for (std::size_t i = 4; i < lines.size(); ++i) EXPECT_NE(lines[i].find("[0x"), std::string::npos) << lines[i];
  EXPECT_FALSE(fs::exists(folder / "crash-2.txt"));
  EXPECT_FALSE(fs::exists(folder / ".write-probe"));
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashSignalTest, ::testing::ValuesIn(kCrashCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

// Reporting moves a file into "reported", so a second start finds nothing new.
TEST_F(CrashReporterTest, TheNextStartReportsEachEarlierCrashOnce) {
  ASSERT_TRUE(WIFSIGNALED(Crash(BadWrite)));
  ASSERT_TRUE(WIFSIGNALED(Crash([] { std::abort(); })));

  int reported = 0;
  std::vector<std::string> lines = ReportAtNextStart(reported);
  EXPECT_EQ(reported, 2);
  EXPECT_EQ(lines, (std::vector<std::string>{"[CrashReporter] earlier crash crash-1.txt: SIGSEGV (11)",
                                             "[CrashReporter] earlier crash crash-2.txt: SIGABRT (6)"}));
  EXPECT_FALSE(fs::exists(folder / "crash-1.txt"));
  EXPECT_TRUE(fs::exists(folder / "reported" / "crash-1.txt"));
  EXPECT_TRUE(fs::exists(folder / "reported" / "crash-2.txt"));

  lines = ReportAtNextStart(reported);
  EXPECT_EQ(reported, 0);
  EXPECT_TRUE(lines.empty());

  // A later crash takes a new number, so the reported files keep theirs and only it is reported.
  ASSERT_TRUE(WIFSIGNALED(Crash([] { __builtin_trap(); })));
  // The folder itself holds no reports by now, so the number 3 shows that the moved files count
  // too.
  EXPECT_TRUE(fs::exists(folder / "crash-3.txt"));
  lines = ReportAtNextStart(reported);
  EXPECT_EQ(reported, 1);
  EXPECT_EQ(lines, (std::vector<std::string>{"[CrashReporter] earlier crash crash-3.txt: SIGILL (4)"}));
}

TEST_F(CrashReporterTest, AMovedAsideNameIsNeverOverwritten) {
  ASSERT_TRUE(WIFSIGNALED(Crash(BadWrite)));
  fs::create_directories(folder / "reported");
  // A crash-1.txt reported earlier whose number was reused (the reported folder was emptied and
  // refilled by hand, say) stays as it is.
  std::ofstream(folder / "reported" / "crash-1.txt") << "older\n";
  int reported = 0;
  ReportAtNextStart(reported);
  EXPECT_EQ(reported, 1);
  EXPECT_EQ(ReadFile(folder / "reported" / "crash-1.txt"), "older\n");
  // The name was taken, so the new report gets a suffix and both texts survive.
  EXPECT_EQ(Lines(ReadFile(folder / "reported" / "crash-1-1.txt"))[0], "signal: SIGSEGV (11)");
}

// A report cut off after "sig" still counts as a crash. notes.txt has a proper signal line but not
// the name of a report, so it stays where it is.
TEST_F(CrashReporterTest, AFileWithoutASignalLineIsReportedAsUnknown) {
  fs::create_directories(folder);
  std::ofstream(folder / "crash-7.txt") << "sig";
  std::ofstream(folder / "notes.txt") << "signal: SIGSEGV (11)\n";
  int reported = 0;
  const std::vector<std::string> lines = ReportAtNextStart(reported);
  EXPECT_EQ(reported, 1);
  EXPECT_EQ(lines, (std::vector<std::string>{"[CrashReporter] earlier crash crash-7.txt: unknown signal"}));
  EXPECT_TRUE(fs::exists(folder / "notes.txt"));
}

TEST_F(CrashReporterTest, ASecondInstallKeepsTheFirstFolder) {
  const fs::path other = root / "other";
  // The child checks that both the first folder and another one are refused, then crashes to show
  // which folder is in use.
  const int status = RunChild([&] {
    if (CrashReporter::Install(folder.string()) != InstallResult::Installed) return 90;
    if (CrashReporter::Install(other.string()) != InstallResult::AlreadyInstalled) return 91;
    if (CrashReporter::Install(folder.string()) != InstallResult::AlreadyInstalled) return 92;
    if (CrashReporter::Folder() != folder.string()) return 93;
    BadWrite();
    return 94;
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  EXPECT_TRUE(fs::exists(folder / "crash-1.txt"));
  // One report per crash: a second install must not chain a second handler.
  EXPECT_FALSE(fs::exists(folder / "crash-2.txt"));
  EXPECT_FALSE(fs::exists(other));
}

TEST_F(CrashReporterTest, AFolderThatCannotBeWrittenIsAClearErrorNotACrash) {
  // A plain file where a folder should be: no permission bits involved, so it holds for root too.
  std::ofstream(root / "blocker") << "x";
  // The path runs through a plain file, so no folder can be made there.
  const fs::path blocked = root / "blocker" / "crashes";
  const fs::path logFile = root / "install.log";
  const int status = RunChild([&] {
    engine::LogCapture capture;
    if (CrashReporter::Install(blocked.string()) != InstallResult::FolderNotWritable) return 90;
    if (CrashReporter::IsInstalled() || CrashReporter::ReportEarlierCrashes() != 0) return 91;
    {
      std::ofstream out(logFile);
      for (const engine::LogEntry& entry : capture.Entries())
        out << (entry.type == engine::LogType::Error ? "error " : "other ") << entry.message << "\n";
    }
    // Another folder still works afterwards.
    if (CrashReporter::Install(folder.string()) != InstallResult::Installed) return 92;
    return 0;
  });
  ASSERT_TRUE(WIFEXITED(status)) << "exit status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::vector<std::string> lines = Lines(ReadFile(logFile));
  ASSERT_EQ(lines.size(), 1u);
  // Compares the beginning only, since the reason in brackets is the system's own wording.
  EXPECT_EQ(lines[0].rfind("error [CrashReporter] crash folder not writable: " + blocked.string() + " (", 0), 0u)
      << lines[0];
}

TEST_F(CrashReporterTest, DebugModeCopiesTheReportToStderr) {
  const fs::path errFile = root / "stderr.txt";
  const int status = RunChild([&] {
    // Redirects stderr in the child alone; the test process keeps its own.
    std::FILE* err = std::freopen(errFile.c_str(), "w", stderr);
    if (err == nullptr) return 90;
    CrashReporter::SetDebugMode(true);
    if (CrashReporter::Install(folder.string()) != InstallResult::Installed) return 91;
    std::abort();
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  EXPECT_NE(ReadFile(errFile).find("signal: SIGABRT (6)\ntime: "), std::string::npos);
  EXPECT_EQ(Lines(ReadFile(folder / "crash-1.txt"))[0], "signal: SIGABRT (6)");
}

}  // namespace
