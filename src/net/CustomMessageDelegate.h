#pragma once
// The custom-message callbacks are plain delegates of their signatures (core/Delegate.h):
//
//   NetworkManager::RegisterServerCustom(id, CustomMessageImplicitCallbackEx(this, &Panel::OnMsg));
//   NetworkManager::UnregisterServerCustom(id, CustomMessageImplicitCallbackEx(this, &Panel::OnMsg));

#include "core/Delegate.h"

namespace kx {

template <class Signature>
using CustomMessageDelegate = Delegate<Signature>;

}  // namespace kx
