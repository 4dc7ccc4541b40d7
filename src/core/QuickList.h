#pragma once
// A growable array whose buffer is public, so hot paths (argument lists, record rows, the idle lists
// of the pools) index it directly. Clear keeps the buffer for reuse. Not thread-safe.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

#include "core/Exceptions.h"

namespace kx {

template <class T>
class QuickList {
 public:
  QuickList() : QuickList(8) {}
  explicit QuickList(int capacity) {
    if (capacity < 0) throw ArgumentOutOfRangeException("Capacity must not be negative.", "capacity");
    m_buffer = std::make_unique<T[]>(static_cast<std::size_t>(capacity));
    m_capacity = capacity;
  }

  QuickList(const QuickList&) = delete;
  QuickList& operator=(const QuickList&) = delete;
  QuickList(QuickList&& other) noexcept { *this = std::move(other); }
  QuickList& operator=(QuickList&& other) noexcept {
    m_buffer = std::move(other.m_buffer);
    m_size = std::exchange(other.m_size, 0);
    m_capacity = std::exchange(other.m_capacity, 0);
    return *this;
  }

  int Count() const { return m_size; }
  // Length of the buffer; 0 when there is none.
  int Capacity() const { return m_buffer ? m_capacity : 0; }
  bool HasBuffer() const { return m_buffer != nullptr; }

  void Add(T item) {
    if (!m_buffer || m_size == m_capacity) Grow();
    m_buffer[m_size++] = std::move(item);
  }

  // Empties every slot of the buffer, not only the used ones, so no stale item is kept alive.
  void Clear() {
    m_size = 0;
    if (m_buffer) std::fill_n(m_buffer.get(), m_capacity, T{});
  }

  void Release() {
    m_size = 0;
    m_buffer.reset();
    m_capacity = 0;
  }

  void Remove(const T& item) {
    if (!m_buffer) return;
    for (int i = 0; i < m_size; ++i) {
      if (m_buffer[i] == item) {
        RemoveAt(i);
        return;
      }
    }
  }

  void RemoveAt(int index) {
    if (!m_buffer || index < 0 || index >= m_size) return;
    std::move(m_buffer.get() + index + 1, m_buffer.get() + m_size, m_buffer.get() + index);
    --m_size;
    m_buffer[m_size] = T{};
  }

  // Trims and hands out the buffer itself (no copy); empty with no data for an empty list.
  std::span<T> ToArray() {
    Trim();
    if (!m_buffer) return {};
    return std::span<T>(m_buffer.get(), static_cast<std::size_t>(m_size));
  }

  void Trim() {
    if (m_size > 0) {
      if (m_size < m_capacity) Reallocate(m_size);
    } else {
      m_buffer.reset();
      m_capacity = 0;
    }
  }

  // Bounded by the buffer only: the slots from Count up to the capacity can be read and written.
  T& operator[](int i) {
    CheckIndex(i);
    return m_buffer[i];
  }
  const T& operator[](int i) const {
    CheckIndex(i);
    return m_buffer[i];
  }

  // The used items, for range-for.
  T* begin() { return m_buffer.get(); }
  T* end() { return m_buffer.get() + m_size; }
  const T* begin() const { return m_buffer.get(); }
  const T* end() const { return m_buffer.get() + m_size; }

  std::unique_ptr<T[]> m_buffer;
  std::int32_t m_size = 0;

 private:
  void CheckIndex(int i) const {
    if (!m_buffer || i < 0 || i >= m_capacity) throw IndexOutOfRangeException();
  }

  void Grow() { Reallocate(m_buffer ? std::max(m_capacity * 2, 32) : 32); }

  void Reallocate(int capacity) {
    auto buffer = std::make_unique<T[]>(static_cast<std::size_t>(capacity));
    if (m_buffer) std::move(m_buffer.get(), m_buffer.get() + m_size, buffer.get());
    m_buffer = std::move(buffer);
    m_capacity = capacity;
  }

  std::int32_t m_capacity = 0;
};

}  // namespace kx
