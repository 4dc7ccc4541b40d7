/*
 * Builds a controller's parameters, layers, states and transitions from JSON. Awake first fills a
 * pool of clips from asset references and inline definitions, then reads the parameters, then each
 * layer, looking up clip names in the pool and transition targets among that layer's states. Small
 * typed readers give a fallback for an absent key but throw for a value of the wrong type, so
 * malformed data stops the load. Clips defined inline are owned here and destroyed with the
 * controller, unlike referenced ones.
 */
#include "engine/animation/RuntimeAnimatorController.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdint>

#include "engine/core/Exceptions.h"

namespace engine {
namespace {

// Being noreturn lets ParameterType and ConditionMode end in a call to it without returning a
// value.
[[noreturn]] void Bad(const std::string& what) { throw ArgumentException("Animator controller: " + what); }

// The fallback is for an absent key only; a key present with JSON null still throws. Copying by
// length keeps any embedded zero characters.
std::string Str(const rapidjson::Value& obj, const char* key, std::string fallback = {}) {
  auto it = obj.FindMember(key);
  if (it == obj.MemberEnd()) return fallback;
  if (!it->value.IsString()) Bad(std::string(key) + " must be a string");
  return std::string(it->value.GetString(), it->value.GetStringLength());
}

float Num(const rapidjson::Value& obj, const char* key, float fallback) {
  auto it = obj.FindMember(key);
  if (it == obj.MemberEnd()) return fallback;
  // Booleans are accepted because a parameter's default is read through here whatever its type:
  // true becomes 1, and Awake turns non-zero back into true.
  if (it->value.IsBool()) return it->value.GetBool() ? 1.0f : 0.0f;
  if (!it->value.IsNumber()) Bad(std::string(key) + " must be a number");
  return static_cast<float>(it->value.GetDouble());
}

bool Flag(const rapidjson::Value& obj, const char* key, bool fallback) {
  auto it = obj.FindMember(key);
  if (it == obj.MemberEnd()) return fallback;
  if (!it->value.IsBool()) Bad(std::string(key) + " must be true or false");
  return it->value.GetBool();
}

// Null means the key is absent, which lets callers skip the section. The pointer leads into the
// document and is valid only while that lives.
const rapidjson::Value* Array(const rapidjson::Value& obj, const char* key) {
  auto it = obj.FindMember(key);
  if (it == obj.MemberEnd()) return nullptr;
  if (!it->value.IsArray()) Bad(std::string(key) + " must be an array");
  return &it->value;
}

AnimatorControllerParameterType ParameterType(const std::string& name) {
  if (name == "Float") return AnimatorControllerParameterType::Float;
  if (name == "Int") return AnimatorControllerParameterType::Int;
  if (name == "Bool") return AnimatorControllerParameterType::Bool;
  if (name == "Trigger") return AnimatorControllerParameterType::Trigger;
  Bad("unknown parameter type '" + name + "'");
}

AnimatorConditionMode ConditionMode(const std::string& name) {
  static const std::pair<const char*, AnimatorConditionMode> kModes[] = {
      {"If", AnimatorConditionMode::If},         {"IfNot", AnimatorConditionMode::IfNot},
      {"Greater", AnimatorConditionMode::Greater}, {"Less", AnimatorConditionMode::Less},
      {"Equals", AnimatorConditionMode::Equals}, {"NotEqual", AnimatorConditionMode::NotEqual}};
  for (const auto& [n, mode] : kModes) {
    if (name == n) return mode;
  }
  Bad("unknown condition mode '" + name + "'");
}

// Gives an inline clip its own JSON text, so that it can load from it like a separate asset.
std::string Serialise(const rapidjson::Value& value) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  value.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace

// Standard CRC-32, taken low bit first. The result is reinterpreted as signed, so hashes can be
// negative: "123456789" gives 0xCBF43926, which is below zero as an int.
int AnimatorStringToHash(std::string_view name) {
  std::uint32_t crc = 0xFFFFFFFFu;
  // Unsigned bytes matter for non-ASCII names: a negative char would sign-extend and disturb the
  // upper bits of the checksum.
  for (unsigned char byte : name) {
    crc ^= byte;
    // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the polynomial
    // is applied only when that bit was set, without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return static_cast<int>(crc ^ 0xFFFFFFFFu);
}

int AnimatorControllerParameter::nameHash() const { return AnimatorStringToHash(name); }

// The pointer leads into the states vector, so adding or removing states can invalidate it.
const AnimatorState* AnimatorControllerLayer::FindState(std::string_view stateName) const {
  const int index = FindStateIndex(stateName);
  return index < 0 ? nullptr : &states[static_cast<std::size_t>(index)];
}

// When names repeat, the first state wins.
int AnimatorControllerLayer::FindStateIndex(std::string_view stateName) const {
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (states[i].name == stateName) return static_cast<int>(i);
  }
  return -1;
}

// Returns -1 only for a layer without states. A default name that matches nothing falls back to
// the first state, since loading does not check it.
int AnimatorControllerLayer::DefaultStateIndex() const {
  if (states.empty()) return -1;
  const int index = defaultState.empty() ? 0 : FindStateIndex(defaultState);
  return index < 0 ? 0 : index;
}

RuntimeAnimatorController::~RuntimeAnimatorController() = default;

void RuntimeAnimatorController::AddParameter(AnimatorControllerParameter parameter) {
  // Replacing in place keeps names unique and positions stable: if Speed is listed twice in the
  // JSON, the later definition takes the earlier one's slot.
  for (AnimatorControllerParameter& p : m_parameters) {
    if (p.name == parameter.name) {
      p = std::move(parameter);
      return;
    }
  }
  m_parameters.push_back(std::move(parameter));
}

std::vector<AnimationClip*> RuntimeAnimatorController::GetAnimationClips() const {
  std::vector<AnimationClip*> clips;
  for (const AnimatorControllerLayer& layer : GetLayers()) {
    for (const AnimatorState& state : layer.states) {
      AnimationClip* clip = ResolveClip(state.clip.Get());
      // Two states playing the same clip give one entry, and clips stay in the order they are
      // first met.
      if (clip != nullptr && std::find(clips.begin(), clips.end(), clip) == clips.end()) clips.push_back(clip);
    }
  }
  return clips;
}

void RuntimeAnimatorController::DestroyNow() {
  // Only inline clips are in this list; clips reached through references are left alone. This runs
  // before the base class tears down the asset itself.
  for (Ref<AnimationClip>& clip : m_ownedClips) Object::Destroy(clip.Get());
  m_ownedClips.clear();
  DataAsset::DestroyNow();
}

AnimationClip* RuntimeAnimatorController::FindPooledClip(std::string_view name) const {
  // A key match anywhere in the pool beats a match on a clip's own name, hence two passes. If key
  // A holds a clip named Walk and key Walk holds one named Stroll, asking for Walk gives Stroll.
  // Empty references are passed over.
  for (const auto& [key, clip] : m_clipPool) {
    if (key == name && clip) return clip.Get();
  }
  for (const auto& [key, clip] : m_clipPool) {
    if (clip && clip->GetName() == name) return clip.Get();
  }
  return nullptr;
}

void RuntimeAnimatorController::ReadClipPool() {
  m_clipPool.clear();
  for (const std::string& key : GetReferenceKeys()) {
    // References of other types, such as the wrapped controller of an override controller, fail
    // the cast and are skipped.
    if (auto* clip = dynamic_cast<AnimationClip*>(GetReference(key))) m_clipPool.emplace_back(key, clip);
  }
  rapidjson::Document doc;
  doc.Parse(GetJson().data(), GetJson().size());
  // Both Awake methods parse the same text again after this call without checking it, so this test
  // has to come first for them.
  if (doc.HasParseError() || !doc.IsObject()) Bad("'" + GetName() + "' is not a JSON object");
  if (const rapidjson::Value* clips = Array(doc, "clips")) {
    for (const rapidjson::Value& c : clips->GetArray()) {
      if (!c.IsObject()) Bad("an inline clip must be an object");
      auto* clip = Object::New<AnimationClip>(Str(c, "name"));
      // Ownership is recorded before the clip loads, so a clip whose JSON makes RunAwake throw is
      // still destroyed with the controller.
      m_ownedClips.emplace_back(clip);
      // The JSON has to be in place before RunAwake, which is what loads the clip from it.
      clip->SetJson(Serialise(c));
      clip->RunAwake();
      m_clipPool.emplace_back(clip->GetName(), clip);
    }
  }
}

void RuntimeAnimatorController::Awake() {
  // An empty object has nothing to load, so parameters and layers added in code are kept.
  if (GetJson() == "{}") return;
  ReadClipPool();
  rapidjson::Document doc;
  doc.Parse(GetJson().data(), GetJson().size());
  m_parameters.clear();
  if (const rapidjson::Value* params = Array(doc, "parameters")) {
    for (const rapidjson::Value& p : params->GetArray()) {
      if (!p.IsObject()) Bad("a parameter must be an object");
      AnimatorControllerParameter parameter;
      parameter.name = Str(p, "name");
      if (parameter.name.empty()) Bad("a parameter needs a name");
      parameter.type = ParameterType(Str(p, "type", "Float"));
      // One number fills all three defaults, whatever the type: 2.7 is stored as 2.7, as 2 by
      // truncation, and as true.
      const float value = Num(p, "default", 0.0f);
      parameter.defaultFloat = value;
      parameter.defaultInt = static_cast<int>(value);
      parameter.defaultBool = value != 0.0f;
      AddParameter(std::move(parameter));
    }
  }
  m_layers.clear();
  if (const rapidjson::Value* layers = Array(doc, "layers")) {
    for (const rapidjson::Value& l : layers->GetArray()) {
      if (!l.IsObject()) Bad("a layer must be an object");
      AnimatorControllerLayer layer;
      layer.name = Str(l, "name", "Base Layer");
      layer.defaultState = Str(l, "defaultState");
      layer.defaultWeight = Num(l, "weight", 1.0f);
      if (const rapidjson::Value* states = Array(l, "states")) {
        for (const rapidjson::Value& s : states->GetArray()) {
          if (!s.IsObject()) Bad("a state must be an object");
          AnimatorState state;
          state.name = Str(s, "name");
          if (state.name.empty()) Bad("a state needs a name");
          const std::string clipName = Str(s, "clip");
          // A state may have no clip, but a clip name that is given must be found in the pool.
          if (!clipName.empty()) {
            state.clip = FindPooledClip(clipName);
            if (!state.clip) Bad("state '" + state.name + "' plays the unknown clip '" + clipName + "'");
          }
          state.speed = Num(s, "speed", 1.0f);
          // Written only when the key is present, so an absent loop stays distinct from an
          // explicit false.
          if (s.HasMember("loop")) state.loop = Flag(s, "loop", false);
          state.tag = Str(s, "tag");
          layer.states.push_back(std::move(state));
        }
      }
      // Read after the states, whatever their order in the JSON, because each target is checked
      // against the finished state list.
      if (const rapidjson::Value* transitions = Array(l, "transitions")) {
        for (const rapidjson::Value& t : transitions->GetArray()) {
          if (!t.IsObject()) Bad("a transition must be an object");
          AnimatorStateTransition transition;
          transition.from = Str(t, "from");
          transition.to = Str(t, "to");
          if (layer.FindStateIndex(transition.to) < 0) Bad("a transition goes to the unknown state '" + transition.to + "'");
          transition.hasExitTime = Flag(t, "hasExitTime", false);
          transition.exitTime = Num(t, "exitTime", 1.0f);
          transition.duration = Num(t, "duration", 0.0f);
          transition.hasFixedDuration = Flag(t, "hasFixedDuration", true);
          transition.offset = Num(t, "offset", 0.0f);
          if (const rapidjson::Value* conditions = Array(t, "conditions")) {
            for (const rapidjson::Value& c : conditions->GetArray()) {
              if (!c.IsObject()) Bad("a condition must be an object");
              // Omitted keys take defaults, so a condition giving only a parameter name becomes If
              // with threshold 0.
              transition.conditions.push_back(
                  {ConditionMode(Str(c, "mode", "If")), Str(c, "parameter"), Num(c, "threshold", 0.0f)});
            }
          }
          layer.transitions.push_back(std::move(transition));
        }
      }
      // A layer is added once it is complete, so an exception leaves earlier layers in the list
      // but no half-read one.
      m_layers.push_back(std::move(layer));
    }
  }
}

}  // namespace engine
