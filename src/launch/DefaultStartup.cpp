#include "launch/DefaultStartup.h"

#include "engine/core/ComponentRegistry.h"
#include "script/LuaLauncher.h"

namespace kx {

void DefaultStartup::ShowSocketError(const std::string& err_msg) {
  engine::GameObject* dialog = socketErrorDialog.Get();
  if (dialog == nullptr) return;
  if (engine::Text* text = socketErrorMsg.Get()) text->SetText(err_msg);
  dialog->SetActive(true);
}

void DefaultStartup::SureSocketError() {
  if (engine::GameObject* dialog = socketErrorDialog.Get()) dialog->SetActive(false);
  LuaLauncher::ChangeAccountType = 1;
  LuaLauncher::ChangeAccount();
}

void DefaultStartup::Register() {
  engine::ComponentRegistry::Register<DefaultStartup>()
      .Field("socketErrorDialog", &DefaultStartup::socketErrorDialog)
      .Field("socketErrorMsg", &DefaultStartup::socketErrorMsg);
}

}  // namespace kx
