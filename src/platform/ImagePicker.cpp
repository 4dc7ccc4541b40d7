/*
 * Sends the scene object's name to the Java picker as the return address and passes the text that
 * comes back to onResult. Awake has to rename the object before Open, because a later rename would
 * leave the answer with an old name.
 */
#include "platform/ImagePicker.h"

#include <optional>

#include "core/SingletonRegistry.h"
#include "engine/bridge/JavaObject.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"

namespace kx {

namespace {

void RegisterReset() {
  static const bool registered = [] {
    SingletonRegistry::Register(&ImagePicker::Reset);
    return true;
  }();
  (void)registered;
}

// The handle on the Java picker class: made on the first Open and kept.
std::optional<engine::JavaClass>& Picker() {
  RegisterReset();
  static std::optional<engine::JavaClass> picker;
  return picker;
}

}  // namespace

int ImagePicker::NEXT_ID = 0;

void ImagePicker::Awake() {
  RegisterReset();
  engine::GameObject* go = GetGameObject();
  // The counter rises before use, so the first object, say "Picker", becomes "Picker1".
  go->SetName(go->GetName() + std::to_string(++NEXT_ID));
}

// Releases whatever the callback captured; a result arriving later is dropped by the check in
// OnImagePickerResult.
void ImagePicker::OnDestroy() { onResult = nullptr; }

void ImagePicker::Open(const std::string& config) {
  auto& picker = Picker();
  if (!picker) picker.emplace(kJavaClass);
  picker->CallStatic("open", config, GetGameObject()->GetName());
}

void ImagePicker::OnImagePickerResult(const std::string& result) {
  if (!onResult) return;
  const auto callback = onResult;  // the callback may replace itself
  callback(result);
}

bool ImagePicker::OnMessage(std::string_view method, const engine::MessageArgument& argument) {
  // False marks a message that this component does not handle.
  if (method != kResultMessage) return false;
  OnImagePickerResult(argument.stringValue);
  return true;
}

void ImagePicker::Register() {
  RegisterReset();
  engine::ComponentRegistry::Register<ImagePicker>();
}

void ImagePicker::Reset() {
  NEXT_ID = 0;
  Picker().reset();
}

}  // namespace kx
