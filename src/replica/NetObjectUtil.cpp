/*
 * Answers questions about one object by asking NetObjectManager, where a slot lookup goes from the
 * object's id to its view and then to IndexOf.
 */
#include "replica/NetObjectUtil.h"

#include "replica/NetObjectManager.h"
#include "replica/NetView.h"

namespace kx {

bool NetObjectUtil::IsMainPlayer(const NetObject* netObj) { return NetObjectManager::IsMainPlayer(netObj); }

std::int32_t NetObjectUtil::GetViewObjectIndex(const NetObject* netObj) {
  if (netObj == nullptr) throw NullReferenceException();
  auto view = NetObjectManager::GetView(ViewIdOfViewObjectId(netObj->ID()));
  return view ? view->IndexOf(netObj) : -1;
}

}  // namespace kx
