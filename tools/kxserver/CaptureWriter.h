#pragma once
// Writes the traffic of kxserver's connections to a capture file (kxdump/CaptureFile.h), record by
// record as it happens, each flushed so that a server stopped by force leaves what came before.
// Times are taken at each Write, from a steady clock started with the capture. Thread-safe.

#include <chrono>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <span>
#include <string>

namespace kxserver {

class CaptureWriter {
 public:
  // Creates or truncates the file. engine::IOException when it cannot be written (or is a directory).
  explicit CaptureWriter(const std::string& path);

  void Write(int connection, bool fromClient, std::span<const std::uint8_t> bytes);

  // False once a write has failed (the disk is full, say); later writes are dropped.
  bool Ok() const;
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
  mutable std::mutex m_mutex;
  std::ofstream m_file;
  std::chrono::steady_clock::time_point m_start;
  bool m_ok = true;
};

}  // namespace kxserver
