#include "native/sound/SoundEngine.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "native/sound/ShortIDGenerator.h"

namespace native::sound {

namespace {

std::string Num(std::uint64_t v) { return std::to_string(v); }
std::string Num(std::int64_t v) { return std::to_string(v); }
std::string Num(float v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
  return buffer;
}
std::string Obj(GameObjectID id) { return id == kInvalidGameObject ? "none" : Num(id); }

bool Finite(const engine::Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool NameOk(std::string_view name) { return !name.empty() && name.size() <= SoundEngine::kMaxNameLength; }

}  // namespace

std::string_view OperationName(Operation op) noexcept {
  switch (op) {
    case Operation::Init: return "Init";
    case Operation::Term: return "Term";
    case Operation::Suspend: return "Suspend";
    case Operation::WakeupFromSuspend: return "WakeupFromSuspend";
    case Operation::RenderAudio: return "RenderAudio";
    case Operation::LoadBank: return "LoadBank";
    case Operation::LoadBankAsync: return "LoadBankAsync";
    case Operation::BankLoadCompletion: return "BankLoadCompletion";
    case Operation::UnloadBank: return "UnloadBank";
    case Operation::PostEvent: return "PostEvent";
    case Operation::StopPlayingID: return "StopPlayingID";
    case Operation::StopAll: return "StopAll";
    case Operation::RegisterGameObj: return "RegisterGameObj";
    case Operation::UnregisterGameObj: return "UnregisterGameObj";
    case Operation::UnregisterAllGameObj: return "UnregisterAllGameObj";
    case Operation::SetPosition: return "SetPosition";
    case Operation::AddDefaultListener: return "AddDefaultListener";
    case Operation::RemoveDefaultListener: return "RemoveDefaultListener";
    case Operation::SetRTPCValue: return "SetRTPCValue";
    case Operation::GetRTPCValue: return "GetRTPCValue";
    case Operation::ResetRTPCValue: return "ResetRTPCValue";
    case Operation::SetSwitch: return "SetSwitch";
    case Operation::GetSwitch: return "GetSwitch";
    case Operation::SetState: return "SetState";
    case Operation::GetState: return "GetState";
  }
  return "Unknown";
}

SoundEngine::SoundEngine() = default;

SoundEngine::~SoundEngine() {
  bool running;
  {
    std::lock_guard lock(mutex_);
    running = initialized_;
    injected_.clear();  // an injected Term must not keep the loader thread alive
  }
  if (running) Term();
}

// --- life cycle ---

Result SoundEngine::Init(const EngineSettings& settings) {
  std::lock_guard lock(mutex_);
  const std::string args = "game=" + settings.gameName;
  Result r = Result::Success;
  if (auto injected = TakeInjected(Operation::Init)) {
    r = *injected;
  } else if (initialized_) {
    r = Result::AlreadyInitialized;
  } else if (settings.memory.maxNumPools == 0 || settings.init.defaultPoolSize == 0 ||
             !(settings.platform.lowerEngineDefaultPoolRatioThreshold > 0.0f &&
               settings.platform.lowerEngineDefaultPoolRatioThreshold <= 1.0f)) {
    r = Result::InvalidParameter;
  } else {
    settings_ = settings;
    initialized_ = true;
    suspended_ = false;
    renderedFrames_ = 0;
    loaderStop_ = false;
    loader_ = std::thread([this] { LoaderMain(); });
  }
  Record(Operation::Init, args, r);
  return r;
}

Result SoundEngine::Term() {
  {
    std::lock_guard lock(mutex_);
    Result r = Result::Success;
    if (auto injected = TakeInjected(Operation::Term)) {
      r = *injected;
    } else if (!initialized_) {
      r = Result::NotInitialized;
    }
    if (r != Result::Success) {
      Record(Operation::Term, "", r);
      return r;
    }
  }
  StopLoader();
  std::deque<Completion> toDeliver;
  {
    std::lock_guard lock(mutex_);
    for (PendingLoad& load : pending_) {
      Record(Operation::BankLoadCompletion, "name=" + load.name, Result::Cancelled);
      completions_.push_back({std::move(load.callback), load.id, Result::Cancelled, load.pool, load.cookie});
    }
    pending_.clear();
    toDeliver.swap(completions_);
    initialized_ = false;
    suspended_ = false;
    banks_.clear();
    objects_.clear();
    listeners_.clear();
    playing_.clear();
    globalRtpcs_.clear();
    states_.clear();
    storedValues_ = 0;
    Record(Operation::Term, "", Result::Success);
  }
  loaderIdle_.notify_all();
  Deliver(toDeliver);
  return Result::Success;
}

bool SoundEngine::IsInitialized() const {
  std::lock_guard lock(mutex_);
  return initialized_;
}

Result SoundEngine::Suspend() {
  std::lock_guard lock(mutex_);
  Result r = Result::Success;
  if (auto injected = TakeInjected(Operation::Suspend)) r = *injected;
  else if (!initialized_) r = Result::NotInitialized;
  else suspended_ = true;
  Record(Operation::Suspend, "", r);
  return r;
}

Result SoundEngine::WakeupFromSuspend() {
  std::lock_guard lock(mutex_);
  Result r = Result::Success;
  if (auto injected = TakeInjected(Operation::WakeupFromSuspend)) r = *injected;
  else if (!initialized_) r = Result::NotInitialized;
  else suspended_ = false;
  Record(Operation::WakeupFromSuspend, "", r);
  return r;
}

bool SoundEngine::IsSuspended() const {
  std::lock_guard lock(mutex_);
  return suspended_;
}

Result SoundEngine::RenderAudio() {
  std::deque<Completion> toDeliver;
  {
    std::lock_guard lock(mutex_);
    Result r = Result::Success;
    if (auto injected = TakeInjected(Operation::RenderAudio)) r = *injected;
    else if (!initialized_) r = Result::NotInitialized;
    Record(Operation::RenderAudio, "", r);
    if (r != Result::Success) return r;
    ++renderedFrames_;
    // Callbacks queued by the callbacks delivered now wait for the next frame.
    toDeliver.swap(completions_);
  }
  Deliver(toDeliver);
  return Result::Success;
}

std::uint64_t SoundEngine::RenderedFrames() const {
  std::lock_guard lock(mutex_);
  return renderedFrames_;
}

const EngineSettings& SoundEngine::Settings() const { return settings_; }

// --- banks ---

Result SoundEngine::LoadBankLocked(const std::string& name, BankID id, MemPoolID pool) {
  if (banks_.count(id) != 0) return Result::BankAlreadyLoaded;
  if (banks_.size() >= kMaxBanks) return Result::InsufficientMemory;
  banks_.emplace(id, LoadedBank{name, pool});
  return Result::Success;
}

Result SoundEngine::LoadBank(std::string_view name, MemPoolID pool, BankID& outID) {
  std::lock_guard lock(mutex_);
  const std::string owned(name.substr(0, kMaxNameLength));
  Result r;
  if (auto injected = TakeInjected(Operation::LoadBank)) r = *injected;
  else if (!initialized_) r = Result::NotInitialized;
  else if (!NameOk(name)) r = Result::InvalidParameter;
  else {
    outID = ShortIDGenerator::Hash32(name);
    r = LoadBankLocked(owned, outID, pool);
  }
  Record(Operation::LoadBank, "name=" + owned + " pool=" + Num(std::int64_t{pool}), r);
  return r;
}

Result SoundEngine::LoadBankAsync(std::string_view name, BankCallback callback, void* cookie,
                                  MemPoolID pool, BankID& outID) {
  Result r = Result::Success;
  {
    std::lock_guard lock(mutex_);
    const std::string owned(name.substr(0, kMaxNameLength));
    if (auto injected = TakeInjected(Operation::LoadBankAsync)) r = *injected;
    else if (!initialized_) r = Result::NotInitialized;
    else if (!NameOk(name)) r = Result::InvalidParameter;
    else if (pending_.size() >= kMaxPendingLoads) r = Result::InsufficientMemory;
    else {
      outID = ShortIDGenerator::Hash32(name);
      pending_.push_back({owned, outID, pool, std::move(callback), cookie});
    }
    Record(Operation::LoadBankAsync, "name=" + owned + " pool=" + Num(std::int64_t{pool}), r);
  }
  if (r == Result::Success) loaderWake_.notify_one();
  return r;
}

void SoundEngine::LoaderMain() {
  std::unique_lock lock(mutex_);
  for (;;) {
    loaderWake_.wait(lock, [this] { return loaderStop_ || !pending_.empty(); });
    if (loaderStop_) return;
    PendingLoad load = std::move(pending_.front());
    pending_.pop_front();
    Result r;
    if (auto injected = TakeInjected(Operation::BankLoadCompletion)) r = *injected;
    else r = LoadBankLocked(load.name, load.id, load.pool);
    Record(Operation::BankLoadCompletion, "name=" + load.name, r);
    completions_.push_back({std::move(load.callback), load.id, r, load.pool, load.cookie});
    if (pending_.empty()) loaderIdle_.notify_all();
  }
}

void SoundEngine::StopLoader() {
  {
    std::lock_guard lock(mutex_);
    loaderStop_ = true;
  }
  loaderWake_.notify_all();
  if (loader_.joinable()) loader_.join();
}

void SoundEngine::WaitForPendingLoads() {
  std::unique_lock lock(mutex_);
  loaderIdle_.wait(lock, [this] { return pending_.empty(); });
}

void SoundEngine::Deliver(std::deque<Completion>& completions) {
  for (Completion& c : completions) {
    if (c.callback) c.callback(c.id, nullptr, c.result, c.pool, c.cookie);
  }
  completions.clear();
}

Result SoundEngine::UnloadBank(BankID bankID) {
  std::lock_guard lock(mutex_);
  Result r = Result::Success;
  if (auto injected = TakeInjected(Operation::UnloadBank)) r = *injected;
  else if (!initialized_) r = Result::NotInitialized;
  else if (banks_.erase(bankID) == 0) r = Result::BankNotLoaded;
  Record(Operation::UnloadBank, "id=" + Num(std::uint64_t{bankID}), r);
  return r;
}

Result SoundEngine::UnloadBank(std::string_view name) {
  return UnloadBank(ShortIDGenerator::Hash32(name));
}

bool SoundEngine::IsBankLoaded(BankID bankID) const {
  std::lock_guard lock(mutex_);
  return banks_.count(bankID) != 0;
}

std::vector<BankID> SoundEngine::LoadedBanks() const {
  std::lock_guard lock(mutex_);
  std::vector<BankID> ids;
  for (const auto& [id, bank] : banks_) ids.push_back(id);
  return ids;
}

// --- events ---

PlayingID SoundEngine::PostEvent(UniqueID eventID, GameObjectID gameObject) {
  std::lock_guard lock(mutex_);
  Result r = Result::Success;
  PlayingID playing = kInvalidPlayingID;
  if (auto injected = TakeInjected(Operation::PostEvent)) r = *injected;
  else if (!initialized_) r = Result::NotInitialized;
  else if (eventID == 0) r = Result::InvalidParameter;
  else if (gameObject != kInvalidGameObject && objects_.count(gameObject) == 0) r = Result::UnknownObject;
  if (r == Result::Success) {
    if (playing_.size() >= kMaxPlayingInstances) playing_.erase(playing_.begin());
    while (nextPlayingID_ == kInvalidPlayingID || playing_.count(nextPlayingID_) != 0) ++nextPlayingID_;
    playing = nextPlayingID_++;
    playing_.emplace(playing, PlayingInstance{eventID, gameObject});
  }
  Record(Operation::PostEvent,
         "event=" + Num(std::uint64_t{eventID}) + " object=" + Obj(gameObject) +
             " playing=" + Num(std::uint64_t{playing}),
         r);
  return playing;
}

PlayingID SoundEngine::PostEvent(std::string_view eventName, GameObjectID gameObject) {
  if (!NameOk(eventName)) {
    std::lock_guard lock(mutex_);
    Record(Operation::PostEvent, "event=" + std::string(eventName.substr(0, kMaxNameLength)),
           Result::InvalidParameter);
    return kInvalidPlayingID;
  }
  return PostEvent(ShortIDGenerator::Hash32(eventName), gameObject);
}

Result SoundEngine::StopPlayingID(PlayingID playingID) {
  std::lock_guard lock(mutex_);
  Result r = Result::Success;
  if (auto injected = TakeInjected(Operation::StopPlayingID)) r = *injected;
  else if (!initialized_) r = Result::NotInitialized;
  else if (playing_.erase(playingID) == 0) r = Result::IdNotFound;
  Record(Operation::StopPlayingID, "playing=" + Num(std::uint64_t{playingID}), r);
  return r;
}

Result SoundEngine::StopAll(GameObjectID gameObject) {
  std::lock_guard lock(mutex_);
  Result r = Result::Success;
  if (auto injected = TakeInjected(Operation::StopAll)) r = *injected;
  else if (!initialized_) r = Result::NotInitialized;
  else {
    for (auto it = playing_.begin(); it != playing_.end();) {
      if (gameObject == kInvalidGameObject || it->second.gameObject == gameObject) it = playing_.erase(it);
      else ++it;
    }
  }
  Record(Operation::StopAll, "object=" + Obj(gameObject), r);
  return r;
}

bool SoundEngine::IsPlaying(PlayingID playingID) const {
  std::lock_guard lock(mutex_);
  return playing_.count(playingID) != 0;
}

std::map<PlayingID, PlayingInstance> SoundEngine::PlayingInstances() const {
  std::lock_guard lock(mutex_);
  return playing_;
}

// --- game objects and listeners ---

Result SoundEngine::RegisterGameObj(GameObjectID gameObject, std::string_view name) {
  std::lock_guard lock(mutex_);
  Result r = Result::Success;
  if (auto injected = TakeInjected(Operation::RegisterGameObj)) r = *injected;
  else if (!initialized_) r = Result::NotInitialized;
  else if (gameObject == kInvalidGameObject || name.size() > kMaxNameLength) r = Result::InvalidParameter;
  else {
    auto it = objects_.find(gameObject);
    if (it == objects_.end()) {
      if (objects_.size() >= kMaxGameObjects) r = Result::InsufficientMemory;
      else objects_.emplace(gameObject, GameObjectState{std::string(name), {}, {}, {}});
    } else if (!name.empty()) {
      it->second.name = std::string(name);
    }
  }
  std::string args = "object=" + Obj(gameObject);
  if (!name.empty()) args += " name=" + std::string(name.substr(0, kMaxNameLength));
  Record(Operation::RegisterGameObj, std::move(args), r);
  return r;
}

void SoundEngine::ForgetObjectLocked(GameObjectID gameObject) {
  auto it = objects_.find(gameObject);
  if (it == objects_.end()) return;
  storedValues_ -= it->second.rtpcs.size() + it->second.switches.size();
  objects_.erase(it);
  listeners_.erase(gameObject);
  for (auto p = playing_.begin(); p != playing_.end();) {
    if (p->second.gameObject == gameObject) p = playing_.erase(p);
    else ++p;
  }
}

Result SoundEngine::UnregisterGameObj(GameObjectID gameObject) {
  std::lock_guard lock(mutex_);
  Result r = Result::Success;
  if (auto injected = TakeInjected(Operation::UnregisterGameObj)) r = *injected;
  else if (!initialized_) r = Result::NotInitialized;
  else if (objects_.count(gameObject) == 0) r = Result::UnknownObject;
  else ForgetObjectLocked(gameObject);
  Record(Operation::UnregisterGameObj, "object=" + Obj(gameObject), r);
  return r;
}

Result SoundEngine::UnregisterAllGameObj() {
  std::lock_guard lock(mutex_);
  Result r = Result::Success;
  if (auto injected = TakeInjected(Operation::UnregisterAllGameObj)) r = *injected;
  else if (!initialized_) r = Result::NotInitialized;
  else {
    while (!objects_.empty()) ForgetObjectLocked(objects_.begin()->first);
  }
  Record(Operation::UnregisterAllGameObj, "", r);
  return r;
}

Result SoundEngine::SetPosition(GameObjectID gameObject, const ObjectTransform& t) {
  std::lock_guard lock(mutex_);
  Result r = Result::Success;
  auto it = objects_.find(gameObject);
  if (auto injected = TakeInjected(Operation::SetPosition)) r = *injected;
  else if (!initialized_) r = Result::NotInitialized;
  else if (it == objects_.end()) r = Result::UnknownObject;
  else if (!Finite(t.position) || !Finite(t.forward) || !Finite(t.up)) r = Result::InvalidParameter;
  else it->second.transform = t;
  Record(Operation::SetPosition,
         "object=" + Obj(gameObject) + " position=" + Num(t.position.x) + "," + Num(t.position.y) + "," +
             Num(t.position.z),
         r);
  return r;
}

Result SoundEngine::AddDefaultListener(GameObjectID listener) {
  std::lock_guard lock(mutex_);
  Result r = Result::Success;
  if (auto injected = TakeInjected(Operation::AddDefaultListener)) r = *injected;
  else if (!initialized_) r = Result::NotInitialized;
  else if (objects_.count(listener) == 0) r = Result::UnknownObject;
  else listeners_.insert(listener);
  Record(Operation::AddDefaultListener, "object=" + Obj(listener), r);
  return r;
}

Result SoundEngine::RemoveDefaultListener(GameObjectID listener) {
  std::lock_guard lock(mutex_);
  Result r = Result::Success;
  if (auto injected = TakeInjected(Operation::RemoveDefaultListener)) r = *injected;
  else if (!initialized_) r = Result::NotInitialized;
  else if (listeners_.erase(listener) == 0) r = Result::IdNotFound;
  Record(Operation::RemoveDefaultListener, "object=" + Obj(listener), r);
  return r;
}

bool SoundEngine::IsRegistered(GameObjectID gameObject) const {
  std::lock_guard lock(mutex_);
  return objects_.count(gameObject) != 0;
}

std::optional<GameObjectState> SoundEngine::GameObject(GameObjectID gameObject) const {
  std::lock_guard lock(mutex_);
  auto it = objects_.find(gameObject);
  if (it == objects_.end()) return std::nullopt;
  return it->second;
}

std::set<GameObjectID> SoundEngine::DefaultListeners() const {
  std::lock_guard lock(mutex_);
  return listeners_;
}

// --- game parameters ---

Result SoundEngine::SetRTPCValue(UniqueID rtpcID, float value, GameObjectID gameObject) {
  std::lock_guard lock(mutex_);
  Result r = Result::Success;
  if (auto injected = TakeInjected(Operation::SetRTPCValue)) r = *injected;
  else if (!initialized_) r = Result::NotInitialized;
  else if (!std::isfinite(value)) r = Result::InvalidParameter;
  else {
    std::map<UniqueID, float>* values = &globalRtpcs_;
    if (gameObject != kInvalidGameObject) {
      auto it = objects_.find(gameObject);
      values = it == objects_.end() ? nullptr : &it->second.rtpcs;
    }
    if (values == nullptr) r = Result::UnknownObject;
    else if (auto v = values->find(rtpcID); v != values->end()) v->second = value;
    else if (!ValueBudgetLeft()) r = Result::InsufficientMemory;
    else {
      values->emplace(rtpcID, value);
      ++storedValues_;
    }
  }
  Record(Operation::SetRTPCValue,
         "rtpc=" + Num(std::uint64_t{rtpcID}) + " value=" + Num(value) + " object=" + Obj(gameObject), r);
  return r;
}

Result SoundEngine::SetRTPCValue(std::string_view rtpcName, float value, GameObjectID gameObject) {
  return SetRTPCValue(ShortIDGenerator::Hash32(rtpcName), value, gameObject);
}

Result SoundEngine::GetRTPCValue(UniqueID rtpcID, GameObjectID gameObject, float& value,
                                 RtpcValueType& type) {
  std::lock_guard lock(mutex_);
  Result r = Result::Success;
  const RtpcValueType asked = type;
  if (auto injected = TakeInjected(Operation::GetRTPCValue)) r = *injected;
  else if (!initialized_) r = Result::NotInitialized;
  else if (asked == RtpcValueType::Default ||
           (asked == RtpcValueType::GameObject && gameObject == kInvalidGameObject))
    r = Result::InvalidParameter;
  else {
    const GameObjectState* object = nullptr;
    if (asked == RtpcValueType::GameObject) {
      auto it = objects_.find(gameObject);
      if (it == objects_.end()) r = Result::UnknownObject;
      else object = &it->second;
    }
    if (r == Result::Success) {
      value = 0.0f;
      type = RtpcValueType::Default;
      if (object != nullptr) {
        if (auto v = object->rtpcs.find(rtpcID); v != object->rtpcs.end()) {
          value = v->second;
          type = RtpcValueType::GameObject;
        }
      }
      if (type == RtpcValueType::Default) {
        if (auto v = globalRtpcs_.find(rtpcID); v != globalRtpcs_.end()) {
          value = v->second;
          type = RtpcValueType::Global;
        }
      }
    }
  }
  Record(Operation::GetRTPCValue,
         "rtpc=" + Num(std::uint64_t{rtpcID}) + " object=" + Obj(gameObject) +
             " type=" + Num(std::int64_t{static_cast<int>(asked)}),
         r);
  return r;
}

Result SoundEngine::ResetRTPCValue(UniqueID rtpcID, GameObjectID gameObject) {
  std::lock_guard lock(mutex_);
  Result r = Result::Success;
  if (auto injected = TakeInjected(Operation::ResetRTPCValue)) r = *injected;
  else if (!initialized_) r = Result::NotInitialized;
  else {
    std::map<UniqueID, float>* values = &globalRtpcs_;
    if (gameObject != kInvalidGameObject) {
      auto it = objects_.find(gameObject);
      values = it == objects_.end() ? nullptr : &it->second.rtpcs;
    }
    if (values == nullptr) r = Result::UnknownObject;
    else storedValues_ -= values->erase(rtpcID);
  }
  Record(Operation::ResetRTPCValue, "rtpc=" + Num(std::uint64_t{rtpcID}) + " object=" + Obj(gameObject), r);
  return r;
}

// --- switches and states ---

Result SoundEngine::SetSwitch(UniqueID group, UniqueID state, GameObjectID gameObject) {
  std::lock_guard lock(mutex_);
  Result r = Result::Success;
  auto it = objects_.find(gameObject);
  if (auto injected = TakeInjected(Operation::SetSwitch)) r = *injected;
  else if (!initialized_) r = Result::NotInitialized;
  else if (it == objects_.end()) r = Result::UnknownObject;
  else if (auto s = it->second.switches.find(group); s != it->second.switches.end()) s->second = state;
  else if (!ValueBudgetLeft()) r = Result::InsufficientMemory;
  else {
    it->second.switches.emplace(group, state);
    ++storedValues_;
  }
  Record(Operation::SetSwitch,
         "group=" + Num(std::uint64_t{group}) + " state=" + Num(std::uint64_t{state}) + " object=" + Obj(gameObject),
         r);
  return r;
}

Result SoundEngine::SetSwitch(std::string_view group, std::string_view state, GameObjectID gameObject) {
  return SetSwitch(ShortIDGenerator::Hash32(group), ShortIDGenerator::Hash32(state), gameObject);
}

Result SoundEngine::GetSwitch(UniqueID group, GameObjectID gameObject, UniqueID& state) {
  std::lock_guard lock(mutex_);
  Result r = Result::Success;
  auto it = objects_.find(gameObject);
  if (auto injected = TakeInjected(Operation::GetSwitch)) r = *injected;
  else if (!initialized_) r = Result::NotInitialized;
  else if (it == objects_.end()) r = Result::UnknownObject;
  else if (auto s = it->second.switches.find(group); s == it->second.switches.end()) r = Result::IdNotFound;
  else state = s->second;
  Record(Operation::GetSwitch, "group=" + Num(std::uint64_t{group}) + " object=" + Obj(gameObject), r);
  return r;
}

Result SoundEngine::SetState(UniqueID group, UniqueID state) {
  std::lock_guard lock(mutex_);
  Result r = Result::Success;
  if (auto injected = TakeInjected(Operation::SetState)) r = *injected;
  else if (!initialized_) r = Result::NotInitialized;
  else if (auto s = states_.find(group); s != states_.end()) s->second = state;
  else if (!ValueBudgetLeft()) r = Result::InsufficientMemory;
  else {
    states_.emplace(group, state);
    ++storedValues_;
  }
  Record(Operation::SetState, "group=" + Num(std::uint64_t{group}) + " state=" + Num(std::uint64_t{state}), r);
  return r;
}

Result SoundEngine::SetState(std::string_view group, std::string_view state) {
  return SetState(ShortIDGenerator::Hash32(group), ShortIDGenerator::Hash32(state));
}

Result SoundEngine::GetState(UniqueID group, UniqueID& state) {
  std::lock_guard lock(mutex_);
  Result r = Result::Success;
  if (auto injected = TakeInjected(Operation::GetState)) r = *injected;
  else if (!initialized_) r = Result::NotInitialized;
  else if (auto s = states_.find(group); s == states_.end()) r = Result::IdNotFound;
  else state = s->second;
  Record(Operation::GetState, "group=" + Num(std::uint64_t{group}), r);
  return r;
}

// --- tests ---

void SoundEngine::Record(Operation op, std::string args, Result result) {
  if (callLog_.size() >= kMaxCallLog) callLog_.pop_front();
  callLog_.push_back({op, std::move(args), result});
}

std::optional<Result> SoundEngine::TakeInjected(Operation op) {
  auto it = injected_.find(op);
  if (it == injected_.end()) return std::nullopt;
  const Result r = it->second.result;
  if (it->second.times > 0 && --it->second.times == 0) injected_.erase(it);
  return r;
}

std::vector<CallRecord> SoundEngine::CallLog() const {
  std::lock_guard lock(mutex_);
  return {callLog_.begin(), callLog_.end()};
}

void SoundEngine::ClearCallLog() {
  std::lock_guard lock(mutex_);
  callLog_.clear();
}

void SoundEngine::InjectResult(Operation op, Result result, int times) {
  std::lock_guard lock(mutex_);
  if (times == 0) injected_.erase(op);
  else injected_[op] = {result, times};
}

void SoundEngine::ClearInjectedResults() {
  std::lock_guard lock(mutex_);
  injected_.clear();
}

}  // namespace native::sound
