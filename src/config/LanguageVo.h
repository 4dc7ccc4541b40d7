#pragma once
// One pair of a UI text and a value, as the Language component holds them.

#include <string>

#include "engine/core/Ref.h"
#include "engine/ui/Text.h"

namespace kx {

struct LanguageVo {
  engine::Ref<engine::Text> text;
  std::string value;
};

}  // namespace kx
