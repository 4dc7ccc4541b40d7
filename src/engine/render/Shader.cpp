/*
 * Keeps process-wide tables of property names, enabled keywords and unsupported shaders in one
 * state object that the static methods share. A property name gets its id on first lookup, and the
 * id is also the index of the name in the list, so map and list must grow together. Shaders are
 * stored only while unsupported, so one never mentioned counts as supported.
 */
#include "engine/render/Shader.h"

#include <map>
#include <set>
#include <vector>

namespace engine {

namespace {

struct ShaderState {
  // std::less<> lets lookups take a std::string_view without building a std::string.
  std::map<std::string, int, std::less<>> ids;
  std::vector<std::string> names;
  std::set<std::string, std::less<>> keywords;
  std::set<std::string, std::less<>> unsupported;
};

ShaderState& State() {
  static ShaderState state;
  return state;
}

}  // namespace

int Shader::PropertyToID(std::string_view name) {
  ShaderState& s = State();
  auto it = s.ids.find(name);
  if (it != s.ids.end()) return it->second;
  // Taken before the append: with two names stored, a new one gets id 2. Nothing removes names, so
  // ids stay valid.
  const int id = static_cast<int>(s.names.size());
  s.names.emplace_back(name);
  s.ids.emplace(std::string(name), id);
  return id;
}

std::string Shader::IDToName(int id) {
  const ShaderState& s = State();
  if (id < 0 || static_cast<std::size_t>(id) >= s.names.size()) return {};
  return s.names[static_cast<std::size_t>(id)];
}

void Shader::EnableKeyword(std::string_view keyword) {
  if (!State().keywords.contains(keyword)) State().keywords.emplace(keyword);
}

void Shader::DisableKeyword(std::string_view keyword) {
  auto& k = State().keywords;
  auto it = k.find(keyword);
  if (it != k.end()) k.erase(it);
}

bool Shader::IsKeywordEnabled(std::string_view keyword) { return State().keywords.contains(keyword); }

bool Shader::IsSupported(std::string_view shaderName) { return !State().unsupported.contains(shaderName); }

void Shader::SetSupported(std::string_view shaderName, bool supported) {
  auto& u = State().unsupported;
  auto it = u.find(shaderName);
  if (supported) {
    if (it != u.end()) u.erase(it);
  } else if (it == u.end()) {
    u.emplace(shaderName);
  }
}

void Shader::ResetSupport() { State().unsupported.clear(); }

}  // namespace engine
