#pragma once
// Turns PhysicsFS's PHYSFS_Io (a table of C callbacks and an opaque pointer) into a C++ class. The
// derived class supplies the members below; static trampolines forward each callback to them.
//
// Ownership: once PHYSFS_mountIo succeeds, PhysicsFS owns the Io and calls destroy() when it unmounts
// or shuts down, which deletes the derived object; it also destroys every Io that duplicate() gives.
// So adapters are made only on the heap (the derived class keeps its constructor private and hands
// out std::unique_ptr), and whoever still holds the unique_ptr after a failed mount frees it.
//
// Nothing throws through PhysicsFS: a trampoline that catches an exception reports the failure in
// that callback's C convention, with PHYSFS_ERR_OTHER_ERROR as the library error.
//
// What the derived class provides (C conventions of PhysicsFS):
//   std::int64_t Read(void* buffer, std::uint64_t len)         bytes read, 0 at the end, -1 on failure
//   std::int64_t Write(const void* buffer, std::uint64_t len)  bytes written, -1 on failure
//   bool Seek(std::uint64_t position)                          false past the end or on failure
//   std::int64_t Tell()                                        the position, -1 when unknown
//   std::int64_t Length()                                      the size, -1 when unknown
//   std::unique_ptr<Derived> Duplicate()                       an independent copy; null on failure
//   bool Flush()                                               false when buffered writes failed

#include <physfs.h>

#include <cstdint>
#include <memory>

namespace native::physfs {

template <class Derived>
class IoAdapter {
 public:
  IoAdapter(const IoAdapter&) = delete;
  IoAdapter& operator=(const IoAdapter&) = delete;

  // The table to hand to PhysicsFS; it stays valid for the object's life.
  PHYSFS_Io* Io() { return &m_io; }

 protected:
  IoAdapter() {
    m_io.version = 0;
    m_io.opaque = this;
    m_io.read = &ReadThunk;
    m_io.write = &WriteThunk;
    m_io.seek = &SeekThunk;
    m_io.tell = &TellThunk;
    m_io.length = &LengthThunk;
    m_io.duplicate = &DuplicateThunk;
    m_io.flush = &FlushThunk;
    m_io.destroy = &DestroyThunk;
  }
  ~IoAdapter() = default;

 private:
  static Derived& Self(PHYSFS_Io* io) { return *static_cast<Derived*>(static_cast<IoAdapter*>(io->opaque)); }

  // Bytes read, 0 at the end, -1 on failure.
  static PHYSFS_sint64 ReadThunk(PHYSFS_Io* io, void* buffer, PHYSFS_uint64 len) {
    try {
      return Self(io).Read(buffer, len);
    } catch (...) {
      PHYSFS_setErrorCode(PHYSFS_ERR_OTHER_ERROR);
      return -1;
    }
  }
  // Bytes written, -1 on failure.
  static PHYSFS_sint64 WriteThunk(PHYSFS_Io* io, const void* buffer, PHYSFS_uint64 len) {
    try {
      return Self(io).Write(buffer, len);
    } catch (...) {
      PHYSFS_setErrorCode(PHYSFS_ERR_OTHER_ERROR);
      return -1;
    }
  }
  // Non-zero on success, 0 on failure (a seek past the end is a failure).
  static int SeekThunk(PHYSFS_Io* io, PHYSFS_uint64 position) {
    try {
      return Self(io).Seek(position) ? 1 : 0;
    } catch (...) {
      PHYSFS_setErrorCode(PHYSFS_ERR_OTHER_ERROR);
      return 0;
    }
  }
  // The position, -1 when unknown.
  static PHYSFS_sint64 TellThunk(PHYSFS_Io* io) {
    try {
      return Self(io).Tell();
    } catch (...) {
      PHYSFS_setErrorCode(PHYSFS_ERR_OTHER_ERROR);
      return -1;
    }
  }
  // The size, -1 when unknown.
  static PHYSFS_sint64 LengthThunk(PHYSFS_Io* io) {
    try {
      return Self(io).Length();
    } catch (...) {
      PHYSFS_setErrorCode(PHYSFS_ERR_OTHER_ERROR);
      return -1;
    }
  }
  // A new Io that PhysicsFS owns from here on, or null on failure.
  static PHYSFS_Io* DuplicateThunk(PHYSFS_Io* io) {
    try {
      std::unique_ptr<Derived> copy = Self(io).Duplicate();
      if (!copy) return nullptr;
      return copy.release()->Io();
    } catch (...) {
      PHYSFS_setErrorCode(PHYSFS_ERR_OUT_OF_MEMORY);
      return nullptr;
    }
  }
  // Non-zero on success, 0 on failure.
  static int FlushThunk(PHYSFS_Io* io) {
    try {
      return Self(io).Flush() ? 1 : 0;
    } catch (...) {
      PHYSFS_setErrorCode(PHYSFS_ERR_OTHER_ERROR);
      return 0;
    }
  }
  // Always succeeds; PhysicsFS never touches the Io again.
  static void DestroyThunk(PHYSFS_Io* io) { delete &Self(io); }

  PHYSFS_Io m_io{};
};

}  // namespace native::physfs
