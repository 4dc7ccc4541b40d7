#pragma once
// A manager: a ComponentSingleton whose kept instance runs InitManager exactly once, inside its
// creation step.

#include "core/ComponentSingleton.h"

namespace kx {

template <class T>
class ManagerTemplate : public ComponentSingleton<T> {
 protected:
  void OnCreateInstance() override { InitManager(); }
  virtual void InitManager() = 0;
};

}  // namespace kx
