#pragma once
// Sound banks loaded by name and kept by reference count. A bank whose count falls to zero waits
// in BanksToUnload until the controller's late-frame step; loaded again by name before then, it
// keeps its handle (with count zero) in the table, so the reload takes it off the list and the bank
// stays loaded. The mutex guards the table, the counts and the list; engine loads run outside it.
// Asynchronous completions may arrive on any thread: they take the mutex and hand the caller's
// callback to the main thread through the binding's callback queue (run at the render step).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "native/sound/SoundEngine.h"

namespace kx {

class AudioBankLoader {
 public:
  using Result = native::sound::Result;
  // (bank id, in-memory bank, load result, pool id, cookie): the cookie is always null here.
  using BankCallback = std::function<void(std::uint32_t in_bankID, const void* in_InMemoryBankPtr,
                                          Result in_eLoadResult, std::int32_t in_memPoolId, void* in_Cookie)>;

  class BankHandle : public std::enable_shared_from_this<BankHandle> {
   public:
    explicit BankHandle(std::string name) : bankName(std::move(name)) {}
    virtual ~BankHandle() = default;

    int RefCount() const { return m_RefCount; }
    std::uint32_t BankID() const { return m_BankID; }

    virtual Result DoLoadBank();
    virtual void UnloadBank();
    // At count 0 a pending unload is cancelled, else the bank is loaded; then one more reference.
    void LoadBank();
    void IncRef() { ++m_RefCount; }
    // One less; from 1 to 0 the handle joins BanksToUnload (with the mutex held).
    void DecRef();
    void LogLoadResult(Result result) const;

    std::string bankName;

   protected:
    std::uint32_t m_BankID = 0;

   private:
    int m_RefCount = 0;
  };

  class AsyncBankHandle : public BankHandle {
   public:
    AsyncBankHandle(std::string name, BankCallback callback) : BankHandle(std::move(name)), bankCallback(std::move(callback)) {}
    Result DoLoadBank() override;
    // The engine's completion (any thread); cookie is the handle that asked.
    static void GlobalBankCallback(std::uint32_t in_bankID, const void* in_pInMemoryBankPtr, Result in_eLoadResult,
                                   std::int32_t in_memPoolId, void* in_Cookie);
    BankCallback bankCallback;
  };

  class DecodableBankHandle : public BankHandle {
   public:
    DecodableBankHandle(std::string name, bool save);
    Result DoLoadBank() override;
    void UnloadBank() override;
    bool decodeBank = true;
    std::string decodedBankPath;
    bool saveDecodedBank = false;
  };

  static void LoadBank(const std::string& name, bool decodeBank, bool saveDecodedBank);
  static void LoadBankAsync(const std::string& name, BankCallback callback);
  static void UnloadBank(const std::string& name);
  static void DoUnloadBanks();  // late in the frame
  static void Reset();          // forgets the table and the list, no engine call

  // What tests and a debug view read.
  static int RefCount(const std::string& name);  // -1 when the table does not hold the name
  static std::shared_ptr<BankHandle> Handle(const std::string& name);
  static std::vector<std::string> PendingUnloads();

 private:
  static void Load(const std::string& name, const std::function<std::shared_ptr<BankHandle>()>& make);

  static std::mutex m_Mutex;
  static std::map<std::string, std::shared_ptr<BankHandle>> m_BankHandles;
  static std::vector<std::shared_ptr<BankHandle>> BanksToUnload;
  // Handles whose asynchronous load the engine has yet to answer: the cookie names one of these,
  // so an answer after Reset finds nothing instead of a freed handle.
  static std::map<const void*, std::shared_ptr<BankHandle>> m_AsyncPending;
};

}  // namespace kx
