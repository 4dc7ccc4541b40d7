#include "ui/ScriptedInput.h"

#include <memory>

#include "engine/input/Input.h"

namespace kx {
namespace {

engine::ScriptedInputSource* Current() {
  return dynamic_cast<engine::ScriptedInputSource*>(engine::Input::GetSource());
}

// The source Install made, to tell it from one a test or tool set.
std::weak_ptr<engine::ScriptedInputSource>& Installed() {
  static auto* installed = new std::weak_ptr<engine::ScriptedInputSource>;
  return *installed;
}

}  // namespace

engine::ScriptedInputSource& ScriptedInput::Install() {
  engine::ScriptedInputSource* source = Current();
  if (source == nullptr) {
    auto made = std::make_shared<engine::ScriptedInputSource>();
    Installed() = made;
    source = made.get();
    engine::Input::SetSource(std::move(made));
  }
  // Without a touch device the event system's input module would not run between taps.
  source->State().touchSupported = true;
  return *source;
}

void ScriptedInput::Remove() {
  const std::shared_ptr<engine::ScriptedInputSource> made = Installed().lock();
  if (made != nullptr && made.get() == Current()) engine::Input::SetSource(nullptr);
  Installed().reset();
}

bool ScriptedInput::IsInstalled() { return Current() != nullptr; }

bool ScriptedInput::Tap(float x, float y) {
  engine::ScriptedInputSource* source = Current();
  return source != nullptr && source->QueueTap({x, y});
}

int ScriptedInput::GetPendingTaps() {
  const engine::ScriptedInputSource* source = Current();
  return source != nullptr ? static_cast<int>(source->PendingTaps()) : 0;
}

}  // namespace kx
