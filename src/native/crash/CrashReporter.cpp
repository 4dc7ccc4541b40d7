#include "native/crash/CrashReporter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Log.h"

namespace native::crash {

namespace {

namespace fs = std::filesystem;

struct FatalSignal {
  int number;
  const char* name;
};
constexpr FatalSignal kFatalSignals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"}, {SIGABRT, "SIGABRT"}};

constexpr int kMaxFrames = 64;
// Enough for the handler's own frames plus backtrace() and the writes, with room to spare.
constexpr std::size_t kAltStackSize = 128 * 1024;
// Tries of the next number when another process of the same application took a name first.
constexpr int kOpenAttempts = 16;

// Everything the handler reads is set up by Install before the handlers go in, so the handler
// allocates nothing and takes no lock.
char g_folder[PATH_MAX];
std::size_t g_folderLength = 0;
std::atomic<unsigned long> g_nextNumber{1};
std::atomic<bool> g_debugMode{false};
alignas(16) char g_altStack[kAltStackSize];

std::mutex g_installMutex;
std::atomic<bool> g_installed{false};
std::string g_installedFolder;  // guarded by g_installMutex

static_assert(std::atomic<unsigned long>::is_always_lock_free, "the handler needs a lock-free counter");
static_assert(std::atomic<bool>::is_always_lock_free, "the handler needs a lock-free flag");

// ---- async-signal-safe helpers: fixed buffers, write(2) only ----

// A small append-only buffer on the handler's stack.
struct Line {
  char text[160];
  std::size_t length = 0;

  void Add(const char* s) {
    while (*s != '\0' && length < sizeof text) text[length++] = *s++;
  }
  void AddNumber(unsigned long value, int minDigits = 1) {
    char digits[24];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0 && count < 24);
    while (count < minDigits && count < 24) digits[count++] = '0';
    while (count > 0 && length < sizeof text) text[length++] = digits[--count];
  }
};

void WriteAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}
void WriteLine(int fd, const Line& line) { WriteAll(fd, line.text, line.length); }

const char* SignalName(int number) {
  for (const FatalSignal& s : kFatalSignals)
    if (s.number == number) return s.name;
  return "signal";
}

// UTC calendar date of a day count since 1970-01-01 (proleptic Gregorian), without any libc call.
void CivilFromDays(long days, long& year, unsigned& month, unsigned& day) {
  days += 719468;
  const long era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned mp = (5 * dayOfYear + 2) / 153;
  day = dayOfYear - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<long>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

void WriteReport(int fd, int number) {
  Line line;
  line.Add("signal: ");
  line.Add(SignalName(number));
  line.Add(" (");
  line.AddNumber(static_cast<unsigned long>(number));
  line.Add(")\n");
  WriteLine(fd, line);

  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const long seconds = static_cast<long>(now.tv_sec);
  long year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(seconds >= 0 ? seconds / 86400 : 0, year, month, day);
  const long secondOfDay = seconds >= 0 ? seconds % 86400 : 0;
  line = Line{};
  line.Add("time: ");
  line.AddNumber(static_cast<unsigned long>(year), 4);
  line.Add("-");
  line.AddNumber(month, 2);
  line.Add("-");
  line.AddNumber(day, 2);
  line.Add(" ");
  line.AddNumber(static_cast<unsigned long>(secondOfDay / 3600), 2);
  line.Add(":");
  line.AddNumber(static_cast<unsigned long>(secondOfDay / 60 % 60), 2);
  line.Add(":");
  line.AddNumber(static_cast<unsigned long>(secondOfDay % 60), 2);
  line.Add(" UTC\n");
  line.Add("pid: ");
  line.AddNumber(static_cast<unsigned long>(::getpid()));
  line.Add("\nbacktrace:\n");
  WriteLine(fd, line);

  void* frames[kMaxFrames];
  const int count = ::backtrace(frames, kMaxFrames);
  ::backtrace_symbols_fd(frames, count, fd);
}

// Builds <folder>/crash-<n>.txt into path; false when it does not fit.
bool CrashPath(char (&path)[PATH_MAX], unsigned long number) {
  Line name;
  name.Add("/crash-");
  name.AddNumber(number);
  name.Add(".txt");
  if (g_folderLength + name.length + 1 > sizeof path) return false;
  std::memcpy(path, g_folder, g_folderLength);
  std::memcpy(path + g_folderLength, name.text, name.length);
  path[g_folderLength + name.length] = '\0';
  return true;
}

int OpenCrashFile() {
  char path[PATH_MAX];
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    if (!CrashPath(path, g_nextNumber.fetch_add(1))) return -1;
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

void OnFatalSignal(int number, siginfo_t*, void*) {
  const int savedErrno = errno;
  int fd = OpenCrashFile();
  if (fd >= 0) {
    WriteReport(fd, number);
    ::close(fd);
  }
  if (g_debugMode.load()) WriteReport(STDERR_FILENO, number);
  errno = savedErrno;

  // End with the default action, so the exit status names the signal. The handler was reset on
  // entry (SA_RESETHAND); this also covers a handler that was reinstalled meanwhile.
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  ::sigaction(number, &defaultAction, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, number);
  ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(number);
  ::_exit(128 + number);
}

// ---- set-up and reporting (normal code) ----

// The number of a crash file name "crash-<n>.txt"; 0 when the name has another shape.
unsigned long CrashNumber(const std::string& name) {
  constexpr std::string_view prefix = "crash-", suffix = ".txt";
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return 0;
  const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  if (digits.size() > 18 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  return std::stoul(digits);
}

// Crash files of one folder with their numbers, lowest first.
std::vector<std::pair<unsigned long, fs::path>> CrashFiles(const fs::path& folder) {
  std::vector<std::pair<unsigned long, fs::path>> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string name = it->path().filename().string();
    // The names "crash-<n>-<k>.txt" made when moving aside count by their first number.
    std::string base = name;
    if (const auto dash = name.find('-', 6); dash != std::string::npos) base = name.substr(0, dash) + ".txt";
    if (unsigned long number = CrashNumber(base); number != 0) files.emplace_back(number, it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool CanWrite(const fs::path& folder, std::string& reason) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    reason = ec.message();
    return false;
  }
  if (!fs::is_directory(folder, ec)) {
    reason = "not a folder";
    return false;
  }
  const fs::path probe = folder / ".write-probe";
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  const bool written = ::write(fd, "x", 1) == 1;
  const int writeErrno = errno;
  ::close(fd);
  ::unlink(probe.c_str());
  if (!written) {
    reason = std::strerror(writeErrno);
    return false;
  }
  return true;
}

// The first line of a crash file names its signal: "signal: SIGSEGV (11)".
std::string SignalOf(const fs::path& file) {
  char buffer[128];
  std::string text;
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) text.assign(buffer, static_cast<std::size_t>(n));
    ::close(fd);
  }
  constexpr std::string_view prefix = "signal: ";
  const std::size_t end = text.find('\n');
  if (text.compare(0, prefix.size(), prefix) != 0 || end == std::string::npos) return "unknown signal";
  return text.substr(prefix.size(), end - prefix.size());
}

// A name in reported/ that no earlier report holds.
fs::path ReportedName(const fs::path& reported, const fs::path& file) {
  std::error_code ec;
  fs::path target = reported / file.filename();
  for (int k = 1; fs::exists(target, ec); ++k)
    target = reported / (file.stem().string() + "-" + std::to_string(k) + ".txt");
  return target;
}

}  // namespace

