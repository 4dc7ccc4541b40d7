/*
 * Shows device facts on the Text component of its own object. Start writes a fixed notice and at
 * once replaces it with the hardware list and a score, while CheckIfEmulator replaces the label
 * with the detector's verdict.
 */
#include "platform/Tester.h"

#include <string>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/Text.h"
#include "platform/DeviceDetector.h"
#include "platform/DeviceInfo.h"

namespace kx {

void Tester::Start() {
  SetText("非真机环境");
  ShowCpuScore();
}

void Tester::ShowCpuScore() {
  // A new FQPerf is made on each call, so the score is worked out again instead of reused.
  _fqPerf = std::make_shared<FQPerf>();
  const DeviceInfo& d = DeviceInfo::Current();
  SetText("deviceModel:" + d.deviceModel + "\ndeviceName:" + d.deviceName + "\ncpu:" + GetCpuJni::Get() +
          "\nprocessorCount:" + std::to_string(d.processorCount) + "\ngraphicsDeviceName:" + d.graphicsDeviceName +
          "\ngraphicsMemorySize:" + std::to_string(d.graphicsMemorySize) +
          "\ngraphicsShaderLevel:" + std::to_string(d.graphicsShaderLevel) +
          "\nsystemMemorySize:" + std::to_string(d.systemMemorySize) + "\nscore:" + std::to_string(_fqPerf->CalcScore()));
}

void Tester::CheckIfEmulator() {
  _fqPerf = std::make_shared<FQPerf>();
  const DeviceInfo& d = DeviceInfo::Current();
  engine::Log::Info(d.deviceModel);
  engine::Log::Info("<>");
  engine::Log::Info(d.deviceName);
  SetText(std::to_string(d.graphicsMemorySize) + "<>" + d.graphicsDeviceName);
  // Overwrites the graphics text set just before, so the label ends as "True" or "False".
  SetText(DeviceDetector::IsEmulator() ? "True" : "False");
}

void Tester::SetText(const std::string& text) {
  // Without a Text component the text is dropped silently.
  if (engine::Text* label = GetGameObject()->GetComponent<engine::Text>()) label->SetText(text);
}

void Tester::Register() { engine::ComponentRegistry::Register<Tester>(); }

}  // namespace kx
