#pragma once
// Picks an image on the device through the application package's Java picker. Each picker's scene
// object gets a name of its own when the component wakes (its old name and the next number), so the
// Java side's answer, the message "OnImagePickerResult" with one text, reaches the right picker.
// The configuration and result texts are passed through unchanged.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/MessageRouter.h"
#include "engine/core/ScriptComponent.h"

namespace kx {

class ImagePicker : public engine::ScriptComponent, public engine::IMessageReceiver {
  KX_COMPONENT(ImagePicker)

 public:
  static constexpr const char* kJavaClass = "com.KX.framework.ImagePicker";
  static constexpr const char* kResultMessage = "OnImagePickerResult";

  // Set by the scripts; told each result text.
  std::function<void(std::string)> onResult;

  // Counts the pickers woken in this process; the first gets the suffix "1".
  static int NEXT_ID;

  void Awake() override;
  void OnDestroy() override;

  // The Java picker's static open(config, this object's name). A missing class or method raises
  // the bridge's JavaException.
  void Open(const std::string& config);
  // Passes the text to onResult, when one is set.
  void OnImagePickerResult(const std::string& result);

  bool OnMessage(std::string_view method, const engine::MessageArgument& argument) override;

  static void Register();
  // Tests: the numbering starts again and the class handle is made again on the next Open.
  static void Reset();
};

}  // namespace kx
