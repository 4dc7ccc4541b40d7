/*
 * Turns the JSON text of post-effect records into typed settings, and links a preset to its three
 * settings objects. Each settings class parses its own text in Read, which its Awake calls, and
 * the small readers above it copy a value only when the key exists with the right type.
 * PostEffectAsset::Awake resolves each settings key through the Settings template, which yields a
 * referred asset, a nested record built on the spot, or null.
 */
#include "world/PostEffectAsset.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>

#include "world/CurveJson.h"

namespace kx {

namespace {

// The root must be an object as well as valid JSON, because FindMember may only be called on an
// object; a text such as [1, 2] is refused.
bool Parse(const std::string& json, rapidjson::Document& doc) {
  doc.Parse(json.c_str(), json.size());
  return !doc.HasParseError() && doc.IsObject();
}

void ReadBool(const rapidjson::Value& o, const char* key, bool& out) {
  auto it = o.FindMember(key);
  if (it != o.MemberEnd() && it->value.IsBool()) out = it->value.GetBool();
}

void ReadFloat(const rapidjson::Value& o, const char* key, float& out) {
  auto it = o.FindMember(key);
  if (it != o.MemberEnd() && it->value.IsNumber()) out = it->value.GetFloat();
}

// IsInt holds only for whole numbers that fit 32 bits, so 2.0 or 3000000000 leaves out unchanged.
void ReadInt(const rapidjson::Value& o, const char* key, std::int32_t& out) {
  auto it = o.FindMember(key);
  if (it != o.MemberEnd() && it->value.IsInt()) out = it->value.GetInt();
}

// Fills n floats from an array of at least n numbers; false leaves them as they were.
bool ReadFloats(const rapidjson::Value& o, const char* key, float* out, rapidjson::SizeType n) {
  auto it = o.FindMember(key);
  if (it == o.MemberEnd() || !it->value.IsArray() || it->value.Size() < n) return false;
  // Every element is checked before the first write, so a bad third number can't leave out half
  // filled.
  for (rapidjson::SizeType i = 0; i < n; ++i) {
    if (!it->value[i].IsNumber()) return false;
  }
  for (rapidjson::SizeType i = 0; i < n; ++i) out[i] = it->value[i].GetFloat();
  return true;
}

void ReadCurveMember(const rapidjson::Value& o, const char* key, engine::AnimationCurve& out) {
  auto it = o.FindMember(key);
  if (it != o.MemberEnd()) ReadCurve(it->value, out);
}

// Writes a nested value back to JSON text, since the settings classes take their record as a
// string.
std::string Text(const rapidjson::Value& v) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  v.Accept(writer);
  return {buffer.GetString(), buffer.GetSize()};
}

// The settings under key: the asset it refers to, or the record written in place (owned).
template <class T>
engine::Ref<T> Settings(engine::DataAsset& preset, const rapidjson::Document& doc, const char* key,
                        std::unique_ptr<T>& own) {
  // A reference that resolves wins over the record; one of another type gives null through the
  // cast.
  if (engine::Object* referred = preset.GetReference(key)) return dynamic_cast<T*>(referred);
  auto it = doc.FindMember(key);
  // An object still holding "$asset" here is a reference that didn't resolve; read as a record it
  // would give settings with every member at its default.
  if (it == doc.MemberEnd() || !it->value.IsObject() || it->value.HasMember("$asset")) return nullptr;
  own = std::make_unique<T>();
  // The text must be set before RunAwake, as Awake parses what GetJson returns.
  own->SetJson(Text(it->value));
  own->RunAwake();
  return own.get();
}

}  // namespace

void BloomSettings::Read(const std::string& json) {
  rapidjson::Document doc;
  if (!Parse(json, doc)) return;
  ReadBool(doc, "active", active);
  ReadInt(doc, "iterations", iterations);
  ReadFloat(doc, "blurSpread", blurSpread);
  ReadInt(doc, "downSample", downSample);
  ReadFloat(doc, "luminanceThreshold", luminanceThreshold);
}

void VignetteSettings::Read(const std::string& json) {
  rapidjson::Document doc;
  if (!Parse(json, doc)) return;
  ReadBool(doc, "active", active);
  // Elements past the fourth are ignored, while a color of three numbers is dropped whole and the
  // current one stays.
  float c[4] = {color.r, color.g, color.b, color.a};
  if (ReadFloats(doc, "color", c, 4)) color = engine::Color(c[0], c[1], c[2], c[3]);
  float p[2] = {center.x, center.y};
  if (ReadFloats(doc, "center", p, 2)) center = engine::Vector2(p[0], p[1]);
  ReadFloat(doc, "intensity", intensity);
  ReadFloat(doc, "smoothness", smoothness);
  ReadFloat(doc, "roundness", roundness);
  ReadBool(doc, "rounded", rounded);
}

void ColorCorrectionSettings::Read(const std::string& json) {
  rapidjson::Document doc;
  if (!Parse(json, doc)) return;
  ReadBool(doc, "active", active);
  ReadFloat(doc, "brightness", brightness);
  ReadFloat(doc, "contrast", contrast);
  ReadFloat(doc, "saturation", saturation);
  ReadCurveMember(doc, "redChannel", redChannel);
  ReadCurveMember(doc, "greenChannel", greenChannel);
  ReadCurveMember(doc, "blueChannel", blueChannel);
}

PostEffectAsset::PostEffectAsset() = default;
PostEffectAsset::~PostEffectAsset() = default;

void PostEffectAsset::Awake() {
  rapidjson::Document doc;
  // An empty object stands in for an unreadable record, so the FindMember calls in Settings stay
  // valid and references are still looked up.
  if (!Parse(GetJson(), doc)) doc.SetObject();
  bloomSettings = Settings(*this, doc, "bloomSettings", m_ownBloom);
  vignetteSettings = Settings(*this, doc, "vignetteSettings", m_ownVignette);
  colorCorrectionSettings = Settings(*this, doc, "colorCorrectionSettings", m_ownColorCorrection);
}

void PostEffectAsset::Register() {
  engine::DataAsset::RegisterClass<BloomSettings>();
  engine::DataAsset::RegisterClass<VignetteSettings>();
  engine::DataAsset::RegisterClass<ColorCorrectionSettings>();
  engine::DataAsset::RegisterClass<PostEffectAsset>();
}

}  // namespace kx
