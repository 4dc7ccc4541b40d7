#pragma once
// The launcher screen's controller, on the main camera of the launcher scene "main". So far it
// owns the socket-error dialog that the server connection shows through it.

#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "engine/ui/Text.h"

namespace kx {

class DefaultStartup : public engine::ScriptComponent {
  KX_COMPONENT(DefaultStartup)

  // The dialog and its message text; either may be unset in a scene.
  engine::Ref<engine::GameObject> socketErrorDialog;
  engine::Ref<engine::Text> socketErrorMsg;

  // With the dialog set: the message goes into its text and the dialog is shown; otherwise nothing.
  void ShowSocketError(const std::string& err_msg);
  // The dialog's confirmation: hides it, records why the account changes
  // (LuaLauncher::ChangeAccountType = 1) and asks the launcher script to change account.
  void SureSocketError();

  static void Register();

  void RemapReferences(const engine::ObjectRemap& remap) override {
    remap.Apply(socketErrorDialog);
    remap.Apply(socketErrorMsg);
  }
};

}  // namespace kx
