/*
 * Collects records of coroutine creations, steps and ends, and hands them in batches to two lists
 * of subscribers. The Mark methods refuse to record until BroadcastCoroutine has begun, because
 * nothing would empty the list before that. A sequence number enters the live set at creation and
 * leaves it at termination, and steps and ends are accepted only in between.
 */
#include "core/RuntimeCoroutineStats.h"

#include <algorithm>

#include "core/CoroutineRuntimeTrackingConfig.h"
#include "core/StringFormat.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace kx {

namespace {

// Erases the entry with this id; an unknown or already removed id changes nothing.
template <class List>
void Remove(List& list, int id) {
  auto it = std::find_if(list.begin(), list.end(), [id](const auto& entry) { return entry.first == id; });
  if (it != list.end()) list.erase(it);
}

// Because the loop runs over the snapshot, a handler removed during the round is still called in
// it, and one added during the round waits for the next.
template <class List>
void Raise(const List& list, const CoroutineActivityList& activities) {
  const List snapshot = list;  // a subscriber may subscribe or unsubscribe while it runs
  for (const auto& entry : snapshot) entry.second(activities);
}

}  // namespace

RuntimeCoroutineStats& RuntimeCoroutineStats::Instance() {
  static RuntimeCoroutineStats instance;
  return instance;
}

// Both events draw ids from the same counter, so an id is never shared between the two lists.
RuntimeCoroutineStats::SubscriptionId RuntimeCoroutineStats::AddOnBroadcast(OnCoStatsBroadcast handler) {
  _onBroadcast.emplace_back(m_nextSubscription, std::move(handler));
  return m_nextSubscription++;
}

void RuntimeCoroutineStats::RemoveOnBroadcast(SubscriptionId id) { Remove(_onBroadcast, id); }

RuntimeCoroutineStats::SubscriptionId RuntimeCoroutineStats::AddOnAnalyzer2File(OnCoStatsAnalyzer2File handler) {
  _onAnalyzer2File.emplace_back(m_nextSubscription, std::move(handler));
  return m_nextSubscription++;
}

void RuntimeCoroutineStats::RemoveOnAnalyzer2File(SubscriptionId id) { Remove(_onAnalyzer2File, id); }

engine::Task RuntimeCoroutineStats::BroadcastCoroutine() {
  _broadcastStarted = true;
  for (;;) {
    if (!_onBroadcast.empty()) Raise(_onBroadcast, _activities);
    if (!_onAnalyzer2File.empty()) Raise(_onAnalyzer2File, _activities);
    // Runs even when nobody is subscribed, so records cannot pile up. Handlers receive a reference
    // to this list and must copy the pointers they want to keep.
    _activities.clear();
    co_await engine::WaitForSeconds(CoroutineRuntimeTrackingConfig::BroadcastInterval);
  }
}

void RuntimeCoroutineStats::Store(std::shared_ptr<CoroutineActivity> activity) {
  // Stamped here so that records of every kind carry the frame in which they were stored.
  activity->curFrame = engine::Time::FrameCount();
  _activities.push_back(std::move(activity));
}

void RuntimeCoroutineStats::MarkCreation(int seq, std::string mangledName) {
  if (!_broadcastStarted) {
    engine::Log::Error(
        StringFormat("[CoStats] error: invalid broadcast while coroutine '{0}' is being created, ignored.", seq));
    return;
  }
  // The engine keeps no call-stack text, so the creation's stack is empty.
  Store(std::make_shared<CoroutineCreation>(seq, std::move(mangledName), std::string()));
  // From here on MarkMoveNext and MarkTermination accept this number.
  _activeCoroutines.insert(seq);
}

void RuntimeCoroutineStats::MarkMoveNext(int seq, float timeConsumed) {
  if (!_broadcastStarted) {
    engine::Log::Error(StringFormat(
        "[CoStats] error: invalid broadcast while coroutine '{0}' is performing MoveNext(), ignored.", seq));
    return;
  }
  if (_activeCoroutines.count(seq) == 0) {
    engine::Log::Error(StringFormat(
        "[CoStats] error: coroutine '{0}' is performing MoveNext() but could not be found in '_activeCoroutines', "
        "ignored.",
        seq));
    return;
  }
  Store(std::make_shared<CoroutineExecution>(seq, timeConsumed));
}

void RuntimeCoroutineStats::MarkTermination(int seq) {
  if (!_broadcastStarted) {
    engine::Log::Error(
        StringFormat("[CoStats] error: invalid broadcast while coroutine '{0}' is being terminated, ignored.", seq));
    return;
  }
  if (_activeCoroutines.count(seq) == 0) {
    engine::Log::Error(StringFormat(
        "[CoStats] error: coroutine '{0}' is terminating but could not be found in '_activeCoroutines', ignored.",
        seq));
    return;
  }
  Store(std::make_shared<CoroutineTermination>(seq));
  // Any later step or end with this number is reported as an error, unless it is created again.
  _activeCoroutines.erase(seq);
}

// The id counter is left running, so an id from before the reset cannot remove a subscriber added
// after it.
void RuntimeCoroutineStats::ResetForTests() {
  _onBroadcast.clear();
  _onAnalyzer2File.clear();
  _activities.clear();
  _activeCoroutines.clear();
  _broadcastStarted = false;
}

}  // namespace kx
