#pragma once
// The task profiler's collector: creation, step and end records of tracked tasks, handed to the
// subscribers every BroadcastInterval seconds by the broadcasting task and then dropped. Records are
// kept only while that task runs. Main thread only.

#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "core/CoroutineActivity.h"
#include "engine/core/Task.h"

namespace kx {

using CoroutineActivityList = std::vector<std::shared_ptr<CoroutineActivity>>;
using OnCoStatsBroadcast = std::function<void(const CoroutineActivityList&)>;
using OnCoStatsAnalyzer2File = std::function<void(const CoroutineActivityList&)>;

class RuntimeCoroutineStats {
 public:
  using SubscriptionId = int;

  static RuntimeCoroutineStats& Instance();

  // The two events. Subscribers are called in the order they were added.
  SubscriptionId AddOnBroadcast(OnCoStatsBroadcast handler);
  void RemoveOnBroadcast(SubscriptionId id);
  SubscriptionId AddOnAnalyzer2File(OnCoStatsAnalyzer2File handler);
  void RemoveOnAnalyzer2File(SubscriptionId id);

  // The broadcasting task, to be started by a component. It runs forever: each round it hands the
  // records to the subscribers of both events, drops them, and waits BroadcastInterval seconds of game
  // time. The first hand-over happens as soon as it starts.
  engine::Task BroadcastCoroutine();

  void MarkCreation(int seq, std::string mangledName);
  void MarkMoveNext(int seq, float timeConsumed);
  void MarkTermination(int seq);

  const CoroutineActivityList& GetActivities() const { return _activities; }
  const std::set<int>& GetActiveCoroutines() const { return _activeCoroutines; }
  bool IsBroadcastStarted() const { return _broadcastStarted; }

  // Tests: forget the records, the live set, the subscribers and the broadcast flag.
  void ResetForTests();

 private:
  RuntimeCoroutineStats() = default;
  void Store(std::shared_ptr<CoroutineActivity> activity);

  std::vector<std::pair<SubscriptionId, OnCoStatsBroadcast>> _onBroadcast;
  std::vector<std::pair<SubscriptionId, OnCoStatsAnalyzer2File>> _onAnalyzer2File;
  CoroutineActivityList _activities;
  std::set<int> _activeCoroutines;
  bool _broadcastStarted = false;
  SubscriptionId m_nextSubscription = 1;
};

}  // namespace kx
