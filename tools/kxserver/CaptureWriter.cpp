/*
 * Opens a capture file, writes its header at once and then appends one record for each chunk of
 * traffic. The constructor fixes the steady start time that every record's time is measured from,
 * while the header carries the wall-clock time of the start. Write and Ok share a mutex, so
 * records from several threads cannot interleave.
 */
#include "kxserver/CaptureWriter.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/core/Exceptions.h"
#include "kxdump/CaptureFile.h"

namespace kxserver {

CaptureWriter::CaptureWriter(const std::string& path) : m_path(path) {
  std::error_code error;
  // The error_code overload keeps a failed lookup, such as a path that does not exist yet, from
  // throwing.
  if (std::filesystem::is_directory(path, error)) {
    throw engine::IOException(fmt::format("cannot write the capture {}: it is a directory", path));
  }
  m_file.open(path, std::ios::binary | std::ios::trunc);
  if (!m_file) throw engine::IOException(fmt::format("cannot write the capture {}: {}", path, std::strerror(errno)));
  // The steady clock serves for differences, since setting the system time cannot make it run
  // backwards.
  m_start = std::chrono::steady_clock::now();
  const auto unixMicros = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  std::vector<std::uint8_t> header;
  kxdump::CaptureFile::AppendHeader(header, static_cast<std::uint64_t>(unixMicros.count()));
  m_file.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
  m_file.flush();
  if (!m_file) throw engine::IOException(fmt::format("cannot write the capture {}", path));
}

void CaptureWriter::Write(int connection, bool fromClient, std::span<const std::uint8_t> bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_ok) return;
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - m_start);
  std::vector<std::uint8_t> record;
  record.reserve(kxdump::CaptureFile::kRecordHeaderSize + bytes.size());
  kxdump::CaptureFile::AppendRecord(record, fromClient ? kxdump::Direction::ToServer : kxdump::Direction::ToClient,
                                    static_cast<std::uint32_t>(connection), static_cast<std::uint64_t>(micros.count()),
                                    bytes);
  m_file.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
  m_file.flush();
  // A failed stream turns m_ok off for good, so no record ever follows a torn one.
  m_ok = static_cast<bool>(m_file);
}

bool CaptureWriter::Ok() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_ok;
}

}  // namespace kxserver
