#pragma once
// A headless sound engine: it keeps the state a real one would (banks, game objects and their
// positions, listeners, playing events, game parameters, switches, states) and plays no sound;
// there is no bank format or audio device. It is the seam where a real back end would go.
//
// All calls come from the main thread, except the completion of asynchronous bank loads, which
// runs on the engine's own loader thread. Every callback (bank completions and event callbacks
// alike) is queued and delivered in the order it was queued on the thread that calls RenderAudio
// (or Term). Callbacks run outside the engine's lock and may call the engine again.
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

// How several positions of one object are heard: as one source among them, as several sources,
// or as one source heard from several directions.
enum class MultiPositionType : int { SingleSource = 0, MultiSources = 1, MultiDirections = 2 };

enum class PreparationType : int { Load = 0, Unload = 1 };

enum class ActionOnEventType : int { Stop = 0, Pause = 1, Resume = 2 };

// Fade curves of actions on events; 9 (Constant) is the last.
inline constexpr int kMaxCurveInterpolation = 9;

// Event callback kinds; PostEvent's flags are the bits (1 << kind) of the kinds asked for. Events
// here never end by themselves, so EndOfEvent comes when an instance is stopped (by a stop, an
// action, its object's unregistration, the instance bound or Term).
enum class CallbackType : int { EndOfEvent = 0 };
inline constexpr std::uint32_t kEndOfEventFlag = 1u << static_cast<int>(CallbackType::EndOfEvent);

struct EventCallbackInfo {
  GameObjectID gameObject;
  PlayingID playingID;
  UniqueID eventID;
};
using EventCallback = std::function<void(CallbackType, const EventCallbackInfo&, void* cookie)>;

// A sound given at post time in place of one the bank leaves open.
struct ExternalSource {
  UniqueID cookie = 0;
  std::string fileName;
  std::uint32_t codecID = 0;
};

// A place where banks and file packages are found: the location (a folder or a package file) and
// the folder of the banks inside it.
struct BasePathEntry {
  std::string path;
  std::string findPath;
  std::uint32_t flag;  // 1: a base location of the installation, 0: a downloaded one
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
  SetMultiplePositions,
  SetObjectObstructionAndOcclusion,
  SetRTPCValue,
  GetRTPCValue,
  ResetRTPCValue,
  SetSwitch,
  GetSwitch,
  SetState,
  GetState,
  SetCurrentLanguage,
  SetBasePath,
  AddBasePath,
  LoadFilePackage,
  UnloadFilePackage,
  UnloadAllFilePackages,
  LoadAndDecodeBank,
  PrepareBank,
  PrepareEvent,
  ClearPreparedEvents,
  ExecuteActionOnEvent,
  SetVolumeThreshold,
  ClearBanks,
};
std::string_view OperationName(Operation op) noexcept;

struct CallRecord {
  Operation op;
  std::string args;  // "name=Init.bnk pool=-1", in the order of the call's parameters
  Result result;
};

// (bank id, in-memory bank or null for loads by name, result, pool id, cookie)
using BankCallback = std::function<void(BankID, const void*, Result, MemPoolID, void*)>;

struct ObstructionOcclusion {
  float obstruction;
  float occlusion;
};

struct GameObjectState {
  std::string name;
  ObjectTransform transform;
  // Set by SetMultiplePositions, cleared by SetPosition (then transform is the one position).
  std::vector<ObjectTransform> positions;
  MultiPositionType multiPositionType = MultiPositionType::SingleSource;
  std::map<GameObjectID, ObstructionOcclusion> obstruction;  // listener -> levels in [0, 1]
  std::map<UniqueID, float> rtpcs;
  std::map<UniqueID, UniqueID> switches;  // group -> state
};

struct PlayingInstance {
  UniqueID eventID;
  GameObjectID gameObject;  // kInvalidGameObject for an event posted with no object
  std::uint32_t flags = 0;
  std::vector<ExternalSource> externalSources;
  bool paused = false;
  // The last action on the instance (stop, pause or resume) with its fade, for tests and a view.
  std::optional<ActionOnEventType> lastAction;
  std::int32_t lastTransitionMs = 0;
  int lastCurve = 0;
};

struct LoadedBank {
  std::string name;
  MemPoolID pool;
  bool prepared = false;      // by PrepareBank
  bool decoded = false;       // by LoadAndDecodeBank
  bool saveDecoded = false;
};

