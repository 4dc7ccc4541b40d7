#pragma once
// Shaders by name, and the integer ids of shader property names (stable for the process, so code
// may look them up once and keep them). Whether the device runs a shader is a device fact that the
// app or a test sets; every shader is supported until said otherwise.

#include <string>
#include <string_view>

namespace engine {

class Shader {
 public:
  // The same name always gives the same id; different names give different ids.
  static int PropertyToID(std::string_view name);
  // The name of an id from PropertyToID; "" for an unknown id.
  static std::string IDToName(int id);
  // Global keywords, seen by every material.
  static void EnableKeyword(std::string_view keyword);
  static void DisableKeyword(std::string_view keyword);
  static bool IsKeywordEnabled(std::string_view keyword);

  static bool IsSupported(std::string_view shaderName);
  static void SetSupported(std::string_view shaderName, bool supported);
  // Every shader supported again (Engine::Reset).
  static void ResetSupport();
};

}  // namespace engine
