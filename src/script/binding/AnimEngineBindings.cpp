// The engine's animation and particle classes as scripts see them: animators with their state
// information and controllers, override controllers, clips with their events and curves, legacy
// animations with their states, particle systems with their main and emission modules, and the
// curve and gradient values.
//
// Optional trailing arguments keep the engine's defaults: animator:Play('attack') plays on the
// first layer that has the state, keeping its time when it already plays. Module views write
// through to their system: `local main = ps.main; main.loop = false` changes the system.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/Animation.h"
#include "engine/animation/AnimationClip.h"
#include "engine/math/AnimationCurve.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorOverrideController.h"
#include "engine/math/Color.h"
#include "engine/core/GameObject.h"
#include "engine/math/Gradient.h"
#include "engine/animation/ParticleSystem.h"
#include "engine/animation/ParticleSystemRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/animation/RuntimeAnimatorController.h"
#include "script/LuaIndexable.h"
#include "script/binding/Bind.h"
#include "script/binding/Registrations.h"

namespace kx {

namespace {

using engine::Animation;
using engine::AnimationClip;
using engine::AnimationCurve;
using engine::AnimationEvent;
using engine::AnimationState;
using engine::Animator;
using engine::AnimatorOverrideController;
using engine::Color;
using engine::Gradient;
using engine::Keyframe;
using engine::MinMaxGradient;
using engine::ParticleSystem;
using engine::RuntimeAnimatorController;
using engine::WrapMode;
using lua::Pick;

// Passed on when a script gives no time. It differs from an explicit 0: 0 is handed over as a time
// like any other, while this value lets a state that already plays go on from where it is.
constexpr float kDefaultTime = Animator::kDefaultTime;

// Binds the value types that the other groups build on: WrapMode is used by clips and legacy
// animations, AnimationCurve by AnimationClip.SetCurve, and Gradient by the particle colours.
void BindCurves(lua::Binder& binder) {
  // The numbers come from the engine's enumerators, so renumbering them needs no change here, but
  // a new enumerator stays unknown to scripts until it gets a line of its own. The same holds for
  // the other enums below.
  binder.Enum<WrapMode>("WrapMode")
      .Value("Default", WrapMode::Default)
      .Value("Once", WrapMode::Once)
      .Value("Clamp", WrapMode::Clamp)
      .Value("Loop", WrapMode::Loop)
      .Value("PingPong", WrapMode::PingPong)
      .Value("ClampForever", WrapMode::ClampForever);

  // The argument count picks the constructor: none, two floats or four. Three floats match none of
  // them.
  binder.Struct<Keyframe>("Keyframe")
      .Ctor<>()
      .Ctor<float, float>()
      .Ctor<float, float, float, float>()
      .Field("time", &Keyframe::time)
      .Field("value", &Keyframe::value)
      .Field("inTangent", &Keyframe::inTangent)
      .Field("outTangent", &Keyframe::outTangent);

  // AddKey is overloaded, so its address alone is ambiguous and Pick names the signature that is
  // meant. The getter of keys returns by value: changing a key in the list read from a curve
  // leaves the curve as it was, until the list is assigned back with curve.keys = list.
  binder.Struct<AnimationCurve>("AnimationCurve")
      .Ctor<>()
      .Ctor<std::vector<Keyframe>>()
      .Method("Evaluate", &AnimationCurve::Evaluate)
      .Method("AddKey", Pick<int(float, float)>(&AnimationCurve::AddKey))
      .Overload(Pick<int(const Keyframe&)>(&AnimationCurve::AddKey))
      .Method("MoveKey", &AnimationCurve::MoveKey)
      .Method("RemoveKey", &AnimationCurve::RemoveKey)
      .Method("SmoothTangents", &AnimationCurve::SmoothTangents)
      .Property("keys", [](const AnimationCurve& c) { return c.GetKeys(); },
                [](AnimationCurve& c, std::vector<Keyframe> keys) { c.SetKeys(std::move(keys)); })
      .Property("length", &AnimationCurve::GetLength)
      .Property("preWrapMode", &AnimationCurve::GetPreWrapMode, &AnimationCurve::SetPreWrapMode)
      .Property("postWrapMode", &AnimationCurve::GetPostWrapMode, &AnimationCurve::SetPostWrapMode)
      .StaticMethod("Linear", &AnimationCurve::Linear)
      .StaticMethod("Constant", &AnimationCurve::Constant)
      .StaticMethod("EaseInOut", &AnimationCurve::EaseInOut);

  // The values of the mode property of Gradient below.
  binder.Enum<engine::GradientMode>("GradientMode")
      .Value("Blend", engine::GradientMode::Blend)
      .Value("Fixed", engine::GradientMode::Fixed);
  // A key is a plain value; changing its fields reaches a gradient only when the key is handed
  // over again in a list.
  binder.Struct<engine::GradientColorKey>("GradientColorKey")
      .Ctor<>()
      .Ctor<Color, float>()
      .Field("color", &engine::GradientColorKey::color)
      .Field("time", &engine::GradientColorKey::time);
  // Both constructor arguments are floats, so a swapped pair raises no type error; their order is
  // that of the engine's constructor.
  binder.Struct<engine::GradientAlphaKey>("GradientAlphaKey")
      .Ctor<>()
      .Ctor<float, float>()
      .Field("alpha", &engine::GradientAlphaKey::alpha)
      .Field("time", &engine::GradientAlphaKey::time);
  // As with curve keys, colorKeys and alphaKeys are read as copies and assigned as whole lists. To
  // move one colour key, read colorKeys, change the key's time and assign the list back; each of
  // the two setters leaves the other list to itself.
  binder.Struct<Gradient>("Gradient")
      .Ctor<>()
      .Method("Evaluate", &Gradient::Evaluate)
      .Method("SetKeys", &Gradient::SetKeys)
      .Property("colorKeys", [](const Gradient& g) { return g.GetColorKeys(); },
                [](Gradient& g, std::vector<engine::GradientColorKey> keys) { g.SetColorKeys(std::move(keys)); })
      .Property("alphaKeys", [](const Gradient& g) { return g.GetAlphaKeys(); },
                [](Gradient& g, std::vector<engine::GradientAlphaKey> keys) { g.SetAlphaKeys(std::move(keys)); })
      .Property("mode", &Gradient::GetMode, &Gradient::SetMode);
}

// Binds clips with their events, then the controllers that refer to clips.
// RuntimeAnimatorController comes before AnimatorOverrideController, which names it as its base.
void BindClips(lua::Binder& binder) {
  // objectReferenceParameter is a Ref in C++, so it is a property rather than a field: scripts are
  // given the object that the Ref resolves to at that moment, and an assigned object is stored
  // into the Ref.
  binder.Struct<AnimationEvent>("AnimationEvent")
      .Ctor<>()
      .Field("time", &AnimationEvent::time)
      .Field("functionName", &AnimationEvent::functionName)
      .Field("stringParameter", &AnimationEvent::stringParameter)
      .Field("floatParameter", &AnimationEvent::floatParameter)
      .Field("intParameter", &AnimationEvent::intParameter)
      .Property("objectReferenceParameter", [](const AnimationEvent& e) { return e.objectReferenceParameter.Get(); },
                [](AnimationEvent& e, engine::Object* o) { e.objectReferenceParameter = o; });

  // The events getter copies the list, so changing an event read from it does not reach the clip;
  // assign the whole list back, or use AddEvent to append one. length, isLooping and empty have no
  // setter, while frameRate, wrapMode and legacy can be written.
  binder.Class<AnimationClip>("AnimationClip")
      .Base<engine::Object>()
      .Property("length", &AnimationClip::GetLength)
      .Property("frameRate", &AnimationClip::GetFrameRate, &AnimationClip::SetFrameRate)
      .Property("wrapMode", &AnimationClip::GetWrapMode, &AnimationClip::SetWrapMode)
      .Property("legacy", &AnimationClip::IsLegacy, &AnimationClip::SetLegacy)
      .Property("isLooping", &AnimationClip::IsLooping)
      .Property("empty", &AnimationClip::IsEmpty)
      .Property("events", [](const AnimationClip& c) { return c.GetEvents(); },
                [](AnimationClip& c, std::vector<AnimationEvent> events) { c.SetEvents(std::move(events)); })
      .Method("AddEvent", [](AnimationClip& c, const AnimationEvent& e) { c.AddEvent(e); })
      .Method("SampleAnimation", [](const AnimationClip& c, engine::GameObject* go, float time) {
        // The clip is const in this call: sampling can alter the game object but not the clip, so
        // one clip can be sampled onto several objects.
        c.SampleAnimation(go, time);
      })
      // The target type by its class name ("Transform", "GameObject", a component class).
      .Method("SetCurve", [](AnimationClip& c, std::string path, std::string type, std::string property,
                             const AnimationCurve& curve) { c.SetCurve(std::move(path), std::move(type), std::move(property), curve); })
      .Method("ClearCurves", &AnimationClip::ClearCurves);

  // Scripts meet it as the value of an animator's runtimeAnimatorController. The clip list has no
  // setter; replacing clips goes through the override controller below.
  binder.Class<RuntimeAnimatorController>("RuntimeAnimatorController")
      .Base<engine::Object>()
      .Property("animationClips", &RuntimeAnimatorController::GetAnimationClips);

  // Clips are read and replaced by key through LuaIndexGet and LuaIndexSet. The same helpers are
  // bound a second time as static functions of LuaIndexable, in BindLegacyAnimation, so a change
  // to one form needs the same change in the other.
  binder.Class<AnimatorOverrideController>("AnimatorOverrideController")
      .Base<RuntimeAnimatorController>()
      .Property("runtimeAnimatorController", &AnimatorOverrideController::GetRuntimeAnimatorController,
                &AnimatorOverrideController::SetRuntimeAnimatorController)
      .Property("overridesCount", &AnimatorOverrideController::GetOverridesCount)
      .Method("LuaIndexGet", [](AnimatorOverrideController& c, std::string_view key) {
        // The helper takes a pointer. On this road it comes from a reference and is not null,
        // while the static form passes on whatever pointer the script's argument became.
        return LuaIndexable::LuaIndexGet(&c, key);
      })
      .Method("LuaIndexSet", [](AnimatorOverrideController& c, std::string_view key, AnimationClip* clip) {
        // The clip goes on as received; what a null clip means for the key is decided by the
        // helper, not here.
        LuaIndexable::LuaIndexSet(&c, key, clip);
      });
}

// Binds the animator after the enums and structs that its properties and methods hand out.
// Animator parameters can be addressed by name or by an integer hash, and StringToHash gives
// scripts the number for the second way, which they can keep and reuse.
void BindAnimator(lua::Binder& binder) {
  using engine::AnimatorClipInfo;
  using engine::AnimatorStateInfo;
  // The values of the animator's updateMode property.
  binder.Enum<engine::AnimatorUpdateMode>("AnimatorUpdateMode")
      .Value("Normal", engine::AnimatorUpdateMode::Normal)
      .Value("AnimatePhysics", engine::AnimatorUpdateMode::AnimatePhysics)
      .Value("UnscaledTime", engine::AnimatorUpdateMode::UnscaledTime);
  // The values of the animator's cullingMode property.
  binder.Enum<engine::AnimatorCullingMode>("AnimatorCullingMode")
      .Value("AlwaysAnimate", engine::AnimatorCullingMode::AlwaysAnimate)
      .Value("CullUpdateTransforms", engine::AnimatorCullingMode::CullUpdateTransforms)
      .Value("CullCompletely", engine::AnimatorCullingMode::CullCompletely);
  // Tells a script that walks animator.parameters which setter fits an entry: SetFloat,
  // SetInteger, SetBool or SetTrigger.
  binder.Enum<engine::AnimatorControllerParameterType>("AnimatorControllerParameterType")
      .Value("Float", engine::AnimatorControllerParameterType::Float)
      .Value("Int", engine::AnimatorControllerParameterType::Int)
      .Value("Bool", engine::AnimatorControllerParameterType::Bool)
      .Value("Trigger", engine::AnimatorControllerParameterType::Trigger);

  // Declares no constructor: scripts receive these from animator.parameters. nameHash has only a
  // getter, so it cannot be assigned although name is an ordinary field.
  binder.Struct<engine::AnimatorControllerParameter>("AnimatorControllerParameter")
      .Field("name", &engine::AnimatorControllerParameter::name)
      .Field("type", &engine::AnimatorControllerParameter::type)
      .Field("defaultFloat", &engine::AnimatorControllerParameter::defaultFloat)
      .Field("defaultInt", &engine::AnimatorControllerParameter::defaultInt)
      .Field("defaultBool", &engine::AnimatorControllerParameter::defaultBool)
      .Property("nameHash", &engine::AnimatorControllerParameter::nameHash);

  // These are plain fields, so a copy that a script keeps does not follow the animator: code that
  // waits for a state to finish has to ask GetCurrentAnimatorStateInfo again on each check. IsName
  // and IsTag take the text, which spares the script from hashing it for a comparison with the
  // hash fields.
  binder.Struct<AnimatorStateInfo>("AnimatorStateInfo")
      .Ctor<>()
      .Field("fullPathHash", &AnimatorStateInfo::fullPathHash)
      .Field("shortNameHash", &AnimatorStateInfo::shortNameHash)
      .Field("tagHash", &AnimatorStateInfo::tagHash)
      .Field("normalizedTime", &AnimatorStateInfo::normalizedTime)
      .Field("length", &AnimatorStateInfo::length)
      .Field("speed", &AnimatorStateInfo::speed)
      .Field("speedMultiplier", &AnimatorStateInfo::speedMultiplier)
      .Field("loop", &AnimatorStateInfo::loop)
      .Property("nameHash", &AnimatorStateInfo::nameHash)
      .Method("IsName", &AnimatorStateInfo::IsName)
      .Method("IsTag", &AnimatorStateInfo::IsTag);

  // clip has a getter alone, so a script can read which clip is playing but cannot exchange it
  // through this struct.
  binder.Struct<AnimatorClipInfo>("AnimatorClipInfo")
      .Property("clip", [](const AnimatorClipInfo& i) { return i.clip; })
      .Field("weight", &AnimatorClipInfo::weight);

  using O = std::optional<int>;
  using F = std::optional<float>;
  // A member pointer carries no C++ default arguments, so the calls whose trailing arguments may
  // be left out go through lambdas that take optionals and fill in the values. The parameter calls
  // exist in a string and an int form, which have to stay in step. Pick tells the forms apart by
  // signature, and for the getters the const is part of that signature.
  binder.Class<Animator>("Animator")
      .Base<engine::Component>()
      .StaticMethod("StringToHash", &Animator::StringToHash)
      .Property("runtimeAnimatorController", &Animator::GetRuntimeAnimatorController,
                &Animator::SetRuntimeAnimatorController)
      .Property("speed", &Animator::GetSpeed, &Animator::SetSpeed)
      .Property("updateMode", &Animator::GetUpdateMode, &Animator::SetUpdateMode)
      .Property("cullingMode", &Animator::GetCullingMode, &Animator::SetCullingMode)
      .Property("isInitialized", &Animator::IsInitialized)
      .Property("layerCount", &Animator::GetLayerCount)
      .Property("parameterCount", &Animator::GetParameterCount)
      .Property("parameters", &Animator::GetParameters)
      .Method("Play", [](Animator& a, std::string_view state, O layer, F time) {
        // animator:Play('attack') becomes Play("attack", -1, kDefaultTime), and
        // animator:Play('attack', 1, 0) becomes Play("attack", 1, 0). The -1 asks for a search
        // over the layers and is not the same as layer 0. The hash form below fills in the same
        // two values.
        a.Play(state, layer.value_or(-1), time.value_or(kDefaultTime));
      })
      .Overload([](Animator& a, int hash, O layer, F time) { a.Play(hash, layer.value_or(-1), time.value_or(kDefaultTime)); })
      .Method("PlayInFixedTime", [](Animator& a, std::string_view state, O layer, F time) {
        // Bound by state name only, unlike Play, which also has a form that takes a hash.
        a.PlayInFixedTime(state, layer.value_or(-1), time.value_or(kDefaultTime));
      })
      .Method("CrossFade", [](Animator& a, std::string_view state, float duration, O layer, F offset) {
        // The duration is required; only layer and offset may be left out.
        // animator:CrossFade('run', 0.2) becomes CrossFade("run", 0.2, -1, kDefaultTime).
        a.CrossFade(state, duration, layer.value_or(-1), offset.value_or(kDefaultTime));
      })
      .Overload([](Animator& a, int hash, float duration, O layer, F offset) {
        // The same defaults as the name form: a script that switches from names to hashes must not
        // see another layer or offset.
        a.CrossFade(hash, duration, layer.value_or(-1), offset.value_or(kDefaultTime));
      })
      .Method("CrossFadeInFixedTime", [](Animator& a, std::string_view state, float duration, O layer, F offset) {
        // An omitted offset is 0 here and not kDefaultTime as in CrossFade:
        // animator:CrossFadeInFixedTime('run', 0.25) passes -1 and 0. Copying the default from one
        // method to the other would change where the target state begins.
        a.CrossFadeInFixedTime(state, duration, layer.value_or(-1), offset.value_or(0.0f));
      })
      .Overload([](Animator& a, int hash, float duration, O layer, F offset) {
        // Keeps the 0 offset of the name form above.
        a.CrossFadeInFixedTime(hash, duration, layer.value_or(-1), offset.value_or(0.0f));
      })
      .Method("SetFloat", Pick<void(std::string_view, float)>(&Animator::SetFloat))
      .Overload(Pick<void(int, float)>(&Animator::SetFloat))
      .Method("GetFloat", Pick<float(std::string_view) const>(&Animator::GetFloat))
      .Overload(Pick<float(int) const>(&Animator::GetFloat))
      .Method("SetInteger", Pick<void(std::string_view, int)>(&Animator::SetInteger))
      .Overload(Pick<void(int, int)>(&Animator::SetInteger))
      .Method("GetInteger", Pick<int(std::string_view) const>(&Animator::GetInteger))
      .Overload(Pick<int(int) const>(&Animator::GetInteger))
      .Method("SetBool", Pick<void(std::string_view, bool)>(&Animator::SetBool))
      .Overload(Pick<void(int, bool)>(&Animator::SetBool))
      .Method("GetBool", Pick<bool(std::string_view) const>(&Animator::GetBool))
      .Overload(Pick<bool(int) const>(&Animator::GetBool))
      .Method("SetTrigger", Pick<void(std::string_view)>(&Animator::SetTrigger))
      .Overload(Pick<void(int)>(&Animator::SetTrigger))
      .Method("ResetTrigger", Pick<void(std::string_view)>(&Animator::ResetTrigger))
      .Overload(Pick<void(int)>(&Animator::ResetTrigger))
      .Method("GetCurrentAnimatorStateInfo", &Animator::GetCurrentAnimatorStateInfo)
      .Method("GetNextAnimatorStateInfo", &Animator::GetNextAnimatorStateInfo)
      .Method("IsInTransition", &Animator::IsInTransition)
      .Method("GetCurrentAnimatorClipInfo", &Animator::GetCurrentAnimatorClipInfo)
      .Method("GetNextAnimatorClipInfo", &Animator::GetNextAnimatorClipInfo)
      .Method("HasState", &Animator::HasState)
      .Method("GetLayerName", &Animator::GetLayerName)
      .Method("GetLayerIndex", &Animator::GetLayerIndex)
      .Method("GetLayerWeight", &Animator::GetLayerWeight)
      .Method("SetLayerWeight", &Animator::SetLayerWeight)
      .Method("Rebind", &Animator::Rebind)
      .Method("Update", Pick<void(float)>(&Animator::Update));
}

// Binds the older player, which addresses its clips by name, and its per-clip states. LuaIndexable
// is bound at the end because its functions take both an Animation and the
// AnimatorOverrideController of BindClips.
void BindLegacyAnimation(lua::Binder& binder) {
  // Declares no base, unlike Animation below, so the members bound for engine::Object or
  // engine::Component are not inherited by it. name, clip and length have no setter; the other
  // properties steer the state while it plays.
  binder.Class<AnimationState>("AnimationState")
      .Property("name", &AnimationState::GetName)
      .Property("clip", &AnimationState::GetClip)
      .Property("length", &AnimationState::GetLength)
      .Property("time", &AnimationState::GetTime, &AnimationState::SetTime)
      .Property("normalizedTime", &AnimationState::GetNormalizedTime, &AnimationState::SetNormalizedTime)
      .Property("speed", &AnimationState::GetSpeed, &AnimationState::SetSpeed)
      .Property("normalizedSpeed", &AnimationState::GetNormalizedSpeed, &AnimationState::SetNormalizedSpeed)
      .Property("wrapMode", &AnimationState::GetWrapMode, &AnimationState::SetWrapMode)
      .Property("enabled", &AnimationState::IsEnabled, &AnimationState::SetEnabled)
      .Property("weight", &AnimationState::GetWeight, &AnimationState::SetWeight)
      .Property("layer", &AnimationState::GetLayer, &AnimationState::SetLayer);

  // Two pairs of names are easy to confuse. isPlaying is a property without arguments and
  // IsPlaying a method that takes a clip name; Lua tells them apart by case. The script method
  // GetClip looks a clip up by name through GetClipByName, while the C++ GetClip is the getter
  // behind the clip property. LuaIndexGet has no counterpart for writing here.
  binder.Class<Animation>("Animation")
      .Base<engine::Component>()
      .Property("clip", &Animation::GetClip, &Animation::SetClip)
      .Property("playAutomatically", &Animation::GetPlayAutomatically, &Animation::SetPlayAutomatically)
      .Property("wrapMode", &Animation::GetWrapMode, &Animation::SetWrapMode)
      .Property("isPlaying", Pick<bool() const>(&Animation::IsPlaying))
      .Method("Play", Pick<bool()>(&Animation::Play))
      .Overload(Pick<bool(std::string_view)>(&Animation::Play))
      .Method("CrossFade", [](Animation& a, std::string_view name, std::optional<float> fade) {
        // animation:CrossFade('walk') fades with 0.3, while an explicit 0 is passed on as 0.
        a.CrossFade(name, fade.value_or(0.3f));
      })
      .Method("Stop", Pick<void()>(&Animation::Stop))
      .Overload(Pick<void(std::string_view)>(&Animation::Stop))
      .Method("Rewind", Pick<void()>(&Animation::Rewind))
      .Overload(Pick<void(std::string_view)>(&Animation::Rewind))
      .Method("IsPlaying", Pick<bool(std::string_view) const>(&Animation::IsPlaying))
      .Method("AddClip", [](Animation& a, AnimationClip* clip, std::string name) { a.AddClip(clip, std::move(name)); })
      .Method("RemoveClip", Pick<void(std::string_view)>(&Animation::RemoveClip))
      .Overload(Pick<void(AnimationClip*)>(&Animation::RemoveClip))
      .Method("GetClipCount", &Animation::GetClipCount)
      .Method("GetClip", &Animation::GetClipByName)
      .Method("Sample", &Animation::Sample)
      .Method("LuaIndexGet", [](Animation& a, std::string_view name) { return LuaIndexable::LuaIndexGet(&a, name); });

  // The index helpers as free functions, for scripts that call LuaIndexable.LuaIndexGet(object,
  // key) instead of a method of the object. The type of the first argument picks the overload.
  // Only override controllers can be written to; there is no LuaIndexSet for an Animation.
  binder.StaticClass("LuaIndexable")
      .StaticMethod("LuaIndexGet", [](AnimatorOverrideController* c, std::string_view key) {
        // The pointer is handed to the helper without a test here, so a null controller is for the
        // helper to deal with.
        return LuaIndexable::LuaIndexGet(c, key);
      })
      .Overload([](Animation* a, std::string_view name) { return LuaIndexable::LuaIndexGet(a, name); })
      .StaticMethod("LuaIndexSet", [](AnimatorOverrideController* c, std::string_view key, AnimationClip* clip) {
        // Does the same as the LuaIndexSet method of the controller.
        LuaIndexable::LuaIndexSet(c, key, clip);
      });
}

// Binds particle systems with their two module views. The views are bound as structs yet act on
// the system they came from, so main and emission need no setter: a script changes the members of
// ps.main and never assigns ps.main itself.
void BindParticles(lua::Binder& binder) {
  using engine::ParticleSystemGradientMode;
  using engine::ParticleSystemStopBehavior;
  // The values of MinMaxGradient.mode. The mode is a plain field: assigning it fills in none of
  // the colour or gradient fields, which have to be set as well.
  binder.Enum<ParticleSystemGradientMode>("ParticleSystemGradientMode")
      .Value("Color", ParticleSystemGradientMode::Color)
      .Value("Gradient", ParticleSystemGradientMode::Gradient)
      .Value("TwoColors", ParticleSystemGradientMode::TwoColors)
      .Value("TwoGradients", ParticleSystemGradientMode::TwoGradients)
      .Value("RandomColor", ParticleSystemGradientMode::RandomColor);
  // Stop below falls back to StopEmitting, the second entry, when a script names no behaviour.
  binder.Enum<ParticleSystemStopBehavior>("ParticleSystemStopBehavior")
      .Value("StopEmittingAndClear", ParticleSystemStopBehavior::StopEmittingAndClear)
      .Value("StopEmitting", ParticleSystemStopBehavior::StopEmitting);
  // The values of renderMode on ParticleSystemRenderer, which is bound at the end of this
  // function.
  binder.Enum<engine::ParticleSystemRenderMode>("ParticleSystemRenderMode")
      .Value("Billboard", engine::ParticleSystemRenderMode::Billboard)
      .Value("Stretch", engine::ParticleSystemRenderMode::Stretch)
      .Value("HorizontalBillboard", engine::ParticleSystemRenderMode::HorizontalBillboard)
      .Value("VerticalBillboard", engine::ParticleSystemRenderMode::VerticalBillboard)
      .Value("Mesh", engine::ParticleSystemRenderMode::Mesh)
      .Value("None", engine::ParticleSystemRenderMode::None);

  // The argument types pick the constructor: one or two colours, one or two gradients. The fields
  // are the raw members, so writing colorMin on an existing value does not change its mode; build
  // a new value with the fitting constructor or assign mode too.
  binder.Struct<MinMaxGradient>("MinMaxGradient")
      .Ctor<>()
      .Ctor<Color>()
      .Ctor<Color, Color>()
      .Ctor<Gradient>()
      .Ctor<Gradient, Gradient>()
      .Field("mode", &MinMaxGradient::mode)
      .Field("color", &MinMaxGradient::color)
      .Field("colorMin", &MinMaxGradient::colorMin)
      .Field("colorMax", &MinMaxGradient::colorMax)
      .Field("gradient", &MinMaxGradient::gradient)
      .Field("gradientMin", &MinMaxGradient::gradientMin)
      .Field("gradientMax", &MinMaxGradient::gradientMax)
      .Method("Evaluate", [](const MinMaxGradient& g, float time, std::optional<float> lerp) {
        // gradient:Evaluate(0.5) becomes Evaluate(0.5, 0); the second number matters to a script
        // that wants something other than that fixed 0.
        return g.Evaluate(time, lerp.value_or(0.0f));
      });

  using Main = ParticleSystem::MainModule;
  // Setters reach the system, but startColor is read as a copy. Writing main.startColor.color = c
  // changes only that copy; read the value into a local, change it and assign it back to
  // main.startColor.
  binder.Struct<Main>("MainModule")
      .Property("duration", &Main::GetDuration, &Main::SetDuration)
      .Property("loop", &Main::GetLoop, &Main::SetLoop)
      .Property("startDelay", &Main::GetStartDelay, &Main::SetStartDelay)
      .Property("startLifetime", &Main::GetStartLifetime, &Main::SetStartLifetime)
      .Property("startSpeed", &Main::GetStartSpeed, &Main::SetStartSpeed)
      .Property("startSize", &Main::GetStartSize, &Main::SetStartSize)
      .Property("startColor", [](const Main& m) { return m.GetStartColor(); }, &Main::SetStartColor)
      .Property("simulationSpeed", &Main::GetSimulationSpeed, &Main::SetSimulationSpeed)
      .Property("useUnscaledTime", &Main::GetUseUnscaledTime, &Main::SetUseUnscaledTime)
      .Property("playOnAwake", &Main::GetPlayOnAwake, &Main::SetPlayOnAwake)
      .Property("maxParticles", &Main::GetMaxParticles, &Main::SetMaxParticles);

  using Emission = ParticleSystem::EmissionModule;
  // These two settings are all that scripts can reach of the emission module. As with main,
  // writing emission.enabled changes the system itself.
  binder.Struct<Emission>("EmissionModule")
      .Property("enabled", &Emission::GetEnabled, &Emission::SetEnabled)
      .Property("rateOverTime", &Emission::GetRateOverTime, &Emission::SetRateOverTime);

  using B = std::optional<bool>;
  // loop, startColor, simulationSpeed and useUnscaledTime can be set here as well as through main,
  // but duration is read-only here and is set through main.duration. An omitted withChildren is
  // true in Play, Pause, Stop, Clear and IsAlive alike, so ps:Play() includes the child systems
  // and ps:Play(false) leaves them out. startColor is read as a copy, as in the main module.
  binder.Class<ParticleSystem>("ParticleSystem")
      .Base<engine::Component>()
      .Property("main", &ParticleSystem::GetMain)
      .Property("emission", &ParticleSystem::GetEmission)
      .Property("isPlaying", &ParticleSystem::IsPlaying)
      .Property("isPaused", &ParticleSystem::IsPaused)
      .Property("isStopped", &ParticleSystem::IsStopped)
      .Property("isEmitting", &ParticleSystem::IsEmitting)
      .Property("particleCount", &ParticleSystem::GetParticleCount)
      .Property("time", &ParticleSystem::GetTime, &ParticleSystem::SetTime)
      .Property("duration", &ParticleSystem::GetDuration)
      .Property("loop", &ParticleSystem::GetLoop, &ParticleSystem::SetLoop)
      .Property("startColor", [](const ParticleSystem& p) { return p.GetStartColor(); }, &ParticleSystem::SetStartColor)
      .Property("simulationSpeed", &ParticleSystem::GetSimulationSpeed, &ParticleSystem::SetSimulationSpeed)
      .Property("useUnscaledTime", &ParticleSystem::GetUseUnscaledTime, &ParticleSystem::SetUseUnscaledTime)
      .Method("Play", [](ParticleSystem& p, B withChildren) { p.Play(withChildren.value_or(true)); })
      .Method("Pause", [](ParticleSystem& p, B withChildren) { p.Pause(withChildren.value_or(true)); })
      .Method("Stop", [](ParticleSystem& p, B withChildren, std::optional<ParticleSystemStopBehavior> behavior) {
        // ps:Stop() becomes Stop(true, StopEmitting). The behaviour is the second argument, so a
        // script that wants StopEmittingAndClear has to give withChildren first, as in
        // ps:Stop(true, behavior).
        p.Stop(withChildren.value_or(true), behavior.value_or(ParticleSystemStopBehavior::StopEmitting));
      })
      .Method("Clear", [](ParticleSystem& p, B withChildren) { p.Clear(withChildren.value_or(true)); })
      .Method("IsAlive", [](const ParticleSystem& p, B withChildren) { return p.IsAlive(withChildren.value_or(true)); })
      .Method("Emit", &ParticleSystem::Emit)
      .Method("Simulate", &ParticleSystem::Simulate);

  // The material and sorting side of a renderer is not repeated here: this type adds two
  // properties of its own to what the bindings of its base, Renderer, provide.
  binder.Class<engine::ParticleSystemRenderer>("ParticleSystemRenderer")
      .Base<engine::Renderer>()
      .Property("renderMode", &engine::ParticleSystemRenderer::GetRenderMode, &engine::ParticleSystemRenderer::SetRenderMode)
      .Property("maxParticleSize", &engine::ParticleSystemRenderer::GetMaxParticleSize,
                &engine::ParticleSystemRenderer::SetMaxParticleSize);
}

}  // namespace

// The groups run in the order in which they use each other's types. A new group belongs behind
// those whose types appear in its signatures or as its bases.
void RegisterAnimEngineBindings(lua::Binder& binder) {
  // First, since the clips, the legacy animations and the particles use its types.
  BindCurves(binder);
  // Ahead of the animator, which takes a RuntimeAnimatorController and reports clips, and of
  // LuaIndexable, which takes an AnimatorOverrideController.
  BindClips(binder);
  BindAnimator(binder);
  BindLegacyAnimation(binder);
  // Needs only the gradients and colours, and nothing from the three groups just before it.
  BindParticles(binder);
}

}  // namespace kx
