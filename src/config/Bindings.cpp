// Configuration classes that scripts use: the Language component's pairs of texts and values, and
// trajectory rows.

#include <memory>

#include "config/Language.h"
#include "config/LanguageVo.h"
#include "config/TextHelper.h"
#include "config/TrajectoryCfg.h"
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

  // A trajectory row a script hands to a flight (its parameters are parsed by the table's loader).
  binder.Class<TrajectoryCfg>("TrajectoryCfg")
      .Ctor<>()
      .Field("ID", &TrajectoryCfg::ID)
      .Field("Data", &TrajectoryCfg::Data)
      .Field("Type", &TrajectoryCfg::Type);

  binder.Class<Language>("Language").Base<engine::Component>().Field("languageVos", &Language::languageVos);
}

}  // namespace kx
