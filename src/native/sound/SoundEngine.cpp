/*
 * Keeps a sound engine's state in memory: banks, playing instances, game objects, parameters,
 * switches, states and a log of calls; no audio is produced here. Most operations go through Call,
 * which holds mutex_ while it checks, runs the operation's body and records the result.
 * LoadBankAsync queues work for a loader thread that Init starts and Term joins. Bank and
 * end-of-event callbacks do not run where they arise: they wait in notices_ until RenderAudio or
 * Term takes them out and runs them with the lock released. Helpers ending in Locked expect the
 * caller to hold mutex_.
 */
#include "native/sound/SoundEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "native/sound/ShortIDGenerator.h"

namespace native::sound {

namespace {

// Text forms for the call log. The integer overloads take 64-bit values, so callers widen first; a
// plain 32-bit argument would be ambiguous between the three overloads.
std::string Num(std::uint64_t v) { return std::to_string(v); }
std::string Num(std::int64_t v) { return std::to_string(v); }
std::string Num(float v) {
  char buffer[32];
  // %g keeps six significant digits and drops trailing zeros: 0.5 gives "0.5" and 1000000 gives
  // "1e+06", so the text always fits the buffer.
  std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
  return buffer;
}
std::string Id(std::uint32_t v) { return Num(std::uint64_t{v}); }
std::string Obj(GameObjectID id) { return id == kInvalidGameObject ? "none" : Num(id); }
// Cuts over-long text, so that a name refused for its length still leaves a bounded entry in the
// call log.
std::string Text(std::string_view s) { return std::string(s.substr(0, SoundEngine::kMaxNameLength)); }

bool Finite(const engine::Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool Finite(const ObjectTransform& t) { return Finite(t.position) && Finite(t.forward) && Finite(t.up); }

bool NameOk(std::string_view name) { return !name.empty() && name.size() <= SoundEngine::kMaxNameLength; }

std::string NoArgs() { return {}; }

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
    case Operation::SetMultiplePositions: return "SetMultiplePositions";
    case Operation::SetObjectObstructionAndOcclusion: return "SetObjectObstructionAndOcclusion";
    case Operation::SetRTPCValue: return "SetRTPCValue";
    case Operation::GetRTPCValue: return "GetRTPCValue";
    case Operation::ResetRTPCValue: return "ResetRTPCValue";
    case Operation::SetSwitch: return "SetSwitch";
    case Operation::GetSwitch: return "GetSwitch";
    case Operation::SetState: return "SetState";
    case Operation::GetState: return "GetState";
    case Operation::SetCurrentLanguage: return "SetCurrentLanguage";
    case Operation::SetBasePath: return "SetBasePath";
    case Operation::AddBasePath: return "AddBasePath";
    case Operation::LoadFilePackage: return "LoadFilePackage";
    case Operation::UnloadFilePackage: return "UnloadFilePackage";
    case Operation::UnloadAllFilePackages: return "UnloadAllFilePackages";
    case Operation::LoadAndDecodeBank: return "LoadAndDecodeBank";
    case Operation::PrepareBank: return "PrepareBank";
    case Operation::PrepareEvent: return "PrepareEvent";
    case Operation::ClearPreparedEvents: return "ClearPreparedEvents";
    case Operation::ExecuteActionOnEvent: return "ExecuteActionOnEvent";
    case Operation::SetVolumeThreshold: return "SetVolumeThreshold";
    case Operation::ClearBanks: return "ClearBanks";
  }
  return "Unknown";
}

SoundEngine::SoundEngine() = default;

SoundEngine::~SoundEngine() {
  // The flag is copied out under the lock and Term is called after the lock is released, because
  // Term locks mutex_ itself. An engine that is not running has no loader thread to join.
  bool running;
  {
    std::lock_guard lock(mutex_);
    running = initialized_;
    injected_.clear();  // an injected Term must not keep the loader thread alive
  }
  if (running) Term();
}

// Runs one operation under mutex_ and logs it. An injected result comes first and replaces the
// body entirely, even when the engine is not running; next comes the running check, and only then
// the body. args is called after the body, so the log text can include what the body produced,
// such as PostEvent's playing id. Since the lock is held throughout, args and body must use the
// Locked helpers and not the public methods.
template <class Body, class Args>
Result SoundEngine::Call(Operation op, Args&& args, Body&& body, Needs needs) {
  std::lock_guard lock(mutex_);
  Result r;
  if (auto injected = TakeInjected(op)) r = *injected;
  else if (needs == Needs::Running && !initialized_) r = Result::NotInitialized;
  else r = body();
  Record(op, args(), r);
  return r;
}

// --- life cycle ---

Result SoundEngine::Init(const EngineSettings& settings) {
  return Call(
      Operation::Init, [&] { return "game=" + settings.gameName; },
      [&] {
        if (initialized_) return Result::AlreadyInitialized;
        // The ratio test negates an in-range check so that NaN, for which both comparisons are
        // false, is refused along with values such as 0 and 1.5.
        if (settings.memory.maxNumPools == 0 || settings.init.defaultPoolSize == 0 ||
            !(settings.platform.lowerEngineDefaultPoolRatioThreshold > 0.0f &&
              settings.platform.lowerEngineDefaultPoolRatioThreshold <= 1.0f))
          return Result::InvalidParameter;
        settings_ = settings;
        initialized_ = true;
        suspended_ = false;
        renderedFrames_ = 0;
        // An earlier Term left the stop flag set; without this reset the new loader would leave at
        // its first wait.
        loaderStop_ = false;
        // The loader first locks mutex_, which Call still holds, so it starts from the finished
        // Init state. The assignment relies on StopLoader having joined any earlier thread:
        // assigning to a std::thread that is still joinable ends the process.
        loader_ = std::thread([this] { LoaderMain(); });
        return Result::Success;
      },
      Needs::Anything);
}

// Works in three stages instead of through Call: check under the lock, join the loader with the
// lock released, then tear down under the lock. The loader needs mutex_ to see the stop flag, so
// joining it while holding the lock would deadlock. An injected failure leaves the engine running;
// an injected Success does not skip the teardown.
Result SoundEngine::Term() {
  {
    std::lock_guard lock(mutex_);
    Result r = Result::Success;
    if (auto injected = TakeInjected(Operation::Term)) r = *injected;
    else if (!initialized_) r = Result::NotInitialized;
    if (r != Result::Success) {
      Record(Operation::Term, "", r);
      return r;
    }
  }
  StopLoader();
  std::deque<Notice> toDeliver;
  {
    std::lock_guard lock(mutex_);
    // Loads the loader did not reach are still owed an answer, so each gets a Cancelled notice,
    // queued behind the notices already waiting.
    for (PendingLoad& load : pending_) {
      Record(Operation::BankLoadCompletion, "name=" + load.name, Result::Cancelled);
      notices_.push_back([cb = std::move(load.callback), id = load.id, pool = load.pool, cookie = load.cookie] {
        if (cb) cb(id, nullptr, Result::Cancelled, pool, cookie);
      });
    }
    pending_.clear();
    // Instances still playing end with the engine: their owners hear it.
    while (!playing_.empty()) StopInstanceLocked(playing_.begin());
    // The swap has to follow the cancelled loads and stopped instances, which add notices of their
    // own; done earlier, it would leave those undelivered.
    toDeliver.swap(notices_);
    queuedEventCallbacks_ = 0;
    initialized_ = false;
    suspended_ = false;
    banks_.clear();
    objects_.clear();
    listeners_.clear();
    eventCallbacks_.clear();
    globalRtpcs_.clear();
    states_.clear();
    // storedValues_ counts the global parameters, the states and the per-object tables cleared
    // above, so it returns to 0 together with them; storedPositions_ below follows objects_ in the
    // same way.
    storedValues_ = 0;
    language_.clear();
    basePath_.clear();
    basePaths_.clear();
    filePackages_.clear();
    preparedEvents_.clear();
    storedPositions_ = 0;
    volumeThreshold_ = kDefaultVolumeThreshold;
    Record(Operation::Term, "", Result::Success);
  }
  // pending_ was emptied here and not by the loader, so threads blocked in WaitForPendingLoads
  // have to be woken from here.
  loaderIdle_.notify_all();
  Deliver(toDeliver);
  return Result::Success;
}

bool SoundEngine::IsInitialized() const {
  std::lock_guard lock(mutex_);
  return initialized_;
}

Result SoundEngine::Suspend() {
  // Suspending sets the flag that IsSuspended returns. RenderAudio and the loader do not test it,
  // so loads go on and callbacks are still delivered.
  return Call(Operation::Suspend, NoArgs, [&] {
    suspended_ = true;
    return Result::Success;
  });
}

Result SoundEngine::WakeupFromSuspend() {
  return Call(Operation::WakeupFromSuspend, NoArgs, [&] {
    suspended_ = false;
    return Result::Success;
  });
}

bool SoundEngine::IsSuspended() const {
  std::lock_guard lock(mutex_);
  return suspended_;
}

Result SoundEngine::RenderAudio() {
  // When the call is refused the body does not run, so toDeliver stays empty and the waiting
  // notices stay queued for a later frame.
  std::deque<Notice> toDeliver;
  const Result r = Call(Operation::RenderAudio, NoArgs, [&] {
    ++renderedFrames_;
    // Callbacks queued by the callbacks delivered now wait for the next frame.
    toDeliver.swap(notices_);
    // The event callbacks just taken out no longer wait in the queue, so PostEvent's limit on owed
    // callbacks gets that room back.
    queuedEventCallbacks_ = 0;
    return Result::Success;
  });
  Deliver(toDeliver);
  return r;
}

std::uint64_t SoundEngine::RenderedFrames() const {
  std::lock_guard lock(mutex_);
  return renderedFrames_;
}

const EngineSettings& SoundEngine::Settings() const { return settings_; }

// --- language, base paths, file packages ---

Result SoundEngine::SetCurrentLanguage(std::string_view language) {
  return Call(Operation::SetCurrentLanguage, [&] { return "language=" + Text(language); }, [&] {
    if (!NameOk(language)) return Result::InvalidParameter;
    language_ = std::string(language);
    return Result::Success;
  });
}

std::string SoundEngine::CurrentLanguage() const {
  std::lock_guard lock(mutex_);
  return language_;
}

Result SoundEngine::SetBasePath(std::string_view path) {
  return Call(Operation::SetBasePath, [&] { return "path=" + Text(path); }, [&] {
    // Unlike a language, an empty path is accepted: it takes the single base path out of
    // FindFileLocked's search.
    if (path.size() > kMaxNameLength) return Result::InvalidParameter;
    basePath_ = std::string(path);
    return Result::Success;
  });
}

std::string SoundEngine::BasePath() const {
  std::lock_guard lock(mutex_);
  return basePath_;
}

Result SoundEngine::AddBasePath(std::string_view path, std::string_view findPath, std::uint32_t flag) {
  return Call(
      Operation::AddBasePath,
      [&] { return "path=" + Text(path) + " find=" + Text(findPath) + " flag=" + Id(flag); },
      [&] {
        if (!NameOk(path) || findPath.size() > kMaxNameLength || flag > 1) return Result::InvalidParameter;
        auto same = std::find_if(basePaths_.begin(), basePaths_.end(),
                                 [&](const BasePathEntry& e) { return e.path == path; });
        // Adding a path again removes its old entry and appends the new one, so it becomes the
        // first one searched within its flag. Because of the removal this also works when the list
        // is full.
        if (same != basePaths_.end()) basePaths_.erase(same);
        else if (basePaths_.size() >= kMaxBasePaths) return Result::InsufficientMemory;
        basePaths_.push_back({std::string(path), std::string(findPath), flag});
        return Result::Success;
      });
}

std::vector<BasePathEntry> SoundEngine::BasePaths() const {
  std::lock_guard lock(mutex_);
  // Lists the added paths in the order FindFileLocked searches them: flag 0 before flag 1, and the
  // latest addition first within a flag. Adding sfx with flag 0, voice with 1 and patch with 0
  // gives patch, sfx, voice.
  std::vector<BasePathEntry> order;
  for (std::uint32_t flag : {0u, 1u}) {
    for (auto it = basePaths_.rbegin(); it != basePaths_.rend(); ++it) {
      if (it->flag == flag) order.push_back(*it);
    }
  }
  return order;
}

std::optional<std::string> SoundEngine::FindFileLocked(const std::string& path) const {
  namespace fs = std::filesystem;
  // With an error_code a failed file query reads as "not a regular file", so a place that cannot
  // be queried is passed over instead of throwing.
  std::error_code ec;
  const fs::path given(path);
  if (given.is_absolute()) {
    if (fs::is_regular_file(given, ec)) return path;
    return std::nullopt;
  }
  // The single base path is tried first, then the added ones. With none set the list is empty and
  // a relative path is not found; the working directory is not tried by itself.
  std::vector<fs::path> places;
  if (!basePath_.empty()) places.emplace_back(basePath_);
  for (std::uint32_t flag : {0u, 1u}) {
    for (auto it = basePaths_.rbegin(); it != basePaths_.rend(); ++it) {
      if (it->flag == flag) places.push_back(fs::path(it->path) / it->findPath);
    }
  }
  for (const fs::path& place : places) {
    const fs::path candidate = place / given;
    if (fs::is_regular_file(candidate, ec)) return candidate.string();
  }
  return std::nullopt;
}

Result SoundEngine::LoadFilePackage(std::string_view path, MemPoolID pool, std::uint32_t& outPackageID) {
  return Call(
      Operation::LoadFilePackage, [&] { return "path=" + Text(path) + " pool=" + Num(std::int64_t{pool}); },
      [&] {
        if (!NameOk(path)) return Result::InvalidParameter;
        if (filePackages_.size() >= kMaxFilePackages) return Result::InsufficientMemory;
        auto found = FindFileLocked(std::string(path));
        if (!found) return Result::FileNotFound;
        while (nextFilePackageID_ == 0 || filePackages_.count(nextFilePackageID_) != 0) ++nextFilePackageID_;
        // The loop above passes over 0 and ids still in use, which matters once the counter has
        // wrapped. outPackageID is written only on this path. Loading the same file twice yields
        // two ids, each to be unloaded separately.
        outPackageID = nextFilePackageID_++;
        filePackages_.emplace(outPackageID, std::move(*found));
        return Result::Success;
      });
}

Result SoundEngine::UnloadFilePackage(std::uint32_t packageID) {
  return Call(Operation::UnloadFilePackage, [&] { return "id=" + Id(packageID); }, [&] {
    return filePackages_.erase(packageID) == 0 ? Result::IdNotFound : Result::Success;
  });
}

Result SoundEngine::UnloadAllFilePackages() {
  return Call(Operation::UnloadAllFilePackages, NoArgs, [&] {
    filePackages_.clear();
    return Result::Success;
  });
}

std::map<std::uint32_t, std::string> SoundEngine::FilePackages() const {
  std::lock_guard lock(mutex_);
  return filePackages_;
}

// --- volume threshold ---

Result SoundEngine::SetVolumeThreshold(float decibels) {
  return Call(Operation::SetVolumeThreshold, [&] { return "volume=" + Num(decibels); }, [&] {
    // Any finite value is accepted, without a range check; NaN and the infinities leave the old
    // threshold in place.
    if (!std::isfinite(decibels)) return Result::InvalidParameter;
    volumeThreshold_ = decibels;
    return Result::Success;
  });
}

float SoundEngine::VolumeThreshold() const {
  std::lock_guard lock(mutex_);
  return volumeThreshold_;
}

// --- banks ---

Result SoundEngine::LoadBankLocked(const std::string& name, BankID id, MemPoolID pool) {
  // The duplicate test comes before the size limit, so a bank already held reports
  // BankAlreadyLoaded even when the table is full. Banks are keyed by hash: "Main" and "main"
  // share one id, and the second load leaves the first entry unchanged.
  if (banks_.count(id) != 0) return Result::BankAlreadyLoaded;
  if (banks_.size() >= kMaxBanks) return Result::InsufficientMemory;
  banks_.emplace(id, LoadedBank{name, pool});
  return Result::Success;
}

Result SoundEngine::LoadBank(std::string_view name, MemPoolID pool, BankID& outID) {
  return Call(
      Operation::LoadBank, [&] { return "name=" + Text(name) + " pool=" + Num(std::int64_t{pool}); },
      [&] {
        if (!NameOk(name)) return Result::InvalidParameter;
        // Written before the load is tried, so the caller gets the id with BankAlreadyLoaded too;
        // SoundBankTable depends on that to unload the bank later.
        outID = ShortIDGenerator::Hash32(name);
        return LoadBankLocked(std::string(name), outID, pool);
      });
}

Result SoundEngine::LoadAndDecodeBank(std::string_view name, bool saveDecodedBank, MemPoolID pool,
                                      BankID& outID) {
  return Call(
      Operation::LoadAndDecodeBank,
      [&] {
        return "name=" + Text(name) + " save=" + (saveDecodedBank ? "1" : "0") +
               " pool=" + Num(std::int64_t{pool});
      },
      [&] {
        if (!NameOk(name)) return Result::InvalidParameter;
        outID = ShortIDGenerator::Hash32(name);
        const Result r = LoadBankLocked(std::string(name), outID, pool);
        // The decode flags are set only on a bank that this call loaded; one that was already held
        // keeps its own.
        if (r == Result::Success) {
          LoadedBank& bank = banks_.at(outID);
          bank.decoded = true;
          bank.saveDecoded = saveDecodedBank;
        }
        return r;
      });
}

Result SoundEngine::PrepareBank(PreparationType type, std::string_view name) {
  // A bad name is logged here and does not reach Call, so it answers InvalidParameter even on a
  // stopped engine and uses up no injected result.
  if (!NameOk(name)) {
    std::lock_guard lock(mutex_);
    Record(Operation::PrepareBank, "name=" + Text(name), Result::InvalidParameter);
    return Result::InvalidParameter;
  }
  const BankID id = ShortIDGenerator::Hash32(name);
  return Call(
      Operation::PrepareBank,
      [&] { return "type=" + Num(std::int64_t{static_cast<int>(type)}) + " name=" + Text(name); },
      [&] {
        // Unload removes the bank itself and not just its prepared mark, whichever call loaded it.
        if (type == PreparationType::Unload) return banks_.erase(id) == 0 ? Result::BankNotLoaded : Result::Success;
        if (type != PreparationType::Load) return Result::InvalidParameter;
        Result r = LoadBankLocked(std::string(name), id, kDefaultPool);
        if (r == Result::BankAlreadyLoaded) r = Result::Success;
        if (r == Result::Success) banks_.at(id).prepared = true;
        return r;
      });
}

Result SoundEngine::PrepareBank(PreparationType type, BankID bankID) {
  return Call(
      Operation::PrepareBank,
      [&] { return "type=" + Num(std::int64_t{static_cast<int>(type)}) + " id=" + Id(bankID); },
      [&] {
        // A bank is named by its id only once it is held: a load by id has no name to keep.
        if (type == PreparationType::Unload) return banks_.erase(bankID) == 0 ? Result::BankNotLoaded : Result::Success;
        if (type != PreparationType::Load) return Result::InvalidParameter;
        auto it = banks_.find(bankID);
        if (it == banks_.end()) return Result::BankNotLoaded;
        it->second.prepared = true;
        return Result::Success;
      });
}

Result SoundEngine::LoadBankAsync(std::string_view name, BankCallback callback, void* cookie,
                                  MemPoolID pool, BankID& outID) {
  const Result r = Call(
      Operation::LoadBankAsync, [&] { return "name=" + Text(name) + " pool=" + Num(std::int64_t{pool}); },
      [&] {
        if (!NameOk(name)) return Result::InvalidParameter;
        if (pending_.size() >= kMaxPendingLoads) return Result::InsufficientMemory;
        // The id is a hash of the name, so the caller has it at once; whether the load itself
        // worked is told only later, through the callback.
        outID = ShortIDGenerator::Hash32(name);
        pending_.push_back({std::string(name), outID, pool, std::move(callback), cookie});
        return Result::Success;
      });
  if (r == Result::Success) loaderWake_.notify_one();
  return r;
}

// Loads the queued banks one at a time, in the order requested. mutex_ is released only inside the
// wait, so taking a load off pending_, storing the bank and queuing its notice look like one step
// to other threads.
void SoundEngine::LoaderMain() {
  std::unique_lock lock(mutex_);
  for (;;) {
    loaderWake_.wait(lock, [this] { return loaderStop_ || !pending_.empty(); });
    // Stop is tested before pending work, so whatever is left in pending_ stays there for Term to
    // cancel.
    if (loaderStop_) return;
    PendingLoad load = std::move(pending_.front());
    pending_.pop_front();
    Result r;
    if (auto injected = TakeInjected(Operation::BankLoadCompletion)) r = *injected;
    else r = LoadBankLocked(load.name, load.id, load.pool);
    Record(Operation::BankLoadCompletion, "name=" + load.name, r);
    if (r != Result::Success && r != Result::BankAlreadyLoaded) {
      NoticeLocked("bank " + load.name + " failed to load: " + std::string(ResultName(r)));
    }
    notices_.push_back([cb = std::move(load.callback), id = load.id, r, pool = load.pool, cookie = load.cookie] {
      if (cb) cb(id, nullptr, r, pool, cookie);
    });
    if (pending_.empty()) loaderIdle_.notify_all();
  }
}

// Setting the flag under mutex_ keeps the loader from missing the wake-up between testing its
// condition and going to sleep. The lock is dropped before the join, since the loader must take it
// to leave its wait. joinable covers an engine that has no loader thread.
void SoundEngine::StopLoader() {
  {
    std::lock_guard lock(mutex_);
    loaderStop_ = true;
  }
  loaderWake_.notify_all();
  if (loader_.joinable()) loader_.join();
}

void SoundEngine::WaitForPendingLoads() {
  // Returns at once when nothing is pending. The loads are over on return, but their callbacks may
  // still be waiting for RenderAudio.
  std::unique_lock lock(mutex_);
  loaderIdle_.wait(lock, [this] { return pending_.empty(); });
}

// Called with mutex_ released and on a queue local to the caller, so a callback can call the
// engine and cause new notices without touching the list being walked.
void SoundEngine::Deliver(std::deque<Notice>& notices) {
  for (Notice& notice : notices) notice();
  notices.clear();
}

Result SoundEngine::UnloadBank(BankID bankID) {
  return Call(Operation::UnloadBank, [&] { return "id=" + Id(bankID); }, [&] {
    return banks_.erase(bankID) == 0 ? Result::BankNotLoaded : Result::Success;
  });
}

Result SoundEngine::UnloadBank(std::string_view name) {
  return UnloadBank(ShortIDGenerator::Hash32(name));
}

Result SoundEngine::ClearBanks() {
  return Call(Operation::ClearBanks, NoArgs, [&] {
    // Loads still in pending_ are untouched, so a bank requested earlier with LoadBankAsync can
    // appear after this call.
    banks_.clear();
    return Result::Success;
  });
}

bool SoundEngine::IsBankLoaded(BankID bankID) const {
  std::lock_guard lock(mutex_);
  return banks_.count(bankID) != 0;
}

std::optional<LoadedBank> SoundEngine::Bank(BankID bankID) const {
  std::lock_guard lock(mutex_);
  auto it = banks_.find(bankID);
  if (it == banks_.end()) return std::nullopt;
  return it->second;
}

std::vector<BankID> SoundEngine::LoadedBanks() const {
  std::lock_guard lock(mutex_);
  std::vector<BankID> ids;
  for (const auto& [id, bank] : banks_) ids.push_back(id);
  return ids;
}

// --- prepared events ---

Result SoundEngine::PrepareEvent(PreparationType type, const std::vector<UniqueID>& eventIDs) {
  return Call(
      Operation::PrepareEvent,
      [&] {
        std::string args = "type=" + Num(std::int64_t{static_cast<int>(type)}) + " events=";
        // Only the first 16 ids are written out, to bound the log text; a list of 20 shows 16 ids
        // followed by ",...".
        for (std::size_t i = 0; i < eventIDs.size() && i < 16; ++i) args += (i ? "," : "") + Id(eventIDs[i]);
        if (eventIDs.size() > 16) args += ",...";
        return args;
      },
      [&] {
        if (eventIDs.empty() || std::count(eventIDs.begin(), eventIDs.end(), 0u) != 0) return Result::InvalidParameter;
        if (type == PreparationType::Unload) {
          for (UniqueID id : eventIDs) {
            auto it = preparedEvents_.find(id);
            // Ids that are not prepared are ignored. An id prepared twice drops from 2 to 1 on the
            // first unload and is removed on the second.
            if (it != preparedEvents_.end() && --it->second == 0) preparedEvents_.erase(it);
          }
          return Result::Success;
        }
        if (type != PreparationType::Load) return Result::InvalidParameter;
        std::size_t fresh = 0;
        for (UniqueID id : eventIDs) fresh += preparedEvents_.count(id) == 0 ? 1 : 0;
        // All or nothing, so a refused list leaves no half-prepared events behind.
        if (preparedEvents_.size() + fresh > kMaxPreparedEvents) return Result::InsufficientMemory;
        // operator[] starts a new id at 0, so its first prepare makes one reference. An id listed
        // twice in one call gets two, and needs two unloads.
        for (UniqueID id : eventIDs) ++preparedEvents_[id];
        return Result::Success;
      });
}

Result SoundEngine::ClearPreparedEvents() {
  return Call(Operation::ClearPreparedEvents, NoArgs, [&] {
    preparedEvents_.clear();
    return Result::Success;
  });
}

std::map<UniqueID, int> SoundEngine::PreparedEvents() const {
  std::lock_guard lock(mutex_);
  return preparedEvents_;
}

// --- events ---

void SoundEngine::StopInstanceLocked(std::map<PlayingID, PlayingInstance>::iterator it) {
  // The id and the instance are copied before the erase, which invalidates the iterator and its
  // references. Other iterators into the map stay valid, so loops over playing_ fetch the next one
  // before they call this.
  const PlayingID playing = it->first;
  const PlayingInstance instance = it->second;
  playing_.erase(it);
  auto cb = eventCallbacks_.find(playing);
  if (cb == eventCallbacks_.end()) return;
  Callbacks callbacks = std::move(cb->second);
  eventCallbacks_.erase(cb);
  // Without the end-of-event flag the callback is discarded here without being called.
  if ((instance.flags & kEndOfEventFlag) == 0) return;
  // The callback moves from eventCallbacks_ to notices_: this counter rises by one as that map
  // shrinks by one, so PostEvent's total of owed callbacks stays the same until delivery.
  ++queuedEventCallbacks_;
  notices_.push_back([callbacks = std::move(callbacks), info = EventCallbackInfo{instance.gameObject, playing,
                                                                                  instance.eventID}] {
    callbacks.callback(CallbackType::EndOfEvent, info, callbacks.cookie);
  });
}

PlayingID SoundEngine::PostEvent(UniqueID eventID, GameObjectID gameObject) {
  return PostEvent(eventID, gameObject, 0, nullptr, nullptr);
}

PlayingID SoundEngine::PostEvent(std::string_view eventName, GameObjectID gameObject) {
  if (!NameOk(eventName)) {
    std::lock_guard lock(mutex_);
    Record(Operation::PostEvent, "event=" + Text(eventName), Result::InvalidParameter);
    return kInvalidPlayingID;
  }
  return PostEvent(ShortIDGenerator::Hash32(eventName), gameObject);
}

PlayingID SoundEngine::PostEvent(UniqueID eventID, GameObjectID gameObject, std::uint32_t flags,
                                 EventCallback callback, void* cookie,
                                 std::vector<ExternalSource> externalSources) {
  // Stays invalid unless the body creates an instance. The caller learns of a failure only through
  // this value; the reason for it is in the call log.
  PlayingID playing = kInvalidPlayingID;
  // The count is taken now because the body moves externalSources away before the log text is
  // built.
  const std::size_t externals = externalSources.size();
  Call(
      Operation::PostEvent,
      [&] {
        std::string args = "event=" + Id(eventID) + " object=" + Obj(gameObject);
        if (flags != 0) args += " flags=" + Id(flags);
        if (externals != 0) args += " externals=" + Num(std::uint64_t{externals});
        return args + " playing=" + Id(playing);
      },
      [&] {
        // All refusals come before the first change, so a refused post neither stops another
        // instance nor creates one.
        if (eventID == 0 || externalSources.size() > kMaxExternalSources) return Result::InvalidParameter;
        for (const ExternalSource& source : externalSources) {
          if (!NameOk(source.fileName)) return Result::InvalidParameter;
        }
        if (gameObject != kInvalidGameObject && objects_.count(gameObject) == 0) return Result::UnknownObject;
        // Callbacks attached to playing instances and end-of-event callbacks waiting in notices_
        // share one limit, which bounds the queue even when many events are posted and stopped
        // between two frames.
        if (callback && eventCallbacks_.size() + queuedEventCallbacks_ >= kMaxOwedEventCallbacks)
          return Result::InsufficientMemory;
        // A full table makes room by stopping the entry with the lowest id, which is the oldest
        // one as long as the id counter has not wrapped.
        if (playing_.size() >= kMaxPlayingInstances) {
          NoticeLocked("too many playing instances: playing id " + Id(playing_.begin()->first) + " stopped");
          StopInstanceLocked(playing_.begin());
        }
        while (nextPlayingID_ == kInvalidPlayingID || playing_.count(nextPlayingID_) != 0) ++nextPlayingID_;
        playing = nextPlayingID_++;
        PlayingInstance instance;
        instance.eventID = eventID;
        instance.gameObject = gameObject;
        instance.flags = flags;
        instance.externalSources = std::move(externalSources);
        playing_.emplace(playing, std::move(instance));
        if (callback) eventCallbacks_.emplace(playing, Callbacks{std::move(callback), cookie});
        return Result::Success;
      });
  return playing;
}

Result SoundEngine::ExecuteActionOnEvent(UniqueID eventID, ActionOnEventType action, GameObjectID gameObject,
                                         std::int32_t transitionMs, int curve) {
  return Call(
      Operation::ExecuteActionOnEvent,
      [&] {
        return "event=" + Id(eventID) + " action=" + Num(std::int64_t{static_cast<int>(action)}) +
               " object=" + Obj(gameObject) + " transition=" + Num(std::int64_t{transitionMs}) +
               " curve=" + Num(std::int64_t{curve});
      },
      [&] {
        const int a = static_cast<int>(action);
        if (a < 0 || a > 2 || curve < 0 || curve > kMaxCurveInterpolation || transitionMs < 0)
          return Result::InvalidParameter;
        if (gameObject != kInvalidGameObject && objects_.count(gameObject) == 0) return Result::UnknownObject;
        for (auto it = playing_.begin(); it != playing_.end();) {
          auto next = std::next(it);
          PlayingInstance& p = it->second;
          if (p.eventID == eventID && (gameObject == kInvalidGameObject || p.gameObject == gameObject)) {
            // These are written before StopInstanceLocked because the reference dangles once the
            // instance is erased. The transition and curve are only stored: a stop or pause takes
            // effect at once.
            p.lastAction = action;
            p.lastTransitionMs = transitionMs;
            p.lastCurve = curve;
            if (action == ActionOnEventType::Stop) StopInstanceLocked(it);
            else p.paused = action == ActionOnEventType::Pause;
          }
          it = next;
        }
        return Result::Success;
      });
}

Result SoundEngine::StopPlayingID(PlayingID playingID) {
  return Call(Operation::StopPlayingID, [&] { return "playing=" + Id(playingID); }, [&] {
    auto it = playing_.find(playingID);
    if (it == playing_.end()) return Result::IdNotFound;
    StopInstanceLocked(it);
    return Result::Success;
  });
}

Result SoundEngine::StopAll(GameObjectID gameObject) {
  return Call(Operation::StopAll, [&] { return "object=" + Obj(gameObject); }, [&] {
    for (auto it = playing_.begin(); it != playing_.end();) {
      auto next = std::next(it);
      // kInvalidGameObject selects every instance, with or without an object. An id that is not
      // registered matches nothing and still gives Success.
      if (gameObject == kInvalidGameObject || it->second.gameObject == gameObject) StopInstanceLocked(it);
      it = next;
    }
    return Result::Success;
  });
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
  return Call(
      Operation::RegisterGameObj,
      [&] {
        std::string args = "object=" + Obj(gameObject);
        if (!name.empty()) args += " name=" + Text(name);
        return args;
      },
      [&] {
        // kInvalidGameObject is kept out of objects_ because other calls use it for "no object" or
        // "all objects"; a plain lookup with it therefore gives UnknownObject.
        if (gameObject == kInvalidGameObject || name.size() > kMaxNameLength) return Result::InvalidParameter;
        auto it = objects_.find(gameObject);
        // Registering a known object again keeps its position, parameters and switches and changes
        // at most its name; an empty name leaves the old one.
        if (it == objects_.end()) {
          if (objects_.size() >= kMaxGameObjects) return Result::InsufficientMemory;
          GameObjectState state;
          state.name = std::string(name);
          objects_.emplace(gameObject, std::move(state));
        } else if (!name.empty()) {
          it->second.name = std::string(name);
        }
        return Result::Success;
      });
}

// Removes an object with its listener entry and its playing instances. gameObject must stay a
// by-value parameter: UnregisterAllGameObj passes the key of the very entry that is erased here.
void SoundEngine::ForgetObjectLocked(GameObjectID gameObject, bool othersStay) {
  auto it = objects_.find(gameObject);
  if (it == objects_.end()) return;
  // The shared budgets get back what the object held before its tables vanish: 2 parameters, 1
  // switch and 3 obstruction levels return 6 values.
  storedValues_ -= it->second.rtpcs.size() + it->second.switches.size() + it->second.obstruction.size();
  storedPositions_ -= it->second.positions.size();
  objects_.erase(it);
  listeners_.erase(gameObject);
  for (auto p = playing_.begin(); p != playing_.end();) {
    auto next = std::next(p);
    if (p->second.gameObject == gameObject) StopInstanceLocked(p);
    p = next;
  }
  // Others' levels toward a listener that is gone mean nothing any more.
  if (othersStay) {
    // erase returns 0 or 1, so the count drops only for objects that had levels for this listener.
    // The removed object has already left objects_, so its own table is not subtracted twice.
    for (auto& [id, object] : objects_) storedValues_ -= object.obstruction.erase(gameObject);
  }
}

Result SoundEngine::UnregisterGameObj(GameObjectID gameObject) {
  return Call(Operation::UnregisterGameObj, [&] { return "object=" + Obj(gameObject); }, [&] {
    if (objects_.count(gameObject) == 0) return Result::UnknownObject;
    ForgetObjectLocked(gameObject, true);
    return Result::Success;
  });
}

Result SoundEngine::UnregisterAllGameObj() {
  // othersStay is false because each remaining object gives back its whole table when its own turn
  // comes, which saves a sweep over the others for every object removed. Instances posted without
  // an object keep playing.
  return Call(Operation::UnregisterAllGameObj, NoArgs, [&] {
    while (!objects_.empty()) ForgetObjectLocked(objects_.begin()->first, false);
    return Result::Success;
  });
}

Result SoundEngine::SetPosition(GameObjectID gameObject, const ObjectTransform& t) {
  return Call(
      Operation::SetPosition,
      [&] {
        return "object=" + Obj(gameObject) + " position=" + Num(t.position.x) + "," + Num(t.position.y) + "," +
               Num(t.position.z);
      },
      [&] {
        auto it = objects_.find(gameObject);
        if (it == objects_.end()) return Result::UnknownObject;
        if (!Finite(t)) return Result::InvalidParameter;
        it->second.transform = t;
        // One position replaces any list from SetMultiplePositions, so that list's share of the
        // total is given back before it is cleared.
        storedPositions_ -= it->second.positions.size();
        it->second.positions.clear();
        it->second.multiPositionType = MultiPositionType::SingleSource;
        return Result::Success;
      });
}

Result SoundEngine::SetMultiplePositions(GameObjectID gameObject, const std::vector<ObjectTransform>& positions,
                                         MultiPositionType type) {
  return Call(
      Operation::SetMultiplePositions,
      [&] {
        return "object=" + Obj(gameObject) + " count=" + Num(std::uint64_t{positions.size()}) +
               " type=" + Num(std::int64_t{static_cast<int>(type)});
      },
      [&] {
        auto it = objects_.find(gameObject);
        if (it == objects_.end()) return Result::UnknownObject;
        const int t = static_cast<int>(type);
        if (positions.empty() || positions.size() > 0xFFFF || t < 0 || t > 2) return Result::InvalidParameter;
        for (const ObjectTransform& p : positions) {
          if (!Finite(p)) return Result::InvalidParameter;
        }
        GameObjectState& object = it->second;
        // The old list is subtracted because the new one replaces it: with 100 stored in all, 10
        // of them here, a list of 4 makes 94. The subtraction cannot wrap, as the total includes
        // this object's list.
        if (storedPositions_ - object.positions.size() + positions.size() > kMaxStoredPositions)
          return Result::InsufficientMemory;
        storedPositions_ = storedPositions_ - object.positions.size() + positions.size();
        object.positions = positions;
        object.multiPositionType = type;
        object.transform = positions.front();
        return Result::Success;
      });
}

Result SoundEngine::SetObjectObstructionAndOcclusion(GameObjectID gameObject, GameObjectID listener,
                                                     float obstruction, float occlusion) {
  return Call(
      Operation::SetObjectObstructionAndOcclusion,
      [&] {
        return "object=" + Obj(gameObject) + " listener=" + Obj(listener) + " obstruction=" + Num(obstruction) +
               " occlusion=" + Num(occlusion);
      },
      [&] {
        auto it = objects_.find(gameObject);
        if (it == objects_.end() || objects_.count(listener) == 0) return Result::UnknownObject;
        // NaN has to be refused before the clamp, which would pass it through. Finite values out
        // of range are no error: 1.5 is stored as 1 and -0.2 as 0.
        if (!std::isfinite(obstruction) || !std::isfinite(occlusion)) return Result::InvalidParameter;
        const ObstructionOcclusion levels{std::clamp(obstruction, 0.0f, 1.0f), std::clamp(occlusion, 0.0f, 1.0f)};
        auto& table = it->second.obstruction;
        if (auto v = table.find(listener); v != table.end()) {
          v->second = levels;
          return Result::Success;
        }
        if (!ValueBudgetLeft()) return Result::InsufficientMemory;
        table.emplace(listener, levels);
        ++storedValues_;
        return Result::Success;
      });
}

Result SoundEngine::AddDefaultListener(GameObjectID listener) {
  return Call(Operation::AddDefaultListener, [&] { return "object=" + Obj(listener); }, [&] {
    if (objects_.count(listener) == 0) return Result::UnknownObject;
    listeners_.insert(listener);
    return Result::Success;
  });
}

Result SoundEngine::RemoveDefaultListener(GameObjectID listener) {
  return Call(Operation::RemoveDefaultListener, [&] { return "object=" + Obj(listener); }, [&] {
    return listeners_.erase(listener) == 0 ? Result::IdNotFound : Result::Success;
  });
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
  return Call(
      Operation::SetRTPCValue,
      [&] { return "rtpc=" + Id(rtpcID) + " value=" + Num(value) + " object=" + Obj(gameObject); },
      [&] {
        if (!std::isfinite(value)) return Result::InvalidParameter;
        std::map<UniqueID, float>* values = &globalRtpcs_;
        if (gameObject != kInvalidGameObject) {
          auto it = objects_.find(gameObject);
          if (it == objects_.end()) return Result::UnknownObject;
          values = &it->second.rtpcs;
        }
        if (auto v = values->find(rtpcID); v != values->end()) {
          v->second = value;
          return Result::Success;
        }
        // Only a new entry uses budget, which global parameters, states and object tables share.
        // storedValues_ must rise with each insert, because the code that erases entries subtracts
        // them one for one.
        if (!ValueBudgetLeft()) return Result::InsufficientMemory;
        values->emplace(rtpcID, value);
        ++storedValues_;
        return Result::Success;
      });
}

Result SoundEngine::SetRTPCValue(std::string_view rtpcName, float value, GameObjectID gameObject) {
  return SetRTPCValue(ShortIDGenerator::Hash32(rtpcName), value, gameObject);
}

Result SoundEngine::GetRTPCValue(UniqueID rtpcID, GameObjectID gameObject, float& value, RtpcValueType& type) {
  // type is both input and output. The body overwrites it before the log text is built, so the
  // requested value is saved here.
  const RtpcValueType asked = type;
  return Call(
      Operation::GetRTPCValue,
      [&] {
        return "rtpc=" + Id(rtpcID) + " object=" + Obj(gameObject) +
               " type=" + Num(std::int64_t{static_cast<int>(asked)});
      },
      [&] {
        if (asked == RtpcValueType::Default || (asked == RtpcValueType::GameObject && gameObject == kInvalidGameObject))
          return Result::InvalidParameter;
        const GameObjectState* object = nullptr;
        if (asked == RtpcValueType::GameObject) {
          auto it = objects_.find(gameObject);
          if (it == objects_.end()) return Result::UnknownObject;
          object = &it->second;
        }
        // The object's own value comes first, then the global one, then 0 with type Default. With
        // a global 5 and an object value 2, a GameObject request gives 2; after ResetRTPCValue on
        // that object it gives 5 with type Global. A parameter that was not set is a Success, not
        // an error.
        value = 0.0f;
        type = RtpcValueType::Default;
        if (object != nullptr) {
          if (auto v = object->rtpcs.find(rtpcID); v != object->rtpcs.end()) {
            value = v->second;
            type = RtpcValueType::GameObject;
            return Result::Success;
          }
        }
        if (auto v = globalRtpcs_.find(rtpcID); v != globalRtpcs_.end()) {
          value = v->second;
          type = RtpcValueType::Global;
        }
        return Result::Success;
      });
}

Result SoundEngine::ResetRTPCValue(UniqueID rtpcID, GameObjectID gameObject) {
  return Call(Operation::ResetRTPCValue, [&] { return "rtpc=" + Id(rtpcID) + " object=" + Obj(gameObject); },
              [&] {
                std::map<UniqueID, float>* values = &globalRtpcs_;
                if (gameObject != kInvalidGameObject) {
                  auto it = objects_.find(gameObject);
                  if (it == objects_.end()) return Result::UnknownObject;
                  values = &it->second.rtpcs;
                }
                // erase returns 1 or 0, so resetting a parameter that was not set leaves the count
                // alone and still succeeds.
                storedValues_ -= values->erase(rtpcID);
                return Result::Success;
              });
}

// --- switches and states ---

Result SoundEngine::SetSwitch(UniqueID group, UniqueID state, GameObjectID gameObject) {
  return Call(
      Operation::SetSwitch,
      [&] { return "group=" + Id(group) + " state=" + Id(state) + " object=" + Obj(gameObject); },
      [&] {
        auto it = objects_.find(gameObject);
        if (it == objects_.end()) return Result::UnknownObject;
        auto& switches = it->second.switches;
        if (auto s = switches.find(group); s != switches.end()) {
          s->second = state;
          return Result::Success;
        }
        if (!ValueBudgetLeft()) return Result::InsufficientMemory;
        switches.emplace(group, state);
        ++storedValues_;
        return Result::Success;
      });
}

Result SoundEngine::SetSwitch(std::string_view group, std::string_view state, GameObjectID gameObject) {
  return SetSwitch(ShortIDGenerator::Hash32(group), ShortIDGenerator::Hash32(state), gameObject);
}

Result SoundEngine::GetSwitch(UniqueID group, GameObjectID gameObject, UniqueID& state) {
  return Call(Operation::GetSwitch, [&] { return "group=" + Id(group) + " object=" + Obj(gameObject); }, [&] {
    auto it = objects_.find(gameObject);
    if (it == objects_.end()) return Result::UnknownObject;
    auto s = it->second.switches.find(group);
    if (s == it->second.switches.end()) return Result::IdNotFound;
    state = s->second;
    return Result::Success;
  });
}

Result SoundEngine::SetState(UniqueID group, UniqueID state) {
  return Call(Operation::SetState, [&] { return "group=" + Id(group) + " state=" + Id(state); }, [&] {
    // States belong to no object: unregistering objects leaves them in place, and Term clears
    // them.
    if (auto s = states_.find(group); s != states_.end()) {
      s->second = state;
      return Result::Success;
    }
    if (!ValueBudgetLeft()) return Result::InsufficientMemory;
    states_.emplace(group, state);
    ++storedValues_;
    return Result::Success;
  });
}

Result SoundEngine::SetState(std::string_view group, std::string_view state) {
  return SetState(ShortIDGenerator::Hash32(group), ShortIDGenerator::Hash32(state));
}

Result SoundEngine::GetState(UniqueID group, UniqueID& state) {
  return Call(Operation::GetState, [&] { return "group=" + Id(group); }, [&] {
    auto s = states_.find(group);
    if (s == states_.end()) return Result::IdNotFound;
    state = s->second;
    return Result::Success;
  });
}

// --- tests ---

void SoundEngine::Record(Operation op, std::string args, Result result) {
  if (callLog_.size() >= kMaxCallLog) callLog_.pop_front();
  callLog_.push_back({op, std::move(args), result});
}

void SoundEngine::NoticeLocked(std::string message) {
  // The handler runs with mutex_ held, on the thread that raised the message, which can be the
  // loader. It should be brief and stay out of the engine's methods, which lock the same mutex.
  if (messageHandler_) messageHandler_(message);
}

std::optional<Result> SoundEngine::TakeInjected(Operation op) {
  auto it = injected_.find(op);
  if (it == injected_.end()) return std::nullopt;
  const Result r = it->second.result;
  // A positive count runs down and the entry goes with its last use, so times = 2 serves two
  // calls. A negative count does not run down and lasts until it is replaced or cleared.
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

void SoundEngine::SetMessageHandler(std::function<void(std::string_view)> handler) {
  std::lock_guard lock(mutex_);
  messageHandler_ = std::move(handler);
}

}  // namespace native::sound
