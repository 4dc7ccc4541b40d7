#pragma once
// A headless sound engine: it keeps the state a real one would (banks, game objects and their
// positions, listeners, playing events, game parameters, switches, states) and plays no sound;
// there is no bank format or audio device. It is the seam where a real back end would go.
//
// All calls come from the main thread, except the completion of asynchronous bank loads, which
// runs on the engine's own loader thread; their callbacks are queued and delivered in order on the
// thread that calls RenderAudio (or Term). Callbacks run outside the engine's lock and may call the
// engine again.
//
// Every call is recorded in a call log (bounded: the oldest records go first), and a test may
// inject the result code of an operation: the operation then answers that code without touching
// the state. Content and scripts choose names and ids freely, so the totals they can make the
// engine hold are bounded (see the k* limits); a request past a limit answers InsufficientMemory.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/math/Vector3.h"
#include "native/sound/Result.h"
#include "native/sound/Settings.h"

namespace native::sound {

using GameObjectID = std::uint64_t;
using UniqueID = std::uint32_t;  // events, banks, game parameters, switch and state groups, states
using BankID = std::uint32_t;
using PlayingID = std::uint32_t;
using MemPoolID = std::int32_t;

// The object id that names no object; game-parameter calls take it for "global".
inline constexpr GameObjectID kInvalidGameObject = ~GameObjectID{0};
inline constexpr PlayingID kInvalidPlayingID = 0;
inline constexpr MemPoolID kDefaultPool = -1;

// Where a game-parameter value came from (Get's in/out argument).
enum class RtpcValueType : int { Default = 0, Global = 1, GameObject = 2 };

struct ObjectTransform {
  engine::Vector3 position{0.0f, 0.0f, 0.0f};
  engine::Vector3 forward{0.0f, 0.0f, 1.0f};
  engine::Vector3 up{0.0f, 1.0f, 0.0f};
};

enum class Operation : int {
  Init,
  Term,
  Suspend,
  WakeupFromSuspend,
  RenderAudio,
  LoadBank,
  LoadBankAsync,
  BankLoadCompletion,  // the loader thread's answer to an asynchronous load
  UnloadBank,
  PostEvent,
  StopPlayingID,
  StopAll,
  RegisterGameObj,
  UnregisterGameObj,
  UnregisterAllGameObj,
  SetPosition,
  AddDefaultListener,
  RemoveDefaultListener,
  SetRTPCValue,
  GetRTPCValue,
  ResetRTPCValue,
  SetSwitch,
  GetSwitch,
  SetState,
  GetState,
};
std::string_view OperationName(Operation op) noexcept;

struct CallRecord {
  Operation op;
  std::string args;  // "name=Init.bnk pool=-1", in the order of the call's parameters
  Result result;
};

// (bank id, in-memory bank or null for loads by name, result, pool id, cookie)
using BankCallback = std::function<void(BankID, const void*, Result, MemPoolID, void*)>;

struct GameObjectState {
  std::string name;
  ObjectTransform transform;
  std::map<UniqueID, float> rtpcs;
  std::map<UniqueID, UniqueID> switches;  // group -> state
};

struct PlayingInstance {
  UniqueID eventID;
  GameObjectID gameObject;  // kInvalidGameObject for an event posted with no object
};

struct LoadedBank {
  std::string name;
  MemPoolID pool;
};

class SoundEngine {
 public:
  static constexpr std::size_t kMaxNameLength = 1024;
  static constexpr std::size_t kMaxBanks = 1024;
  static constexpr std::size_t kMaxPendingLoads = 1024;
  static constexpr std::size_t kMaxGameObjects = 16384;
  // Events play until stopped (nothing here ends them); past this the oldest instance is stopped.
  static constexpr std::size_t kMaxPlayingInstances = 4096;
  // Game parameters, switches and states held, global and per object together.
  static constexpr std::size_t kMaxStoredValues = 65536;
  static constexpr std::size_t kMaxCallLog = 8192;

