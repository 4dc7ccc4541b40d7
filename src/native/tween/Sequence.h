#pragma once
// A sequence: tweens, intervals and callbacks placed on one timeline, played as one tween (with
// its own delay, loops, ease, callbacks and kill). Nested tweens (sequences too) are owned and
// driven by the sequence: they stop being stepped on their own, their control calls throw, and
// they are killed with it. A nested tween's delay shifts it on the timeline.
//
// Build a sequence before it first runs (in the frame it was created, or while paused before its
// first step): adding afterwards throws InvalidOperationException. A nested tween must be fresh
// (never stepped), active, in no other sequence, and finite (no endless loops).
//
// Playback: nested tweens run in timeline order, so a later tween of the same property reads its
// start value after an earlier one ended. Callbacks of nested tweens and of the sequence fire when
// the timeline passes them, also on the backward half of a yoyo loop (nested tweens then rewind
// without callbacks). Restart loops rewind every nested tween to its start; Incremental loops act as
// Restart. A sequence's own ease maps its timeline and defaults to Linear.

#include <memory>
#include <vector>

#include "native/tween/Tween.h"

namespace native::tween {

class Sequence final : public Tween {
 public:
  // A new empty sequence, handed to the manager.
  static std::shared_ptr<Sequence> Create();

  Sequence();

  // At the end of the timeline.
  Sequence& Append(const TweenPtr& tween);
  // At the same time as the tween added last (0 when none was).
  Sequence& Join(const TweenPtr& tween);
  // At a time of the timeline (seconds); the timeline grows to hold it.
  Sequence& Insert(float atTime, const TweenPtr& tween);
  // Empty time at the end.
  Sequence& AppendInterval(float seconds);
  Sequence& AppendCallback(TweenCallback callback);
  Sequence& InsertCallback(float atTime, TweenCallback callback);

  int ItemCount() const { return static_cast<int>(m_items.size()); }

 protected:
  void Startup() override {}
  void Render(int loop, double progress, double timeInLoop, bool callbacks) override;
  void OnKilled(bool notify) override;
  void ReleaseResources() override;

 private:
  struct Item {
    double start = 0.0;
    TweenPtr tween;                                   // or
    std::shared_ptr<const TweenCallback> callback;
    bool reached = false;                             // the tween has been applied
  };

  void CheckOpen() const;
  void CheckAddable(const TweenPtr& tween) const;
  static double CheckTime(float seconds, const char* name);
  void AddItem(Item item);
  void Forward(double from, double to, bool callbacks);
  void Backward(double from, double to, bool callbacks);
  void Rewind();

  std::vector<Item> m_items;  // by start time; equal starts in the order added
  double m_length = 0.0;      // the timeline, kept in double (the base duration is its float)
  double m_lastTweenStart = 0.0;
  double m_lastTime = -1.0;   // timeline time last applied; -1 before the first
  int m_lastLoop = 0;
};

}  // namespace native::tween
