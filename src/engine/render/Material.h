#pragma once
// A material: a shader name, named properties (floats, colours, vectors, matrices, textures), shader keywords
// and a render queue. Nothing is compiled or drawn; the state is what a renderer would read.
// Copying a material makes a new, independent instance with the same state.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/render/Shader.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector4.h"

namespace engine {

// Named property values shared by materials and property blocks.
class MaterialProperties {
 public:
  bool HasProperty(std::string_view name) const;
  // A missing property reads as 0, transparent black, the zero vector or matrix, or null.
  float GetFloat(std::string_view name) const;
  void SetFloat(std::string_view name, float value);
  int GetInt(std::string_view name) const { return static_cast<int>(GetFloat(name)); }
  void SetInt(std::string_view name, int value) { SetFloat(name, static_cast<float>(value)); }
  Color GetColor(std::string_view name) const;
  void SetColor(std::string_view name, const Color& value);
  Vector4 GetVector(std::string_view name) const;
  void SetVector(std::string_view name, const Vector4& value);
  Matrix4x4 GetMatrix(std::string_view name) const;
  void SetMatrix(std::string_view name, const Matrix4x4& value);
  Ref<Object> GetTexture(std::string_view name) const;
  void SetTexture(std::string_view name, Object* texture);
  // By shader property id (Shader::PropertyToID).
  float GetFloat(int id) const { return GetFloat(Shader::IDToName(id)); }
  void SetFloat(int id, float value) { SetFloat(Shader::IDToName(id), value); }
  Color GetColor(int id) const { return GetColor(Shader::IDToName(id)); }
  void SetColor(int id, const Color& value) { SetColor(Shader::IDToName(id), value); }
  Vector4 GetVector(int id) const { return GetVector(Shader::IDToName(id)); }
  void SetVector(int id, const Vector4& value) { SetVector(Shader::IDToName(id), value); }
  Ref<Object> GetTexture(int id) const { return GetTexture(Shader::IDToName(id)); }
  void SetTexture(int id, Object* texture) { SetTexture(Shader::IDToName(id), texture); }

  bool IsEmpty() const;
  void Clear();

  std::vector<std::string> GetFloatNames() const;
  std::vector<std::string> GetColorNames() const;
  std::vector<std::string> GetVectorNames() const;
  std::vector<std::string> GetMatrixNames() const;
  std::vector<std::string> GetTextureNames() const;

 private:
  std::map<std::string, float, std::less<>> m_floats;
  std::map<std::string, Color, std::less<>> m_colors;
  std::map<std::string, Vector4, std::less<>> m_vectors;
  std::map<std::string, Matrix4x4, std::less<>> m_matrices;
  std::map<std::string, Ref<Object>, std::less<>> m_textures;
};

class Material : public Object {
 public:
  static constexpr std::string_view StaticClassName = "Material";
  static constexpr std::string_view kColorProperty = "_Color";
  static constexpr std::string_view kMainTextureProperty = "_MainTex";

  explicit Material(std::string shaderName = "Standard");
  Material(const Material& other);  // a new instance with the same state and name

  const std::string& GetShaderName() const { return m_shaderName; }
  void SetShaderName(std::string name) { m_shaderName = std::move(name); }

  // "_Color"; white until set.
  Color GetColor() const;
  void SetColor(const Color& color) { SetColor(kColorProperty, color); }
  // "_MainTex".
  Ref<Object> GetMainTexture() const { return m_properties.GetTexture(kMainTextureProperty); }
  void SetMainTexture(Object* texture) { SetTexture(kMainTextureProperty, texture); }
  Vector2 GetMainTextureOffset() const { return GetTextureOffset(kMainTextureProperty); }
  void SetMainTextureOffset(const Vector2& v) { SetTextureOffset(kMainTextureProperty, v); }
  Vector2 GetMainTextureScale() const { return GetTextureScale(kMainTextureProperty); }
  void SetMainTextureScale(const Vector2& v) { SetTextureScale(kMainTextureProperty, v); }
  // Offset and scale are kept as the "<name>_ST" vector (scale x, scale y, offset x, offset y).
  Vector2 GetTextureOffset(std::string_view name) const;
  void SetTextureOffset(std::string_view name, const Vector2& offset);
  Vector2 GetTextureScale(std::string_view name) const;  // (1, 1) until set
  void SetTextureScale(std::string_view name, const Vector2& scale);

  bool HasProperty(std::string_view name) const { return m_properties.HasProperty(name); }
  float GetFloat(std::string_view name) const { return m_properties.GetFloat(name); }
  // The setters are recorded in RenderRecord while a camera draws.
  void SetFloat(std::string_view name, float value);
  int GetInt(std::string_view name) const { return m_properties.GetInt(name); }
  void SetInt(std::string_view name, int value) { SetFloat(name, static_cast<float>(value)); }
  Color GetColor(std::string_view name) const { return m_properties.GetColor(name); }
  void SetColor(std::string_view name, const Color& value);
  Vector4 GetVector(std::string_view name) const { return m_properties.GetVector(name); }
  void SetVector(std::string_view name, const Vector4& v);
  Matrix4x4 GetMatrix(std::string_view name) const { return m_properties.GetMatrix(name); }
  void SetMatrix(std::string_view name, const Matrix4x4& m) { m_properties.SetMatrix(name, m); }
  Ref<Object> GetTexture(std::string_view name) const { return m_properties.GetTexture(name); }
  void SetTexture(std::string_view name, Object* texture);
  bool HasProperty(int id) const { return HasProperty(Shader::IDToName(id)); }
  float GetFloat(int id) const { return m_properties.GetFloat(id); }
  void SetFloat(int id, float value) { SetFloat(Shader::IDToName(id), value); }
  int GetInt(int id) const { return static_cast<int>(m_properties.GetFloat(id)); }
  void SetInt(int id, int value) { SetFloat(Shader::IDToName(id), static_cast<float>(value)); }
  Color GetColor(int id) const { return m_properties.GetColor(id); }
  void SetColor(int id, const Color& value) { SetColor(Shader::IDToName(id), value); }
  Vector4 GetVector(int id) const { return m_properties.GetVector(id); }
  void SetVector(int id, const Vector4& v) { SetVector(Shader::IDToName(id), v); }
  Ref<Object> GetTexture(int id) const { return m_properties.GetTexture(id); }
  void SetTexture(int id, Object* texture) { SetTexture(Shader::IDToName(id), texture); }
  const MaterialProperties& GetProperties() const { return m_properties; }

  bool GetEnableInstancing() const { return m_enableInstancing; }
  void SetEnableInstancing(bool value) { m_enableInstancing = value; }

  void EnableKeyword(std::string_view keyword);
  void DisableKeyword(std::string_view keyword);
  bool IsKeywordEnabled(std::string_view keyword) const;
  std::vector<std::string> GetShaderKeywords() const;  // sorted
  void SetShaderKeywords(const std::vector<std::string>& keywords);

  // -1 means "the shader's queue" (2000, geometry).
  int GetRenderQueue() const { return m_renderQueue >= 0 ? m_renderQueue : 2000; }
  void SetRenderQueue(int queue) { m_renderQueue = queue; }

  // Copies the other material's shader, properties, keywords and queue into this one.
  void CopyPropertiesFromMaterial(const Material& other);

 private:
  std::string m_shaderName;
  MaterialProperties m_properties;
  std::set<std::string, std::less<>> m_keywords;
  int m_renderQueue = -1;
  bool m_enableInstancing = false;
};

// Per-renderer overrides of material properties, applied without instancing the material.
class MaterialPropertyBlock : public MaterialProperties {};

}  // namespace engine