class SoundEngine {
 public:
  static constexpr float kDefaultVolumeThreshold = -96.3f;
  static constexpr std::size_t kMaxNameLength = 1024;
  static constexpr std::size_t kMaxBanks = 1024;
  static constexpr std::size_t kMaxPendingLoads = 1024;
  static constexpr std::size_t kMaxGameObjects = 16384;
  // Events play until stopped (nothing here ends them); past this the oldest instance is stopped.
  static constexpr std::size_t kMaxPlayingInstances = 4096;
  // Game parameters, switches and states held, global and per object together.
  static constexpr std::size_t kMaxStoredValues = 65536;
  static constexpr std::size_t kMaxCallLog = 8192;
  static constexpr std::size_t kMaxBasePaths = 256;
  static constexpr std::size_t kMaxFilePackages = 256;
  static constexpr std::size_t kMaxPreparedEvents = 16384;
  static constexpr std::size_t kMaxExternalSources = 16;  // per post
  // Positions held by multi-position objects, all objects together.
  static constexpr std::size_t kMaxStoredPositions = 65536;
  // Event callbacks owed at once: instances posted with a callback plus callbacks queued.
  static constexpr std::size_t kMaxOwedEventCallbacks = 8192;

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

  // --- language, base paths, file packages ---
  // Success; NotInitialized; InvalidParameter (empty or too long).
  Result SetCurrentLanguage(std::string_view language);
  std::string CurrentLanguage() const;
  // The folder banks are read from now (empty: the registered places). Success; NotInitialized;
  // InvalidParameter (too long).
  Result SetBasePath(std::string_view path);
  std::string BasePath() const;
  // Registers a place where banks and packages are found; registering a path again moves it to
  // its new place. Success; NotInitialized; InvalidParameter (empty or too long path or find path,
  // flag other than 0 or 1); InsufficientMemory (kMaxBasePaths).
  Result AddBasePath(std::string_view path, std::string_view findPath, std::uint32_t flag);
  // In search order: downloaded places (flag 0) before the installation's (flag 1), each kind
  // latest first, so a later package wins over an earlier one and over the installation.
  std::vector<BasePathEntry> BasePaths() const;
  // A file package by path: an absolute path as it is, a relative one in each registered folder's
  // find path, in search order. Success (outID set, never 0); NotInitialized; InvalidParameter;
  // FileNotFound; InsufficientMemory (kMaxFilePackages).
  Result LoadFilePackage(std::string_view path, MemPoolID pool, std::uint32_t& outPackageID);
  // Success; NotInitialized; IdNotFound.
  Result UnloadFilePackage(std::uint32_t packageID);
  Result UnloadAllFilePackages();  // Success; NotInitialized
  std::map<std::uint32_t, std::string> FilePackages() const;  // id -> the file that was found

  // --- volume threshold (decibels; voices below it are not processed) ---
  // Success; NotInitialized; InvalidParameter (not finite).
  Result SetVolumeThreshold(float decibels);
  float VolumeThreshold() const;  // -96.3 until set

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
  Result ClearBanks();  // every bank goes. Success; NotInitialized
  // As LoadBank, decoding the bank's media in memory (and keeping a decoded copy when asked).
  Result LoadAndDecodeBank(std::string_view name, bool saveDecodedBank, MemPoolID pool, BankID& outID);
  // Load: the bank is held (loaded or not before; Success either way). Unload: the bank goes.
  // Success; NotInitialized; InvalidParameter; BankNotLoaded (unload of a bank not held);
  // InsufficientMemory.
  Result PrepareBank(PreparationType type, std::string_view name);
  Result PrepareBank(PreparationType type, BankID bankID);
  bool IsBankLoaded(BankID bankID) const;
  std::optional<LoadedBank> Bank(BankID bankID) const;
  std::vector<BankID> LoadedBanks() const;  // ascending ids

  // --- prepared events (counted: each load wants one unload) ---
  // Success (unloading an event not prepared changes nothing); NotInitialized; InvalidParameter
  // (no ids, an id 0); InsufficientMemory (kMaxPreparedEvents distinct events).
  Result PrepareEvent(PreparationType type, const std::vector<UniqueID>& eventIDs);
  Result ClearPreparedEvents();  // Success; NotInitialized
  std::map<UniqueID, int> PreparedEvents() const;  // id -> count
  // Blocks until the loader thread has answered every load queued so far (tests, shutdown).
  void WaitForPendingLoads();

