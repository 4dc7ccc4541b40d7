#pragma once
// A small crash reporter for Linux. Install() points it at a folder once per process; from then on a
// fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) writes the signal, the time and a backtrace
// to <folder>/crash-<n>.txt and then ends the process with the signal's default action, so the exit
// status still shows the crash. The handler runs on an alternate stack, so a stack overflow of the
// installing thread is caught too; other threads' overflows end the process without a file.
// At the next start ReportEarlierCrashes() writes one log line per crash file and moves the file to
// <folder>/reported/, so each crash is reported once.

#include <string>

namespace native::crash {

enum class InstallResult {
  Installed,         // the handlers are in place and write to the folder
  AlreadyInstalled,  // an earlier call installed them; they keep that call's folder
  FolderNotWritable  // the folder could not be created or written; nothing was installed
};

class CrashReporter {
 public:
  // The folder the application's crash files go to: <persistent data>/crashes.
  static std::string DefaultFolder();

  // Creates the folder when needed, checks that a file can be written there, picks the next free
  // crash file name and installs the handlers. On FolderNotWritable an error line naming the folder
  // is logged and a later call may try another folder.
  static InstallResult Install(const std::string& folder);
  static bool IsInstalled();
  // The folder given to the successful Install; empty before.
  static std::string Folder();

  // Debug mode also copies each crash report to stderr. Off by default; may be set before or after
  // Install.
  static void SetDebugMode(bool on);
  static bool DebugMode();

  // Logs "[CrashReporter] earlier crash <file>: <signal>" for each crash file in the installed folder
  // (oldest number first) and moves it to reported/. Returns how many were reported; 0 when not
  // installed.
  static int ReportEarlierCrashes();
};

}  // namespace native::crash
