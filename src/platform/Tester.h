#pragma once
// A diagnostic component: shows the device facts, the rating and the emulator test in the UI text
// on its own object.

#include <memory>

#include "engine/core/ScriptComponent.h"
#include "platform/FQPerf.h"

namespace kx {

class Tester : public engine::ScriptComponent {
  KX_COMPONENT(Tester)

 public:
  void Start() override;
  // The device facts and the score, one per line.
  void ShowCpuScore();
  // The model and name to the engine log; the text ends as "True" or "False".
  void CheckIfEmulator();

  const FQPerf* fqPerf() const { return _fqPerf.get(); }

  static void Register();

 private:
  void SetText(const std::string& text);
  std::shared_ptr<FQPerf> _fqPerf;
};

}  // namespace kx
