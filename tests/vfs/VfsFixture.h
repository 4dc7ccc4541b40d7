/*
 * Gives each test a directory of its own and a freshly restarted PhysFS, so neither files nor
 * mounts carry over from one test to the next. Tests build archives in memory, WriteZip passes the
 * finished bytes to WriteFile, and the returned path is what a test hands on. ReadReal goes
 * straight to the disk, past PhysFS.
 */
#pragma once
// A temporary folder for the zips a test writes, and a virtual file system that starts empty and is
// shut down after every test (the library is process-global).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "native/zip/ZipWriter.h"
#include "vfs/PhysFS.h"

namespace kxtest {

class VfsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite, test name and process id together keep tests running at once in separate processes
    // out of each other's directories.
    m_dir = std::filesystem::temp_directory_path() /
            ("kxrt-vfs-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
             std::to_string(::getpid()));
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
    kx::PhysFS::Deinitialize();
    kx::PhysFS::Initialize();
  }
  void TearDown() override {
    kx::PhysFS::Deinitialize();
    std::filesystem::remove_all(m_dir);
  }

  std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

  std::string WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const std::string path = PathOf(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::string WriteZip(const std::string& name, const native::zip::ZipWriter& zip) const {
    return WriteFile(name, zip.Finish());
  }
  static std::string ReadReal(const std::string& path, std::uint64_t offset, std::size_t size) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::string text(size, '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    // A read past the end sets the stream's fail state, so the marker is returned instead of text
    // padded with zero bytes.
    return in ? text : "<short read>";
  }

  std::filesystem::path m_dir;
};

}  // namespace kxtest
