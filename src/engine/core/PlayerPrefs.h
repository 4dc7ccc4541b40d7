#pragma once
// The preference store: typed values by key, kept in "prefs.json" in the persistent data folder.
//
// The file is read on first use. Save() replaces it atomically (a temporary file, synced, renamed over
// the old one), so a crash while saving leaves the previous values. A corrupt or unreadable file is
// logged and treated as empty. Each value has one type; a Get of another type gives the default.
// Main thread only.

#include <string>
#include <string_view>

namespace engine {

class PlayerPrefs {
 public:
  static int GetInt(std::string_view key, int defaultValue = 0);
  static void SetInt(std::string_view key, int value);
  static float GetFloat(std::string_view key, float defaultValue = 0.0f);
  static void SetFloat(std::string_view key, float value);
  static std::string GetString(std::string_view key, std::string_view defaultValue = {});
  static void SetString(std::string_view key, std::string_view value);

  static bool HasKey(std::string_view key);
  static void DeleteKey(std::string_view key);
  static void DeleteAll();

  // Writes the file now. A failure is logged (never thrown) and the values stay unsaved, so the next
  // Save or Flush tries again.
  static void Save();
  // Saves only when something changed since the last load or save; run at shutdown.
  static void Flush();

  // Tests: forget the values in memory and read the file again.
  static void Reload();
  // Tests: forget the values in memory; the next use reads the file. The file is not touched.
  static void Reset();

  // The file the store reads and writes: PersistentDataPath()/prefs.json. When the application root
  // changes, the store follows it on its next use (unsaved values of the old root are dropped).
  static std::string FilePath();
};

}  // namespace engine
