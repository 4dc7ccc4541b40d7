// Configuration classes that scripts use: the Language component's pairs of texts and values.

#include <memory>

#include "config/Language.h"
#include "config/LanguageVo.h"
#include "config/TextHelper.h"
#include "script/binding/Bind.h"

namespace kx {

void RegisterConfigBindings(lua::Binder& binder) {
  // Templates and scenes from content carry these components by class name.
  TextHelper::Register();
  Language::Register();

  // Shared records: a script that changes an element changes the component's.
  binder.Class<LanguageVo>("LanguageVo")
      .Ctor<>()
      .Field("text", &LanguageVo::text)
      .Field("value", &LanguageVo::value);

  binder.Class<Language>("Language").Base<engine::Component>().Field("languageVos", &Language::languageVos);
}

}  // namespace kx
