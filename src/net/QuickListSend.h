#pragma once
// The reusable client custom message that scripts fill and send: command id first, then the
// arguments. The message, its value list and a pool of items are reused for every message, so
// sending allocates nothing once the pool is large enough. Items are never reset on reuse: only the
// field of the written kind and the tag change, and stale fields of an earlier use are encoded too.
//
// The pool owns its items and lends them to the message's Args; the message owns only items the
// pool gave up (ClearVarListItemList while they were still in Args).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "protocol/ProtocolMessages.h"

namespace kx {

class QuickListSend {
 public:
  static constexpr int kInitialPoolSize = 20;

  QuickListSend();
  ~QuickListSend();
  QuickListSend(const QuickListSend&) = delete;
  QuickListSend& operator=(const QuickListSend&) = delete;

  // Read-only: the pool lends items to it, so only this class may change its Args.
  const KXEngineProtocol::ClientCustomMsg& GetCustomMsg() const { return customMsg; }
  // Empties the pool; later writes create items afresh.
  void ClearVarListItemList();

  // Empties Args, restarts the pool from entry 0 and writes the id as a DWORD item.
  void WriteCommandID(std::int32_t id);
  void WriteInt32(std::int32_t value);
  void WriteInt64(std::int64_t value);
  void WriteFloat(float value);
  void WriteDouble(double value);
  void WriteBool(bool value);
  void WriteString(const std::string& value);
  // A null text throws ArgumentNullException; the pool entry it took is skipped, not appended.
  void WriteString(const char* value);

  std::int32_t CommandID() const { return m_commandID; }

  // Pool state, for diagnostics and tests.
  std::int32_t ValItemIndex() const { return valItemIndex; }
  std::int32_t ValItemCount() const { return valItemCount; }
  const KXEngineProtocol::VarListItem* PoolItem(int index) const;

 private:
  KXEngineProtocol::VarListItem& NextItem();
  void Append(KXEngineProtocol::VarListItem& item);
  bool IsPooled(const KXEngineProtocol::VarListItem* item) const;
  // Takes every item out of Args without destroying the pooled ones.
  void DetachArgs();

  KXEngineProtocol::ClientCustomMsg customMsg;
  KXEngineProtocol::VarList* varList = nullptr;  // owned by customMsg (its CustomArgs)
  std::vector<std::unique_ptr<KXEngineProtocol::VarListItem>> varListItemList;
  std::int32_t valItemIndex = 0;
  std::int32_t valItemCount = 0;
  std::int32_t m_commandID = 0;
};

}  // namespace kx
