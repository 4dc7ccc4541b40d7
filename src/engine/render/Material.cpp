/*
 * Stores a material's named values in one map per kind and its enabled keywords in a set. Reads of
 * an unset name return a fallback instead of failing. Material's own float, colour, vector and
 * texture setters store the value first and then, only while RenderRecord is recording properties,
 * log a step through NoteSet. Texture scale and offset have no storage of their own: both live in
 * one vector property whose name is derived from the texture's.
 */
#include "engine/render/Material.h"

#include "engine/render/RenderRecord.h"

namespace engine {

namespace {

template <class Map>
std::vector<std::string> Names(const Map& map) {
  std::vector<std::string> names;
  names.reserve(map.size());
  for (const auto& [name, value] : map) names.push_back(name);
  return names;
}

// Replaces the value under the name or adds a new entry. The search works on the string_view
// directly, so a key string is allocated only the first time a name is set.
template <class Map, class T>
void Put(Map& map, std::string_view name, const T& value) {
  auto it = map.find(name);
  if (it != map.end()) {
    it->second = value;
  } else {
    map.emplace(std::string(name), value);
  }
}

// Returns a copy, and a missing name is not added to the map by being read.
template <class Map, class T>
T Lookup(const Map& map, std::string_view name, const T& fallback) {
  auto it = map.find(name);
  return it != map.end() ? it->second : fallback;
}

// The texture "_MainTex" keeps its scale and offset under "_MainTex_ST".
std::string ScaleOffsetName(std::string_view texture) { return std::string(texture) + "_ST"; }

}  // namespace

// True if any kind of value has the name. The maps are independent, so setting a float and a
// colour under one name keeps both.
bool MaterialProperties::HasProperty(std::string_view name) const {
  return m_floats.contains(name) || m_colors.contains(name) || m_vectors.contains(name) ||
         m_matrices.contains(name) || m_textures.contains(name);
}

float MaterialProperties::GetFloat(std::string_view name) const { return Lookup(m_floats, name, 0.0f); }
void MaterialProperties::SetFloat(std::string_view name, float value) { Put(m_floats, name, value); }
Color MaterialProperties::GetColor(std::string_view name) const { return Lookup(m_colors, name, Color()); }
void MaterialProperties::SetColor(std::string_view name, const Color& value) { Put(m_colors, name, value); }
Vector4 MaterialProperties::GetVector(std::string_view name) const {
  return Lookup(m_vectors, name, Vector4());
}
void MaterialProperties::SetVector(std::string_view name, const Vector4& value) {
  Put(m_vectors, name, value);
}
Matrix4x4 MaterialProperties::GetMatrix(std::string_view name) const {
  return Lookup(m_matrices, name, Matrix4x4());
}
void MaterialProperties::SetMatrix(std::string_view name, const Matrix4x4& value) {
  Put(m_matrices, name, value);
}
Ref<Object> MaterialProperties::GetTexture(std::string_view name) const {
  return Lookup(m_textures, name, Ref<Object>());
}
// A null texture is stored as an entry too, so HasProperty then reports the name as present.
void MaterialProperties::SetTexture(std::string_view name, Object* texture) {
  Put(m_textures, name, Ref<Object>(texture));
}

// A new kind of value needs its map added here as well as in HasProperty and Clear.
bool MaterialProperties::IsEmpty() const {
  return m_floats.empty() && m_colors.empty() && m_vectors.empty() && m_matrices.empty() && m_textures.empty();
}

void MaterialProperties::Clear() {
  m_floats.clear();
  m_colors.clear();
  m_vectors.clear();
  m_matrices.clear();
  m_textures.clear();
}

std::vector<std::string> MaterialProperties::GetFloatNames() const { return Names(m_floats); }
std::vector<std::string> MaterialProperties::GetColorNames() const { return Names(m_colors); }
std::vector<std::string> MaterialProperties::GetVectorNames() const { return Names(m_vectors); }
std::vector<std::string> MaterialProperties::GetMatrixNames() const { return Names(m_matrices); }
std::vector<std::string> MaterialProperties::GetTextureNames() const { return Names(m_textures); }

Material::Material(std::string shaderName) : m_shaderName(std::move(shaderName)) {}

Material::Material(const Material& other)
    : Object(other),
      m_shaderName(other.m_shaderName),
      m_properties(other.m_properties),
      m_keywords(other.m_keywords),
      m_renderQueue(other.m_renderQueue),
      m_enableInstancing(other.m_enableInstancing) {}

Color Material::GetColor() const {
  // An unset colour reads as white, not as the default Color() that the plain lookup falls back
  // to.
  return HasProperty(kColorProperty) ? m_properties.GetColor(kColorProperty) : Color::White();
}

Vector2 Material::GetTextureOffset(std::string_view name) const {
  const std::string st = ScaleOffsetName(name);
  if (!m_properties.HasProperty(st)) return {0.0f, 0.0f};
  const Vector4 v = m_properties.GetVector(st);
  // The vector holds the scale in x and y and the offset in z and w: scale (2, 3) with offset
  // (0.5, 0) is stored as (2, 3, 0.5, 0).
  return {v.z, v.w};
}

namespace {

// Logs one property change. Callers pass a zero value, an empty vector or null for the parts that
// their kind does not use.
void NoteSet(const Material& m, RenderStepKind kind, std::string_view name, float value, const Vector4& vector,
             const Object* texture) {
  RenderStep step;
  step.kind = kind;
  step.material = m.GetInstanceID();
  step.shader = m.GetShaderName();
  step.property = std::string(name);
  step.value = value;
  step.vector = vector;
  // A null or destroyed texture is logged as id 0, since its instance id cannot be asked for.
  step.texture = Object::IsAlive(texture) ? texture->GetInstanceID() : 0;
  RenderRecord::Add(std::move(step));
}

}  // namespace

void Material::SetFloat(std::string_view name, float value) {
  m_properties.SetFloat(name, value);
  // The recording flag is tested before the call so that ordinary sets do not pay for building a
  // step with its strings.
  if (RenderRecord::IsRecordingProperties()) NoteSet(*this, RenderStepKind::SetFloat, name, value, {}, nullptr);
}

void Material::SetColor(std::string_view name, const Color& value) {
  m_properties.SetColor(name, value);
  if (RenderRecord::IsRecordingProperties()) {
    // The colour travels in the step's vector as r, g, b, a.
    NoteSet(*this, RenderStepKind::SetColor, name, 0.0f, {value.r, value.g, value.b, value.a}, nullptr);
  }
}

void Material::SetVector(std::string_view name, const Vector4& v) {
  m_properties.SetVector(name, v);
  if (RenderRecord::IsRecordingProperties()) NoteSet(*this, RenderStepKind::SetVector, name, 0.0f, v, nullptr);
}

void Material::SetTexture(std::string_view name, Object* texture) {
  m_properties.SetTexture(name, texture);
  if (RenderRecord::IsRecordingProperties()) NoteSet(*this, RenderStepKind::SetTexture, name, 0.0f, {}, texture);
}

void Material::SetTextureOffset(std::string_view name, const Vector2& offset) {
  // Both halves share one vector, so the scale is read first and written back unchanged. If none
  // was set it reads as (1, 1), and that becomes the stored scale. The write goes straight to
  // m_properties, so no step is recorded for it.
  const Vector2 scale = GetTextureScale(name);
  m_properties.SetVector(ScaleOffsetName(name), {scale.x, scale.y, offset.x, offset.y});
}

Vector2 Material::GetTextureScale(std::string_view name) const {
  const std::string st = ScaleOffsetName(name);
  // An unset scale is 1, not the zero that an empty vector would give, which would collapse the
  // texture coordinates.
  if (!m_properties.HasProperty(st)) return {1.0f, 1.0f};
  const Vector4 v = m_properties.GetVector(st);
  return {v.x, v.y};
}

void Material::SetTextureScale(std::string_view name, const Vector2& scale) {
  // Mirror of SetTextureOffset: the offset half is kept, or stored as (0, 0) when none was set.
  const Vector2 offset = GetTextureOffset(name);
  m_properties.SetVector(ScaleOffsetName(name), {scale.x, scale.y, offset.x, offset.y});
}

void Material::EnableKeyword(std::string_view keyword) {
  if (!m_keywords.contains(keyword)) m_keywords.emplace(keyword);
}

void Material::DisableKeyword(std::string_view keyword) {
  // Erases through an iterator because the standard sets did not accept a string_view key in erase
  // before C++23, while find does with a transparent comparison.
  auto it = m_keywords.find(keyword);
  if (it != m_keywords.end()) m_keywords.erase(it);
}

bool Material::IsKeywordEnabled(std::string_view keyword) const { return m_keywords.contains(keyword); }

std::vector<std::string> Material::GetShaderKeywords() const {
  return {m_keywords.begin(), m_keywords.end()};
}

void Material::SetShaderKeywords(const std::vector<std::string>& keywords) {
  // The given list replaces the enabled keywords entirely; an empty list turns them all off, and
  // empty names are skipped.
  m_keywords.clear();
  for (const std::string& k : keywords) {
    if (!k.empty()) m_keywords.insert(k);
  }
}

void Material::CopyPropertiesFromMaterial(const Material& other) {
  if (&other == this) return;
  // Takes over the same members as the copy constructor but leaves the Object base alone, so this
  // material stays the same object to those who hold it. A member added to one of the two has to
  // be considered in the other. Values that only this material had are lost, because the property
  // maps are replaced and not merged.
  m_shaderName = other.m_shaderName;
  m_properties = other.m_properties;
  m_keywords = other.m_keywords;
  m_renderQueue = other.m_renderQueue;
  m_enableInstancing = other.m_enableInstancing;
}

}  // namespace engine
