#pragma once
// A fixed-length array that jobs and their scheduler share: copies of a NativeArray are handles to
// the same elements, so a job keeps its arrays alive even if the caller disposes its handle while
// the job is in flight. Index checks throw IndexOutOfRangeException.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Exceptions.h"

namespace engine {

template <class T>
class NativeArray {
 public:
  NativeArray() = default;
  explicit NativeArray(int length)
      : m_data(std::make_shared<std::vector<T>>(static_cast<std::size_t>(length < 0 ? 0 : length))) {
    if (length < 0) throw ArgumentOutOfRangeException("Length must be >= 0");
  }
  explicit NativeArray(std::vector<T> values) : m_data(std::make_shared<std::vector<T>>(std::move(values))) {}

  bool IsCreated() const { return m_data != nullptr; }
  int Length() const { return m_data ? static_cast<int>(m_data->size()) : 0; }
  // Drops this handle's hold on the elements.
  void Dispose() { m_data.reset(); }

  T& operator[](int index) { return m_data->at(Checked(index)); }
  const T& operator[](int index) const { return m_data->at(Checked(index)); }
  std::span<T> AsSpan() { return m_data ? std::span<T>(*m_data) : std::span<T>(); }
  std::span<const T> AsSpan() const { return m_data ? std::span<const T>(*m_data) : std::span<const T>(); }
  std::vector<T> ToArray() const { return m_data ? *m_data : std::vector<T>(); }

 private:
  std::size_t Checked(int index) const {
    if (!m_data) throw InvalidOperationException("The NativeArray has been deallocated");
    if (index < 0 || index >= Length()) {
      throw IndexOutOfRangeException("Index " + std::to_string(index) + " is out of range of '" +
                                     std::to_string(Length()) + "' Length.");
    }
    return static_cast<std::size_t>(index);
  }

  std::shared_ptr<std::vector<T>> m_data;
};

}  // namespace engine