  SoundEngine();
  ~SoundEngine();  // terminates a running engine (callbacks still pending are delivered)
  SoundEngine(const SoundEngine&) = delete;
  SoundEngine& operator=(const SoundEngine&) = delete;

  // --- life cycle ---
  // Success; AlreadyInitialized when running (settings unchanged); InvalidParameter when
  // memory.maxNumPools or init.defaultPoolSize is 0 or the pool ratio threshold is outside (0, 1].
  Result Init(const EngineSettings& settings);
  // Stops the loader (loads not yet started complete with Cancelled), delivers every queued bank
  // callback on this thread, then forgets all state. Success; NotInitialized when not running.
  Result Term();
  bool IsInitialized() const;
  // Success; NotInitialized. Suspending twice or waking an awake engine is Success too.
  Result Suspend();
  Result WakeupFromSuspend();
  bool IsSuspended() const;
  // Delivers the queued bank callbacks in the order their loads completed, then counts a frame.
  // Success; NotInitialized (nothing delivered).
  Result RenderAudio();
  std::uint64_t RenderedFrames() const;
  const EngineSettings& Settings() const;  // as given to the last successful Init

  // --- banks (by name; the bank id is ShortIDGenerator::Hash32 of the name) ---
  // Success (outID set); BankAlreadyLoaded (outID set, nothing changes); NotInitialized;
  // InvalidParameter (empty or too long name); InsufficientMemory (kMaxBanks loaded).
  Result LoadBank(std::string_view name, MemPoolID pool, BankID& outID);
  // Queues the load and answers at once: Success (outID set; the callback will come) or
  // NotInitialized, InvalidParameter, InsufficientMemory (kMaxPendingLoads queued), with no
  // callback. The completion answers as LoadBank does, or Cancelled when Term came first.
  Result LoadBankAsync(std::string_view name, BankCallback callback, void* cookie, MemPoolID pool,
                       BankID& outID);
  // Success; NotInitialized; BankNotLoaded.
  Result UnloadBank(BankID bankID);
  Result UnloadBank(std::string_view name);
  bool IsBankLoaded(BankID bankID) const;
  std::vector<BankID> LoadedBanks() const;  // ascending ids
  // Blocks until the loader thread has answered every load queued so far (tests, shutdown).
  void WaitForPendingLoads();

  // --- events ---
  // The new playing id (never 0), or kInvalidPlayingID when not running, when eventID is 0, the
  // object is not registered (kInvalidGameObject posts with no object) or a result is injected;
  // the log shows why.
  PlayingID PostEvent(UniqueID eventID, GameObjectID gameObject);
  PlayingID PostEvent(std::string_view eventName, GameObjectID gameObject);
  // Stops that instance at once. Success; NotInitialized; IdNotFound (not playing).
  Result StopPlayingID(PlayingID playingID);
  // Stops every instance on the object (on every object for kInvalidGameObject). Success;
  // NotInitialized.
  Result StopAll(GameObjectID gameObject = kInvalidGameObject);
  bool IsPlaying(PlayingID playingID) const;
  std::map<PlayingID, PlayingInstance> PlayingInstances() const;

  // --- game objects and listeners ---
  // Registering again keeps the object and replaces a given name. Success; NotInitialized;
  // InvalidParameter (kInvalidGameObject, too long a name); InsufficientMemory.
  Result RegisterGameObj(GameObjectID gameObject, std::string_view name = {});
  // Stops its instances and forgets its values and listener role. Success; NotInitialized;
  // UnknownObject.
  Result UnregisterGameObj(GameObjectID gameObject);
  Result UnregisterAllGameObj();  // Success; NotInitialized
  // Success; NotInitialized; UnknownObject; InvalidParameter (a component not finite).
  Result SetPosition(GameObjectID gameObject, const ObjectTransform& transform);
  // Success; NotInitialized; UnknownObject (not registered).
  Result AddDefaultListener(GameObjectID listener);
  // Success; NotInitialized; IdNotFound (not a default listener).
  Result RemoveDefaultListener(GameObjectID listener);
  bool IsRegistered(GameObjectID gameObject) const;
  std::optional<GameObjectState> GameObject(GameObjectID gameObject) const;
  std::set<GameObjectID> DefaultListeners() const;

