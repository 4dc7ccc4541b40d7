/*
 * Builds one custom message over and over from pooled items. Each write takes the next pool entry,
 * fills it and lends its pointer to the message, so an item sits in both the pool and Args until
 * DetachArgs takes it back. WriteCommandID must open each message, since it alone rewinds the
 * pool.
 */
#include "net/QuickListSend.h"

#include <algorithm>

#include "replica/VarListUtil.h"

namespace kx {

using KXEngineProtocol::VarListItem;

QuickListSend::QuickListSend() {
  varListItemList.reserve(kInitialPoolSize);
  for (int i = 0; i < kInitialPoolSize; ++i) varListItemList.push_back(std::make_unique<VarListItem>());
  valItemCount = kInitialPoolSize;
  varList = customMsg.mutable_customargs();
}

// Without this the message would delete, as its own, items that the pool also deletes.
QuickListSend::~QuickListSend() { DetachArgs(); }

const VarListItem* QuickListSend::PoolItem(int index) const {
  if (index < 0 || index >= valItemCount) return nullptr;
  return varListItemList[static_cast<std::size_t>(index)].get();
}

void QuickListSend::ClearVarListItemList() {
  // Items still lent to Args stay there, now owned by the message.
  for (auto& item : varListItemList) {
    // A lent item is released from its unique_ptr, so that clearing the pool does not destroy what
    // Args still points to.
    const VarListItem* raw = item.get();
    const auto& args = varList->args();
    if (std::find(args.pointer_begin(), args.pointer_end(), raw) != args.pointer_end()) (void)item.release();
  }
  varListItemList.clear();
  valItemCount = 0;
}

void QuickListSend::WriteCommandID(std::int32_t id) {
  // Detaching comes before the rewind; otherwise entry 0 would be refilled and added again while
  // still in Args.
  DetachArgs();
  valItemIndex = 0;
  m_commandID = id;
  WriteInt32(id);
}

void QuickListSend::WriteInt32(std::int32_t value) {
  VarListItem& item = NextItem();
  VarListUtil::ReadInt32(item, value);
  Append(item);
}

void QuickListSend::WriteInt64(std::int64_t value) {
  VarListItem& item = NextItem();
  VarListUtil::ReadLong(item, value);
  Append(item);
}

void QuickListSend::WriteFloat(float value) {
  VarListItem& item = NextItem();
  VarListUtil::ReadFloat(item, value);
  Append(item);
}

void QuickListSend::WriteDouble(double value) {
  VarListItem& item = NextItem();
  VarListUtil::ReadDouble(item, value);
  Append(item);
}

void QuickListSend::WriteBool(bool value) {
  VarListItem& item = NextItem();
  VarListUtil::ReadBool(item, value);
  Append(item);
}

void QuickListSend::WriteString(const std::string& value) {
  VarListItem& item = NextItem();
  VarListUtil::ReadString(item, value);
  Append(item);
}

void QuickListSend::WriteString(const char* value) {
  VarListItem& item = NextItem();
  VarListUtil::ReadString(item, value);
  Append(item);
}

VarListItem& QuickListSend::NextItem() {
  // After ClearVarListItemList the index may run ahead of the pool: the new item is then the one
  // handed out, wherever it lands in the pool.
  VarListItem* item;
  if (valItemIndex < valItemCount) {
    item = varListItemList[static_cast<std::size_t>(valItemIndex)].get();
  } else {
    // Growing the vector moves the unique_ptrs, not the items, so pointers already lent stay
    // valid. With index 3 and an emptied pool, the new item lands in entry 0 while the index goes
    // on to 4.
    item = varListItemList.emplace_back(std::make_unique<VarListItem>()).get();
    ++valItemCount;
  }
  ++valItemIndex;
  return *item;
}

void QuickListSend::Append(VarListItem& item) {
  // Lent, not copied: the pool keeps ownership (see DetachArgs).
  varList->mutable_args()->AddAllocated(&item);
}

bool QuickListSend::IsPooled(const VarListItem* item) const {
  return std::any_of(varListItemList.begin(), varListItemList.end(),
                     [item](const auto& pooled) { return pooled.get() == item; });
}

void QuickListSend::DetachArgs() {
  auto* args = varList->mutable_args();
  while (!args->empty()) {
    VarListItem* item = args->ReleaseLast();
    // ReleaseLast hands ownership to the caller: a pooled item still has its owner, but one given
    // up by ClearVarListItemList has none and is deleted here.
    if (!IsPooled(item)) delete item;
  }
}

}  // namespace kx
