/*
 * Records the fields that a record type publishes and looks them up by name. AddField appends to
 * one vector and enters the new position in two maps, by exact and by lower-case name, which Find
 * then consults.
 */
#include "engine/core/FieldTable.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "engine/core/Exceptions.h"

namespace engine {

std::string FieldType::TypeName() const {
  if (cppType == nullptr) return "?";
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence std::free as the deleter.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(cppType->name(), nullptr, nullptr, &status),
                                                   std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(cppType->name());
}

std::string FieldList::ToLowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

const FieldInfo* FieldList::Find(std::string_view name, NameMatch match) const {
  if (match == NameMatch::Exact) {
    const auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : &m_fields[it->second];
  }
  const auto it = m_byLowerName.find(ToLowerAscii(name));
  return it == m_byLowerName.end() ? nullptr : &m_fields[it->second];
}

void FieldList::AddField(std::string name, const FieldType& type, std::function<void*(void*)> address) {
  if (name.empty()) throw ArgumentException("A field needs a name.", "name");
  if (m_byName.count(name) != 0) throw ArgumentException("Duplicate field name: " + name, "name");
  const std::size_t index = m_fields.size();
  std::string lower = ToLowerAscii(name);
  // The maps hold positions, not pointers, because m_fields may move its elements as it grows.
  m_byName.emplace(name, index);
  // After "m_id" and "m_ID", Exact still finds both, while IgnoreCase finds only "m_ID".
  m_byLowerName.insert_or_assign(lower, index);  // the later field wins
  m_fields.push_back(FieldInfo{std::move(name), std::move(lower), &type, std::move(address)});
}

}  // namespace engine
