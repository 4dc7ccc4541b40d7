// The main activity's two queries that the device rating asks, with and without the activity on
// the Java bridge, and the diagnostic component that shows them.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/assets/BuiltinResources.h"
#include "engine/bridge/JavaBridge.h"
#include "engine/bridge/JavaStandIn.h"
#include "engine/core/Exceptions.h"
#include "engine/core/GameObject.h"
#include "engine/render/Screen.h"
#include "engine/ui/Text.h"
#include "platform/DeviceDetector.h"
#include "platform/DeviceInfo.h"
#include "platform/FQPerf.h"
#include "platform/Tester.h"
#include "support/TestSupport.h"

namespace {

using engine::JavaValue;

class DeviceDetectorTest : public kxtest::EngineTest {
 protected:
  // A fake main activity whose answers the test chooses; an empty answer throws as a broken call would.
  void InstallActivity(std::function<JavaValue()> isEmulator, std::function<JavaValue()> getCpu) {
    auto activity = std::make_shared<engine::JavaClassStandIn>(kx::DeviceDetector::kMainActivity);
    activity->StaticMethod("IsEmulator", [isEmulator](const engine::JavaArguments& a) {
      a.ExpectCount(0);
      return isEmulator();
    });
    activity->StaticMethod("GetCPU", [getCpu](const engine::JavaArguments& a) {
      a.ExpectCount(0);
      return getCpu();
    });
    engine::JavaBridge::RegisterClass(activity);
  }
};

TEST_F(DeviceDetectorTest, EmulatorAnswerFromTheActivityOrTheRecordWithTheGraphicsVendorRule) {
  kx::DeviceInfo& device = kx::DeviceInfo::Current();
  EXPECT_FALSE(kx::DeviceDetector::IsEmulator());  // the Linux default is no emulator
  EXPECT_EQ(log.Count(engine::LogType::Error), 0);

  const struct {
    bool withActivity;
    bool answer;
    const char* gpuName;
    const char* gpuVendor;
    bool expected;
  } cases[] = {
      {false, true, "Mali-G76", "ARM", true},            // the record stands in for the activity
      {false, false, "GeForce", "NVIDIA Corporation", true},
      {true, false, "Mali-G76", "ARM", false},
      {true, true, "Mali-G76", "ARM", true},
      {true, false, "NVIDIA Tegra", "ARM", true},         // a false answer overruled by the name
      {true, false, "Adreno", "NVIDIA", true},            // or the vendor
      {true, false, "nvidia lower case", "x", false},     // case-sensitive
  };
  for (const auto& c : cases) {
    engine::JavaBridge::Reset();
    device.isEmulator = c.answer;
    if (c.withActivity) {
      device.isEmulator = !c.answer;  // the activity wins over the record
      InstallActivity([answer = c.answer] { return JavaValue(answer); }, [] { return JavaValue("x"); });
    }
    device.graphicsDeviceName = c.gpuName;
    device.graphicsDeviceVendor = c.gpuVendor;
    EXPECT_EQ(kx::DeviceDetector::IsEmulator(), c.expected) << c.withActivity << " " << c.gpuName << " " << c.gpuVendor;
  }
}

TEST_F(DeviceDetectorTest, FailedActivityCallsNeverRaise) {
  kx::DeviceInfo::Current().graphicsDeviceName = "NVIDIA";
  InstallActivity([]() -> JavaValue { throw engine::JavaException("java.lang.NoSuchMethodError: IsEmulator"); },
                  []() -> JavaValue { throw engine::JavaException("java.lang.UnsatisfiedLinkError: GetCPU"); });
  EXPECT_FALSE(kx::DeviceDetector::IsEmulator());  // an error answers false, before the vendor rule
  EXPECT_EQ(log.Count(engine::LogType::Error, "java.lang.NoSuchMethodError: IsEmulator"), 1);
  EXPECT_NE(kx::GetCpuJni::Get().find("java.lang.UnsatisfiedLinkError: GetCPU"), std::string::npos);

  // A result of the wrong kind is an error too.
  engine::JavaBridge::Reset();
  InstallActivity([] { return JavaValue("yes"); }, [] { return JavaValue(); });
  EXPECT_FALSE(kx::DeviceDetector::IsEmulator());
  EXPECT_EQ(kx::GetCpuJni::Get(), "");  // null reads as ""
}

TEST_F(DeviceDetectorTest, ProcessorNameFromTheActivityDrivesTheBoardMatch) {
  for (const char* name : {"config", "cpu1", "cpu2", "gpu"}) engine::BuiltinResources::Remove(name);
  kx::FQPerf::RegisterBuiltinTables();
  kx::DeviceInfo& device = kx::DeviceInfo::Current();
  device.deviceModel = "unknown";
  device.processorCount = 4;
  device.cpuName = "qcom kona";
  kx::FQPerf perf;
  EXPECT_EQ(kx::GetCpuJni::Get(), "qcom kona");
  EXPECT_EQ(perf.CalcCpuScore(), 95);  // the record's name without an activity
  InstallActivity([] { return JavaValue(false); }, [] { return JavaValue("mt6771"); });
  EXPECT_EQ(perf.CalcCpuScore(), 55);  // the activity's name once it is there
  engine::JavaBridge::Reset();
  InstallActivity([] { return JavaValue(false); }, []() -> JavaValue { throw engine::JavaException("broken"); });
  EXPECT_EQ(perf.CalcCpuScore(), 40);  // an error text matches no board: processors x 10
  for (const char* name : {"config", "cpu1", "cpu2", "gpu"}) engine::BuiltinResources::Remove(name);
}

TEST_F(DeviceDetectorTest, TesterShowsTheFactsAndTheEmulatorAnswer) {
  for (const char* name : {"config", "cpu1", "cpu2", "gpu"}) engine::BuiltinResources::Remove(name);
  kx::FQPerf::RegisterBuiltinTables();
  engine::Screen::SetResolution(1920, 1080, true);
  kx::DeviceInfo& device = kx::DeviceInfo::Current();
  device.deviceModel = "HUAWEI ELE-AL00";
  device.deviceName = "P30";
  device.cpuName = "kirin980";
  device.processorCount = 8;
  device.graphicsDeviceName = "Mali-G76 MP10";
  device.graphicsMemorySize = 2048;
  device.graphicsShaderLevel = 50;
  device.systemMemorySize = 6000;

  engine::GameObject* go = engine::GameObject::Create("tester");
  auto* text = go->AddComponent<engine::Text>();
  auto* tester = go->AddComponent<kx::Tester>();
  kxtest::Frame();  // Start
  ASSERT_NE(tester->fqPerf(), nullptr);
  // cpu 88 (phone), gpu 80, memory (6000 - 2048) / 1000 + 90 = 93, screen 17, weights 40/30/20/10.
  EXPECT_EQ(text->GetText(),
            "deviceModel:HUAWEI ELE-AL00\ndeviceName:P30\ncpu:kirin980\nprocessorCount:8\n"
            "graphicsDeviceName:Mali-G76 MP10\ngraphicsMemorySize:2048\ngraphicsShaderLevel:50\n"
            "systemMemorySize:6000\nscore:" + std::to_string((88 * 40 + 80 * 30 + 93 * 20 + 17 * 10) / 100));

  tester->CheckIfEmulator();
  EXPECT_EQ(text->GetText(), "False");
  EXPECT_EQ(log.Count(engine::LogType::Info, "HUAWEI ELE-AL00"), 1);
  EXPECT_EQ(log.Count(engine::LogType::Info, "<>"), 1);
  device.isEmulator = true;
  tester->CheckIfEmulator();
  EXPECT_EQ(text->GetText(), "True");
  for (const char* name : {"config", "cpu1", "cpu2", "gpu"}) engine::BuiltinResources::Remove(name);
}

}  // namespace
