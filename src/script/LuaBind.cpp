/*
 * Passes the object reference of each bound variable through a remap in place; names stay
 * unchanged.
 */
#include "script/LuaBind.h"

namespace kx {

void LuaBind::RemapReferences(const engine::ObjectRemap& remap) {
  for (BindVariable& variable : bindVariables) remap.Apply(variable.value);
}

}  // namespace kx