  // --- game parameters: kInvalidGameObject means global ---
  // Success; NotInitialized; UnknownObject; InvalidParameter (value not finite); InsufficientMemory.
  Result SetRTPCValue(UniqueID rtpcID, float value, GameObjectID gameObject = kInvalidGameObject);
  Result SetRTPCValue(std::string_view rtpcName, float value,
                      GameObjectID gameObject = kInvalidGameObject);
  // type in: Global or GameObject; out: where the value came from (the object's, else the global
  // one, else Default with 0). Success; NotInitialized; UnknownObject; InvalidParameter (type
  // Default, or GameObject with kInvalidGameObject).
  Result GetRTPCValue(UniqueID rtpcID, GameObjectID gameObject, float& value, RtpcValueType& type);
  // Back to the default. Success (also when nothing was set); NotInitialized; UnknownObject.
  Result ResetRTPCValue(UniqueID rtpcID, GameObjectID gameObject = kInvalidGameObject);

  // --- switches (per object) and states (global) ---
  // Success; NotInitialized; UnknownObject; InsufficientMemory.
  Result SetSwitch(UniqueID group, UniqueID state, GameObjectID gameObject);
  Result SetSwitch(std::string_view group, std::string_view state, GameObjectID gameObject);
  // Success; NotInitialized; UnknownObject; IdNotFound (never set on the object).
  Result GetSwitch(UniqueID group, GameObjectID gameObject, UniqueID& state);
  // Success; NotInitialized; InsufficientMemory.
  Result SetState(UniqueID group, UniqueID state);
  Result SetState(std::string_view group, std::string_view state);
  // Success; NotInitialized; IdNotFound (never set).
  Result GetState(UniqueID group, UniqueID& state);

  // --- tests ---
  std::vector<CallRecord> CallLog() const;
  void ClearCallLog();
  // The next `times` calls of op (every call while times < 0) answer `result` and change nothing.
  void InjectResult(Operation op, Result result, int times = 1);
  void ClearInjectedResults();

 private:
  struct PendingLoad {
    std::string name;
    BankID id;
    MemPoolID pool;
    BankCallback callback;
    void* cookie;
  };
  struct Completion {
    BankCallback callback;
    BankID id;
    Result result;
    MemPoolID pool;
    void* cookie;
  };
  struct Injection {
    Result result;
    int times;
  };

  // All with mutex_ held.
  void Record(Operation op, std::string args, Result result);
  std::optional<Result> TakeInjected(Operation op);
  Result LoadBankLocked(const std::string& name, BankID id, MemPoolID pool);
  void ForgetObjectLocked(GameObjectID gameObject);
  bool ValueBudgetLeft() const { return storedValues_ < kMaxStoredValues; }

  void LoaderMain();
  void StopLoader();
  void Deliver(std::deque<Completion>& completions);

  mutable std::mutex mutex_;
  std::condition_variable loaderWake_;
  std::condition_variable loaderIdle_;
  std::thread loader_;
  bool loaderStop_ = false;
  std::deque<PendingLoad> pending_;
  std::deque<Completion> completions_;

  bool initialized_ = false;
  bool suspended_ = false;
  std::uint64_t renderedFrames_ = 0;
  EngineSettings settings_;
  std::map<BankID, LoadedBank> banks_;
  std::map<GameObjectID, GameObjectState> objects_;
  std::set<GameObjectID> listeners_;
  std::map<PlayingID, PlayingInstance> playing_;
  PlayingID nextPlayingID_ = 1;
  std::map<UniqueID, float> globalRtpcs_;
  std::map<UniqueID, UniqueID> states_;
  std::size_t storedValues_ = 0;

  std::deque<CallRecord> callLog_;
  std::map<Operation, Injection> injected_;
};

}  // namespace native::sound
