#include "launch/DefaultStartup.h"

#include "core/SingletonRegistry.h"
#include "engine/core/ComponentRegistry.h"

namespace kx {

void DefaultStartup::ShowSocketError(const std::string& err_msg) {
  engine::GameObject* dialog = socketErrorDialog.Get();
  if (dialog == nullptr) return;
  if (engine::Text* text = socketErrorMsg.Get()) text->SetText(err_msg);
  dialog->SetActive(true);
}

void DefaultStartup::SureSocketError() {
  if (engine::GameObject* dialog = socketErrorDialog.Get()) dialog->SetActive(false);
  if (ChangeAccount()) ChangeAccount()();
}

std::function<void()>& DefaultStartup::ChangeAccount() {
  static std::function<void()> hook;
  static const bool registered = [] {
    SingletonRegistry::Register([] { ChangeAccount() = nullptr; });
    return true;
  }();
  (void)registered;
  return hook;
}

void DefaultStartup::Register() {
  engine::ComponentRegistry::Register<DefaultStartup>()
      .Field("socketErrorDialog", &DefaultStartup::socketErrorDialog)
      .Field("socketErrorMsg", &DefaultStartup::socketErrorMsg);
}

}  // namespace kx