std::string CrashReporter::DefaultFolder() { return engine::Application::PersistentDataPath() + "/crashes"; }

InstallResult CrashReporter::Install(const std::string& folder) {
  std::lock_guard lock(g_installMutex);
  if (g_installed.load()) return InstallResult::AlreadyInstalled;

  std::string reason;
  const fs::path path = fs::absolute(fs::path(folder)).lexically_normal();
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  // Room for "/crash-<20 digits>.txt".
  if (text.size() + 32 >= sizeof g_folder) {
    reason = "path too long";
  } else if (CanWrite(path, reason)) {
    reason.clear();
  }
  if (!reason.empty()) {
    engine::Log::Error("[CrashReporter] crash folder not writable: " + folder + " (" + reason + ")");
    return InstallResult::FolderNotWritable;
  }

  std::memcpy(g_folder, text.data(), text.size());
  g_folder[text.size()] = '\0';
  g_folderLength = text.size();
  unsigned long highest = 0;
  for (const fs::path& dir : {path, path / "reported"})
    for (const auto& [number, file] : CrashFiles(dir)) highest = std::max(highest, number);
  g_nextNumber.store(highest + 1);

  // The first backtrace() loads the unwinder, which allocates; do it here, not in the handler.
  void* frames[4];
  (void)::backtrace(frames, 4);

  // The handler runs on its own stack, so an overflow of this thread's stack still gets reported.
  // A larger one set up already (a sanitizer's) is kept.
  stack_t current{};
  if (::sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) != 0 ||
      current.ss_size < kAltStackSize) {
    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = kAltStackSize;
    ::sigaltstack(&stack, nullptr);
  }

  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  // A second fatal signal while a report is written waits; a fault inside the handler ends the
  // process with the default action (blocked synchronous signals are not delivered to a handler).
  sigemptyset(&action.sa_mask);
  for (const FatalSignal& s : kFatalSignals) sigaddset(&action.sa_mask, s.number);
  for (const FatalSignal& s : kFatalSignals) ::sigaction(s.number, &action, nullptr);

  g_installedFolder = text;
  g_installed.store(true);
  return InstallResult::Installed;
}

bool CrashReporter::IsInstalled() { return g_installed.load(); }

std::string CrashReporter::Folder() {
  std::lock_guard lock(g_installMutex);
  return g_installedFolder;
}

void CrashReporter::SetDebugMode(bool on) { g_debugMode.store(on); }
bool CrashReporter::DebugMode() { return g_debugMode.load(); }

int CrashReporter::ReportEarlierCrashes() {
  const std::string folderText = Folder();
  if (folderText.empty()) return 0;
  const fs::path folder(folderText);
  const fs::path reported = folder / "reported";
  int count = 0;
  for (const auto& [number, file] : CrashFiles(folder)) {
    (void)number;
    engine::Log::Warning("[CrashReporter] earlier crash " + file.filename().string() + ": " + SignalOf(file));
    ++count;
    std::error_code ec;
    fs::create_directories(reported, ec);
    if (!ec) fs::rename(file, ReportedName(reported, file), ec);
    if (ec) engine::Log::Error("[CrashReporter] could not move aside " + file.string() + " (" + ec.message() + ")");
  }
  return count;
}

}  // namespace native::crash
