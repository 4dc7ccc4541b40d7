/*
 * Loads and unloads sound banks by name with a count of users per bank, so that the engine loads a
 * bank for its first user and drops it after the last. Load finds or makes the handle for a name,
 * and the handle's own DoLoadBank decides how the engine is asked: plainly, asynchronously or
 * through a decoded copy. A count that falls to zero only queues the handle in BanksToUnload;
 * DoUnloadBanks does the real unload, and a load before then cancels it. Asynchronous loads wait
 * in m_AsyncPending until the engine answers.
 */
#include "audio/AudioBankLoader.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/StringFormat.h"

#include "audio/AudioController.h"
#include "audio/AudioPathGetter.h"
#include "engine/core/Log.h"
#include "native/sound/SoundEngineBinding.h"

namespace kx {

using native::sound::SoundEngineBinding;

// Guards the three containers below. It is not recursive, so the bank load and unload calls are
// made after it is released.
std::mutex AudioBankLoader::m_Mutex;
std::map<std::string, std::shared_ptr<AudioBankLoader::BankHandle>> AudioBankLoader::m_BankHandles;
std::vector<std::shared_ptr<AudioBankLoader::BankHandle>> AudioBankLoader::BanksToUnload;
std::map<const void*, std::shared_ptr<AudioBankLoader::BankHandle>> AudioBankLoader::m_AsyncPending;

// --- BankHandle ---

AudioBankLoader::Result AudioBankLoader::BankHandle::DoLoadBank() {
  return SoundEngineBinding::Engine().LoadBank(bankName, native::sound::kDefaultPool, m_BankID);
}

void AudioBankLoader::BankHandle::UnloadBank() { SoundEngineBinding::Engine().UnloadBank(m_BankID); }

void AudioBankLoader::BankHandle::LoadBank() {
  bool load = false;
  {
    std::lock_guard lock(m_Mutex);
    // A count of zero has two meanings. A handle still queued for unload is loaded in the engine,
    // so leaving the queue is enough; one that is not queued needs a real load.
    if (m_RefCount == 0) {
      auto it = std::find_if(BanksToUnload.begin(), BanksToUnload.end(),
                             [this](const std::shared_ptr<BankHandle>& h) { return h.get() == this; });
      if (it != BanksToUnload.end()) BanksToUnload.erase(it);  // the pending unload is cancelled
      else load = true;
    }
    ++m_RefCount;
  }
  // Runs outside the lock because AsyncBankHandle::DoLoadBank takes the same mutex and would
  // deadlock.
  if (load) LogLoadResult(DoLoadBank());
}

void AudioBankLoader::BankHandle::DecRef() {
  // The caller holds m_Mutex and has checked that the count is above zero, as UnloadBank does. The
  // queue shares ownership, so the handle lives until its unload.
  if (--m_RefCount == 0) BanksToUnload.push_back(shared_from_this());
}

void AudioBankLoader::BankHandle::LogLoadResult(Result result) const {
  // Failures are not logged while the engine is not initialized.
  if (result == Result::Success || !SoundEngineBinding::Engine().IsInitialized()) return;
  engine::Log::Warning(StringFormat("Failed to load the sound bank {0}: {1}", bankName,
                                   native::sound::ResultName(result)));
}

// --- AsyncBankHandle ---

AudioBankLoader::Result AudioBankLoader::AsyncBankHandle::DoLoadBank() {
  {
    std::lock_guard lock(m_Mutex);
    // Registered before the engine is asked, because the answer can arrive on another thread
    // before LoadBankAsync returns. The entry also keeps the handle alive while the engine holds
    // just a raw pointer to it as the cookie.
    m_AsyncPending[this] = shared_from_this();
  }
  const Result r = SoundEngineBinding::Engine().LoadBankAsync(
      bankName,
      [](std::uint32_t id, const void* memory, Result result, std::int32_t pool, void* cookie) {
        GlobalBankCallback(id, memory, result, pool, cookie);
      },
      this, native::sound::kDefaultPool, m_BankID);
  if (r != Result::Success) {
    // No answer will come for a load the engine refused.
    std::lock_guard lock(m_Mutex);
    m_AsyncPending.erase(this);
  }
  return r;
}

void AudioBankLoader::AsyncBankHandle::GlobalBankCallback(std::uint32_t in_bankID, const void* in_pInMemoryBankPtr,
                                                          Result in_eLoadResult, std::int32_t in_memPoolId,
                                                          void* in_Cookie) {
  std::shared_ptr<BankHandle> handle;
  {
    std::lock_guard lock(m_Mutex);
    // The cookie serves purely as a lookup key and is not dereferenced, so an answer that comes
    // after its handle is gone does no harm.
    auto pending = m_AsyncPending.find(in_Cookie);
    if (pending == m_AsyncPending.end()) return;  // forgotten by Reset meanwhile
    handle = std::move(pending->second);
    m_AsyncPending.erase(pending);
    if (in_eLoadResult != Result::Success) {
      handle->LogLoadResult(in_eLoadResult);
      auto it = m_BankHandles.find(handle->bankName);
      // Dropping the failed handle lets the next load of this name start afresh. The identity
      // check spares a newer handle that has taken the same name meanwhile.
      if (it != m_BankHandles.end() && it->second == handle) m_BankHandles.erase(it);
    }
  }
  // The cast holds because AsyncBankHandle::DoLoadBank is the one place that adds to
  // m_AsyncPending.
  auto* async = static_cast<AsyncBankHandle*>(handle.get());
  if (!async->bankCallback) return;
  // The caller hears it on the main thread, whichever thread the engine answered on.
  SoundEngineBinding::Callbacks().Enqueue([handle, in_bankID, in_pInMemoryBankPtr, in_eLoadResult, in_memPoolId] {
    static_cast<AsyncBankHandle*>(handle.get())
        ->bankCallback(in_bankID, in_pInMemoryBankPtr, in_eLoadResult, in_memPoolId, nullptr);
  });
}

// --- DecodableBankHandle ---

AudioBankLoader::DecodableBankHandle::DecodableBankHandle(std::string name, bool save)
    : BankHandle(std::move(name)), saveDecodedBank(save) {
  namespace fs = std::filesystem;
  const std::string fileName = bankName + ".bnk";
  const fs::path decodedRoot(AudioController::GetDecodedBankFullPath());
  std::error_code ec;
  // The folder of the current language is tried before the common decoded folder. The audio
  // controller has to exist by now, since its language is read here.
  decodedBankPath = (decodedRoot / AudioController::Instance()->language).string();
  if (!fs::is_regular_file(fs::path(decodedBankPath) / fileName, ec)) {
    decodedBankPath = decodedRoot.string();
    if (!fs::is_regular_file(decodedRoot / fileName, ec)) return;  // decoded when loaded
  }
  // Decode again unless the decoded copy is newer than the bank; any doubt keeps decodeBank on.
  const auto decodedTime = fs::last_write_time(fs::path(decodedBankPath) / fileName, ec);
  if (ec) return;
  const auto bankTime = fs::last_write_time(fs::path(AudioPathGetter::GetSoundbankBasePath()) / fileName, ec);
  if (ec) return;
  decodeBank = !(decodedTime > bankTime);
}

AudioBankLoader::Result AudioBankLoader::DecodableBankHandle::DoLoadBank() {
  native::sound::SoundEngine& e = SoundEngineBinding::Engine();
  if (decodeBank) return e.LoadAndDecodeBank(bankName, saveDecodedBank, native::sound::kDefaultPool, m_BankID);
  if (decodedBankPath.empty()) return e.LoadBank(bankName, native::sound::kDefaultPool, m_BankID);
  // The base path is switched for this one load and set back whether or not the load succeeded;
  // otherwise later banks would be looked for in the decoded folder.
  const Result pointed = e.SetBasePath(decodedBankPath);
  if (pointed != Result::Success) return pointed;
  const Result r = e.LoadBank(bankName, native::sound::kDefaultPool, m_BankID);
  e.SetBasePath(AudioPathGetter::GetSoundbankBasePath());
  return r;
}

void AudioBankLoader::DecodableBankHandle::UnloadBank() {
  // The unload has to mirror the load: a bank decoded without saving is released through
  // PrepareBank, the others through the plain unload. Both flags still hold the values that
  // DoLoadBank used.
  if (decodeBank && !saveDecodedBank) {
    SoundEngineBinding::Engine().PrepareBank(native::sound::PreparationType::Unload, m_BankID);
  } else {
    BankHandle::UnloadBank();
  }
}

// --- the table ---

void AudioBankLoader::Load(const std::string& name, const std::function<std::shared_ptr<BankHandle>()>& make) {
  std::shared_ptr<BankHandle> handle;
  {
    std::lock_guard lock(m_Mutex);
    auto it = m_BankHandles.find(name);
    if (it != m_BankHandles.end()) {
      // A bank in use just gains a user, without an engine call.
      if (it->second->RefCount() > 0) {
        it->second->IncRef();
        return;
      }
      handle = it->second;  // waiting for its unload: LoadBank cancels it
    } else {
      // make runs under the lock, so it must not call back into the loader. LoadBank on the handle
      // takes the lock itself, which is why it waits until this block ends.
      handle = make();
      m_BankHandles.emplace(name, handle);
    }
  }
  handle->LoadBank();
}

void AudioBankLoader::LoadBank(const std::string& name, bool decodeBank, bool saveDecodedBank) {
  Load(name, [&]() -> std::shared_ptr<BankHandle> {
    if (decodeBank) return std::make_shared<DecodableBankHandle>(name, saveDecodedBank);
    return std::make_shared<BankHandle>(name);
  });
}

void AudioBankLoader::LoadBankAsync(const std::string& name, BankCallback callback) {
  // The callback is moved into a newly made handle. When the name already has one, no handle is
  // made and this callback is not used.
  Load(name, [&]() -> std::shared_ptr<BankHandle> { return std::make_shared<AsyncBankHandle>(name, std::move(callback)); });
}

void AudioBankLoader::UnloadBank(const std::string& name) {
  std::lock_guard lock(m_Mutex);
  auto it = m_BankHandles.find(name);
  // An unknown name or a count already at zero is ignored, which keeps the count from going
  // negative and the handle from being queued twice.
  if (it == m_BankHandles.end() || it->second->RefCount() == 0) return;
  it->second->DecRef();
}

void AudioBankLoader::DoUnloadBanks() {
  std::vector<std::shared_ptr<BankHandle>> toUnload;
  {
    std::lock_guard lock(m_Mutex);
    // Two loads and two unloads take the count through 1, 2, 1, 0 and queue the handle once.
    // Swapping the queue out and clearing the table entries under one lock means a later load
    // finds no entry and makes a new handle instead of reviving this one.
    toUnload.swap(BanksToUnload);
    for (const auto& handle : toUnload) {
      auto it = m_BankHandles.find(handle->bankName);
      if (it != m_BankHandles.end() && it->second == handle) m_BankHandles.erase(it);
    }
  }
  for (const auto& handle : toUnload) handle->UnloadBank();
}

void AudioBankLoader::Reset() {
  // Forgets the bookkeeping without asking the engine to unload. An asynchronous answer that
  // arrives afterwards finds no pending entry and is dropped.
  std::lock_guard lock(m_Mutex);
  m_BankHandles.clear();
  BanksToUnload.clear();
  m_AsyncPending.clear();
}

int AudioBankLoader::RefCount(const std::string& name) {
  std::lock_guard lock(m_Mutex);
  auto it = m_BankHandles.find(name);
  // -1 means the name has no handle, while 0 is a handle without users, such as one waiting for
  // its unload.
  return it == m_BankHandles.end() ? -1 : it->second->RefCount();
}

std::shared_ptr<AudioBankLoader::BankHandle> AudioBankLoader::Handle(const std::string& name) {
  std::lock_guard lock(m_Mutex);
  auto it = m_BankHandles.find(name);
  return it == m_BankHandles.end() ? nullptr : it->second;
}

std::vector<std::string> AudioBankLoader::PendingUnloads() {
  std::lock_guard lock(m_Mutex);
  std::vector<std::string> names;
  for (const auto& handle : BanksToUnload) names.push_back(handle->bankName);
  return names;
}

}  // namespace kx
