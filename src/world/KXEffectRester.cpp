/*
 * Gathers the effect parts below its object once, in Start, and carries out pause, resume and
 * restart by walking those lists. The refs are tested at each use, so a part destroyed since is
 * skipped. Before Start the enable step does nothing; later enables restore the effects, clear the
 * trails and lift a pause.
 */
#include "world/KXEffectRester.h"

#include <limits>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

namespace kx::Kestrix {

namespace {

template <class T>
std::vector<engine::Ref<T>> Collect(const engine::GameObject* go) {
  std::vector<engine::Ref<T>> out;
  for (T* c : go->GetComponentsInChildren<T>(true)) out.emplace_back(c);
  return out;
}

}  // namespace

void KXEffectRester::Start() {
  _isStarted = true;
  engine::GameObject* go = GetGameObject();
  _effects = Collect<KXEffectBase>(go);
  _particleSystems = Collect<engine::ParticleSystem>(go);
  _trailRenderers = Collect<engine::TrailRenderer>(go);
  _animators = Collect<engine::Animator>(go);
  _trailRenderersTime.clear();
}

void KXEffectRester::OnEnable() {
  if (!_isStarted) return;
  for (const auto& ref : _effects) {
    KXEffectBase* effect = ref.Get();
    if (effect == nullptr) continue;
    effect->Restore();
    // A timed effect that ran out has deactivated its own object, so a restart has to activate it
    // again.
    if (!effect->GetGameObject()->IsActiveSelf()) effect->GetGameObject()->SetActive(true);
  }
  for (const auto& trail : _trailRenderers) {
    // Drops the points of the last use, so the trail does not stretch from the old place to the
    // new one.
    if (engine::TrailRenderer* t = trail.Get()) t->Clear();
  }
  if (_isPause) Resume();
}

void KXEffectRester::Update() {
  if (_isPause) return;
  _timer += engine::Time::DeltaTime();
  // A negative duration never ends.
  if (duration >= 0.0f && _timer >= duration) {
    if (endAction == ENDACTION::HIDE) {
      GetGameObject()->SetActive(false);
    } else {
      engine::Object::Destroy(GetGameObject());
    }
    // An object hidden here counts its full duration again when it is next shown.
    _timer = 0.0f;
  }
}

void KXEffectRester::Pause() {
  // A second pass while paused would save the frozen trail time as the one to return to, and the
  // real one would be lost.
  if (_isPause || !IsEnabled()) return;
  _isPause = true;
  for (const auto& effect : _effects) {
    if (KXEffectBase* e = effect.Get()) e->Pause();
  }
  for (const auto& trail : _trailRenderers) {
    engine::TrailRenderer* t = trail.Get();
    if (t == nullptr) continue;
    _trailRenderersTime[t] = t->GetTime();
    // The largest float: nothing of the trail ages out while paused.
    t->SetTime(std::numeric_limits<float>::max());
  }
  for (const auto& ps : _particleSystems) {
    if (engine::ParticleSystem* p = ps.Get()) p->Pause(false);
  }
  for (const auto& animator : _animators) {
    if (engine::Animator* a = animator.Get()) a->SetSpeed(0.0f);
  }
}

void KXEffectRester::Resume() {
  if (!_isPause || !IsEnabled()) return;
  _isPause = false;
  for (const auto& effect : _effects) {
    if (KXEffectBase* e = effect.Get()) e->Resume();
  }
  for (const auto& ps : _particleSystems) {
    if (engine::ParticleSystem* p = ps.Get()) p->Play(false);
  }
  for (const auto& trail : _trailRenderers) {
    engine::TrailRenderer* t = trail.Get();
    if (t == nullptr) continue;
    // Only a trail whose time was saved by Pause gets one back.
    auto it = _trailRenderersTime.find(t);
    if (it != _trailRenderersTime.end()) t->SetTime(it->second);
  }
  for (const auto& animator : _animators) {
    if (engine::Animator* a = animator.Get()) a->SetSpeed(1.0f);
  }
}

void KXEffectRester::Register() {
  engine::ComponentRegistry::Register<KXEffectRester>()
      .Field("endAction", &KXEffectRester::endAction)
      .Field("duration", &KXEffectRester::duration);
}

}  // namespace kx::Kestrix
