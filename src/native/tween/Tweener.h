#pragma once
// Tweener<T>: one value from a start to an end over a duration, read and written through a
// getter/setter pair, so anything can be tweened: float, double, int (rounded), Vector2/3/4,
// Quaternion (shorter arc), Color, or any type with a TweenValue<T> specialisation.
//
// The start value is read when the tween first runs (after its delay), not when it is created.
//
// Example: a colour fade and an anchored-position move of UI objects, built on To:
//
//   auto fade = native::tween::To<engine::Color>(
//       graphic,  // the target: guards against a destroyed graphic and lets DOKill find the tween
//       [graphic] { return graphic->GetColor(); },
//       [graphic](const engine::Color& c) { graphic->SetColor(c); }, engine::Color(1, 1, 1, 0), 0.3f);
//   fade->SetEase(native::tween::Ease::Linear).OnComplete([] { /* ... */ });
//
//   native::tween::To<engine::Vector2>(
//       rect, [rect] { return rect->GetAnchoredPosition(); },
//       [rect](const engine::Vector2& p) { rect->SetAnchoredPosition(p); }, {0, 120}, 0.5f);

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "engine/core/Exceptions.h"
#include "engine/core/Object.h"
#include "native/tween/Tween.h"
#include "native/tween/TweenManager.h"
#include "native/tween/TweenValue.h"

namespace native::tween {

template <class T>
class Tweener : public Tween {
 public:
  using Getter = std::function<T()>;
  using Setter = std::function<void(const T&)>;

  // Use To() (or a shortcut), which hands the tween to the manager; a tween made directly never
  // plays. Throws ArgumentNullException for an empty getter or setter.
  Tweener(Getter getter, Setter setter, const T& end, float duration)
      : Tween(duration), m_getter(std::move(getter)), m_setter(std::move(setter)), m_end(end) {
    if (!m_getter) throw engine::ArgumentNullException("A value tween needs a getter", "getter");
    if (!m_setter) throw engine::ArgumentNullException("A value tween needs a setter", "setter");
  }

  Tween& From(bool relative = false) override { return From(m_end, relative); }
  // Runs from `from` (relative: the current value plus `from`) to the current value; `from` is
  // applied at once.
  Tweener& From(const T& from, bool relative = false) {
    if (StartupDone()) throw engine::InvalidOperationException("From after the tween's start values were read");
    if (!CheckTarget()) return *this;
    const T offset = from;  // may be m_end itself (From() passes it)
    MarkStartupDone();
    m_end = m_getter();
    m_start = relative ? TweenValue<T>::Add(m_end, offset) : offset;
    Apply(m_start);
    return *this;
  }

  // The values the tween runs between (the start is known once it has started, or after From).
  const T& StartValue() const { return m_start; }
  const T& EndValue() const { return m_end; }

 protected:
  void Startup() override {
    m_start = m_getter();
    if (IsRelative()) m_end = TweenValue<T>::Add(m_start, m_end);
  }

  void Render(int loop, double progress, double, bool) override { Apply(ValueAt(EasedProgress(progress), loop)); }

  // The value at an eased progress of a loop; path tweens (shakes, punches) override it.
  virtual T ValueAt(float eased, int loop) const {
    if constexpr (TweenValue<T>::kIncremental) {
      if (GetLoopType() == LoopType::Incremental && loop > 0) {
        return TweenValue<T>::Lerp(TweenValue<T>::Offset(m_start, m_end, loop),
                                   TweenValue<T>::Offset(m_start, m_end, loop + 1), eased);
      }
    }
    return TweenValue<T>::Lerp(m_start, m_end, eased);
  }

  void ReleaseResources() override {
    m_getter = nullptr;
    m_setter = nullptr;
    Tween::ReleaseResources();
  }

 private:
  void Apply(const T& value) {
    if (!m_setter) return;
    m_setter(IsSnapping() ? TweenValue<T>::Snap(value) : value);
  }

  Getter m_getter;
  Setter m_setter;

 protected:
  T m_start{};
  T m_end{};
};

// A value tween from the getter's value (read when the tween starts) to `end`.
template <class T>
std::shared_ptr<Tweener<T>> To(std::type_identity_t<std::function<T()>> getter,
                               std::type_identity_t<std::function<void(const T&)>> setter, const T& end,
                               float duration) {
  auto tween = std::make_shared<Tweener<T>>(std::move(getter), std::move(setter), end, duration);
  TweenManager::Register(tween);
  return tween;
}

// The same with a target set first (see Tween::SetTarget).
template <class T>
std::shared_ptr<Tweener<T>> To(const engine::Object* target, std::type_identity_t<std::function<T()>> getter,
                               std::type_identity_t<std::function<void(const T&)>> setter, const T& end,
                               float duration) {
  auto tween = std::make_shared<Tweener<T>>(std::move(getter), std::move(setter), end, duration);
  tween->SetTarget(target);
  TweenManager::Register(tween);
  return tween;
}

}  // namespace native::tween
