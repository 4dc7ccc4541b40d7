/*
 * Binds field names to the animation and particle components, so that data can set and read them
 * without knowing the C++ types. Each component gets a builder from ComponentRegistry, and each
 * field gets a pair of functions that translate between a FieldValue and the component. Most
 * fields pass through the component's own getter and setter by way of Property or ObjectProperty,
 * while plain particle settings are bound straight to data members. The asset classes are
 * registered separately, during static initialisation and again on the explicit call.
 */
#include "engine/animation/AnimComponents.h"

#include "engine/animation/Animation.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorOverrideController.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/assets/DataAsset.h"
#include "engine/animation/ParticleSystem.h"
#include "engine/animation/ParticleSystemRenderer.h"
#include "engine/animation/RuntimeAnimatorController.h"

namespace engine {

namespace {

// Three floats are taken as an opaque colour, so {1, 0, 0} becomes {1, 0, 0, 1}. Any other value
// goes to detail::FieldVector, which is asked for four components.
Color ToColor(const FieldValue& v) {
  const auto* f = std::get_if<std::vector<float>>(&v);
  if (f != nullptr && f->size() == 3) return {(*f)[0], (*f)[1], (*f)[2], 1.0f};
  const std::vector<float>& c = detail::FieldVector(v, 4);
  return {c[0], c[1], c[2], c[3]};
}

// A field read and written through a getter and a setter, converted like a member of type V.
template <class V, class T, class Get, class Set>
void Property(ComponentClassBuilder<T>& b, std::string name, Get get, Set set) {
  // The accessors are captured by value because the registered functions are used after this call
  // has returned. V is named by the caller and fixes both the field's kind and the conversion,
  // whatever exact type the getter returns.
  b.Field(std::move(name), FieldConverter<V>::kind,
          [set](T& c, const FieldValue& v) {
            V value{};
            FieldConverter<V>::Set(value, v);
            set(c, value);
          },
          [get](const T& c) { return FieldConverter<V>::Get(static_cast<V>(get(c))); });
}

template <class U, class T, class Get, class Set>
void ObjectProperty(ComponentClassBuilder<T>& b, std::string name, Get get, Set set) {
  // Conversion goes through a Ref<U>, so the setter receives a U pointer, while reading hands the
  // object back as a plain Object pointer.
  b.Field(std::move(name), ComponentFieldKind::ObjectRef,
          [set](T& c, const FieldValue& v) {
            Ref<U> r;
            FieldConverter<Ref<U>>::Set(r, v);
            set(c, r.Get());
          },
          [get](const T& c) { return FieldValue(static_cast<Object*>(get(c))); });
}

// Runs twice in a program that calls RegisterAnimComponents, so RegisterClass has to accept a
// class it already knows. The first run is during static initialisation, whose order between
// source files is not fixed, so it must not rely on globals set up elsewhere.
void RegisterAssetClasses() {
  DataAsset::RegisterClass<AnimationClip>();
  DataAsset::RegisterClass<RuntimeAnimatorController>();
  DataAsset::RegisterClass<AnimatorOverrideController>();
}

// The asset classes are needed by bundle loads that may come before any component is made.
const bool kAssetClassesRegistered = (RegisterAssetClasses(), true);

}  // namespace

// The strings are the names that stored data uses, so changing one cuts off data written with the
// old name.
void RegisterAnimComponents() {
  (void)kAssetClassesRegistered;
  RegisterAssetClasses();
  {
    auto b = ComponentRegistry::Register<Animator>();
    ObjectProperty<RuntimeAnimatorController>(
        b, "runtimeAnimatorController", [](const Animator& a) { return a.GetRuntimeAnimatorController(); },
        [](Animator& a, RuntimeAnimatorController* c) { a.SetRuntimeAnimatorController(c); });
    Property<float>(b, "speed", [](const Animator& a) { return a.GetSpeed(); },
                    [](Animator& a, float v) { a.SetSpeed(v); });
    Property<AnimatorUpdateMode>(b, "updateMode", [](const Animator& a) { return a.GetUpdateMode(); },
                                 [](Animator& a, AnimatorUpdateMode v) { a.SetUpdateMode(v); });
    Property<AnimatorCullingMode>(b, "cullingMode", [](const Animator& a) { return a.GetCullingMode(); },
                                  [](Animator& a, AnimatorCullingMode v) { a.SetCullingMode(v); });
  }
  {
    // Animation::OnEnable reads clip and playAutomatically, so both must be set before the
    // component is enabled. Setting them later stores the value but starts nothing.
    auto b = ComponentRegistry::Register<Animation>();
    ObjectProperty<AnimationClip>(b, "clip", [](const Animation& a) { return a.GetClip(); },
                                  [](Animation& a, AnimationClip* c) { a.SetClip(c); });
    Property<bool>(b, "playAutomatically", [](const Animation& a) { return a.GetPlayAutomatically(); },
                   [](Animation& a, bool v) { a.SetPlayAutomatically(v); });
    // This is the component's fallback, used when both the state and its clip say Default.
    Property<WrapMode>(b, "wrapMode", [](const Animation& a) { return a.GetWrapMode(); },
                       [](Animation& a, WrapMode v) { a.SetWrapMode(v); });
  }
  {
    auto b = ComponentRegistry::Register<ParticleSystem>();
    // Bound to the members themselves, so writing one of these fields does not run a setter. A
    // check added to a setter would not apply to them.
    b.Field("duration", &ParticleSystem::m_duration)
        .Field("loop", &ParticleSystem::m_loop)
        .Field("startDelay", &ParticleSystem::m_startDelay)
        .Field("startLifetime", &ParticleSystem::m_startLifetime)
        .Field("startSpeed", &ParticleSystem::m_startSpeed)
        .Field("startSize", &ParticleSystem::m_startSize)
        .Field("simulationSpeed", &ParticleSystem::m_simulationSpeed)
        .Field("useUnscaledTime", &ParticleSystem::m_useUnscaledTime)
        .Field("playOnAwake", &ParticleSystem::m_playOnAwake)
        .Field("maxParticles", &ParticleSystem::m_maxParticles)
        .Field("emissionEnabled", &ParticleSystem::m_emissionEnabled)
        .Field("rateOverTime", &ParticleSystem::m_rateOverTime);
    // A colour sets the constant start colour; reading gives the constant colour.
    b.Field("startColor", ComponentFieldKind::Color,
            [](ParticleSystem& ps, const FieldValue& v) { ps.SetStartColor(MinMaxGradient(ToColor(v))); },
            [](const ParticleSystem& ps) {
              // The const reference keeps a returned temporary alive until the next line has
              // copied its channels.
              const Color& c = ps.GetStartColor().color;
              return FieldValue(std::vector<float>{c.r, c.g, c.b, c.a});
            });
  }
  {
    auto b = ComponentRegistry::Register<ParticleSystemRenderer>();
    using R = ParticleSystemRenderer;
    Property<int>(b, "sortingOrder", [](const R& r) { return r.GetSortingOrder(); },
                  [](R& r, int v) { r.SetSortingOrder(v); });
    Property<int>(b, "sortingLayerID", [](const R& r) { return r.GetSortingLayerID(); },
                  [](R& r, int v) { r.SetSortingLayerID(v); });
    Property<std::string>(b, "sortingLayerName", [](const R& r) { return r.GetSortingLayerName(); },
                          [](R& r, const std::string& v) { r.SetSortingLayerName(v); });
    // The getter yields a handle, and Get unwraps it to the raw pointer that ObjectProperty casts.
    ObjectProperty<Material>(b, "sharedMaterial", [](const R& r) { return r.GetSharedMaterial().Get(); },
                             [](R& r, Material* m) { r.SetSharedMaterial(m); });
    Property<ParticleSystemRenderMode>(b, "renderMode", [](const R& r) { return r.GetRenderMode(); },
                                       [](R& r, ParticleSystemRenderMode v) { r.SetRenderMode(v); });
    Property<float>(b, "maxParticleSize", [](const R& r) { return r.GetMaxParticleSize(); },
                    [](R& r, float v) { r.SetMaxParticleSize(v); });
  }
}

}  // namespace engine
