#pragma once
// The companion of a LuaBehaviourEx: engine objects wired to the script under their names.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/ScriptComponent.h"
#include "engine/core/Ref.h"

namespace kx {

struct BindVariable {
  std::string name;
  engine::Ref<engine::Object> value;
  std::int32_t objType = 0;  // set by the editor; not read by the system
};

class LuaBind : public engine::ScriptComponent {
  KX_COMPONENT(LuaBind)

 public:
  std::vector<BindVariable> bindVariables;

  void RemapReferences(const engine::ObjectRemap& remap) override;
};

}  // namespace kx
