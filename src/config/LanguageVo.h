#pragma once
// One pair of a UI text and a value, as the Language component holds them.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Ref.h"
#include "engine/ui/Text.h"

namespace kx {

struct LanguageVo {
  engine::Ref<engine::Text> text;
  std::string value;
};

using LanguageVoList = std::vector<std::shared_ptr<LanguageVo>>;

// The list as scenes and templates give it:
//   "languageVos": [{"text": {"$ref": "Title", "component": "Text"}, "value": "cn"}, ...]
// ArgumentException for a value that is not a text.
LanguageVoList LanguageVosFromField(const engine::FieldValue& value);
engine::FieldValue LanguageVosToField(const LanguageVoList& vos);
// Records of its own for a clone.
LanguageVoList CopyLanguageVos(const LanguageVoList& vos);
void RemapLanguageVos(const LanguageVoList& vos, const engine::ObjectRemap& remap);

}  // namespace kx