  // --- events ---
  // The new playing id (never 0), or kInvalidPlayingID when not running, when eventID is 0, the
  // object is not registered (kInvalidGameObject posts with no object) or a result is injected;
  // the log shows why.
  PlayingID PostEvent(UniqueID eventID, GameObjectID gameObject);
  PlayingID PostEvent(std::string_view eventName, GameObjectID gameObject);
  // With callback flags (kEndOfEventFlag), a callback and its cookie, and external sources.
  // Also refused: more than kMaxExternalSources or one with an empty or too long file name, and a
  // callback past kMaxOwedEventCallbacks. Without a callback the flags are kept and do nothing.
  PlayingID PostEvent(UniqueID eventID, GameObjectID gameObject, std::uint32_t flags,
                      EventCallback callback, void* cookie,
                      std::vector<ExternalSource> externalSources = {});
  // Stop, pause or resume the instances of the event on the object (on every object for
  // kInvalidGameObject); a stop ends them at once, whatever the fade. Success (also when none
  // plays); NotInitialized; UnknownObject; InvalidParameter (action or curve out of range,
  // negative transition).
  Result ExecuteActionOnEvent(UniqueID eventID, ActionOnEventType action, GameObjectID gameObject,
                              std::int32_t transitionMs, int curve);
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
  // Success; NotInitialized; UnknownObject; InvalidParameter (no positions, more than 65535, a
  // component not finite, a type out of range); InsufficientMemory (kMaxStoredPositions).
  Result SetMultiplePositions(GameObjectID gameObject, const std::vector<ObjectTransform>& positions,
                              MultiPositionType type);
  // Levels are clamped to [0, 1]. Success; NotInitialized; UnknownObject (object or listener not
  // registered); InvalidParameter (a level not finite); InsufficientMemory.
  Result SetObjectObstructionAndOcclusion(GameObjectID gameObject, GameObjectID listener,
                                          float obstruction, float occlusion);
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
  // The engine's own notices (an instance stopped at the bound, a failed completion), for the
  // binding's logger. It runs under the engine's lock: it must not call the engine.
  void SetMessageHandler(std::function<void(std::string_view)> handler);

 private:
  struct PendingLoad {
    std::string name;
    BankID id;
    MemPoolID pool;
    BankCallback callback;
    void* cookie;
  };
  struct Injection {
    Result result;
    int times;
  };
  struct Callbacks {
    EventCallback callback;
    void* cookie;
  };
  using Notice = std::function<void()>;

  // The steps every operation shares: take the lock, answer an injected result, refuse when not
  // running (unless the operation runs then), run body, record the call. args runs last, so it
  // may show what body produced.
  enum class Needs { Running, Anything };
  template <class Body, class Args>
  Result Call(Operation op, Args&& args, Body&& body, Needs needs = Needs::Running);

  // All with mutex_ held.
  void Record(Operation op, std::string args, Result result);
  std::optional<Result> TakeInjected(Operation op);
  Result LoadBankLocked(const std::string& name, BankID id, MemPoolID pool);
  void ForgetObjectLocked(GameObjectID gameObject, bool othersStay);
  void StopInstanceLocked(std::map<PlayingID, PlayingInstance>::iterator it);
  bool ValueBudgetLeft() const { return storedValues_ < kMaxStoredValues; }
  std::optional<std::string> FindFileLocked(const std::string& path) const;
  void NoticeLocked(std::string message);

  void LoaderMain();
  void StopLoader();
  static void Deliver(std::deque<Notice>& notices);

  mutable std::mutex mutex_;
  std::condition_variable loaderWake_;
  std::condition_variable loaderIdle_;
  std::thread loader_;
  bool loaderStop_ = false;
  std::deque<PendingLoad> pending_;
  std::deque<Notice> notices_;  // callbacks waiting for the render step, in the order queued
  std::size_t queuedEventCallbacks_ = 0;

  bool initialized_ = false;
  bool suspended_ = false;
  std::uint64_t renderedFrames_ = 0;
  EngineSettings settings_;
  std::map<BankID, LoadedBank> banks_;
  std::map<GameObjectID, GameObjectState> objects_;
  std::set<GameObjectID> listeners_;
  std::map<PlayingID, PlayingInstance> playing_;
  std::map<PlayingID, Callbacks> eventCallbacks_;
  PlayingID nextPlayingID_ = 1;
  std::string language_;
  std::string basePath_;
  std::vector<BasePathEntry> basePaths_;  // in registration order
  std::map<std::uint32_t, std::string> filePackages_;
  std::uint32_t nextFilePackageID_ = 1;
  std::map<UniqueID, int> preparedEvents_;
  std::size_t storedPositions_ = 0;
  float volumeThreshold_ = kDefaultVolumeThreshold;
  std::map<UniqueID, float> globalRtpcs_;
  std::map<UniqueID, UniqueID> states_;
  std::size_t storedValues_ = 0;

  std::deque<CallRecord> callLog_;
  std::map<Operation, Injection> injected_;
  std::function<void(std::string_view)> messageHandler_;
};

}  // namespace native::sound
