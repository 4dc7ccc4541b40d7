/*
 * Loads four JSON text resources into field-mapped records and rates the device against them.
 * RegisterBuiltinTables supplies the resources and has to run before an FQPerf is constructed,
 * unless they were added elsewhere. The partial scores read DeviceInfo, the processor query and
 * the screen afresh on each call, while the tables stay as they were at construction. CalcScoreA
 * combines the partial scores with the configured weights.
 */
#include "platform/FQPerf.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/Exceptions.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/core/JsonUtility.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/render/Screen.h"
#include "engine/assets/TextAsset.h"
#include "platform/DeviceDetector.h"
#include "platform/DeviceInfo.h"

namespace kx {

namespace {

// The built-in tables: a few well-known parts, enough to place a device; weights in percent.
constexpr std::string_view kConfigJson =
    R"({"android":{"cpu":40,"gpu":30,"memory":20,"screen":10},)"
    R"("ios":{"ix":100,"i8p":95,"i8":90,"i7p":85,"i7":80,"i6p":70,"i6":65,"i5s":50,"i5":40,"i5c":35,"se":50},)"
    R"("version":"1"})";
// CalcCpuScore takes the first matching entry, so a name that contains another entry's name has to
// come before it.
constexpr std::string_view kPhoneCpuJson =
    R"([{"brand":"samsung","name":"SM-G9730","cpu":"Snapdragon 855","avgscore":92},)"
    R"({"brand":"HUAWEI","name":"ELE-AL00","cpu":"Kirin 980","avgscore":88},)"
    R"({"brand":"Xiaomi","name":"Redmi Note 4","cpu":"Helio X20","avgscore":45}])";
// Only "board" is compared with the processor name; "cpu" is descriptive and does not affect the
// score.
constexpr std::string_view kCpuCpuJson =
    R"([{"cpu":"Snapdragon 865","board":"kona","avgscore":95},)"
    R"({"cpu":"Snapdragon 845","board":"sdm845","avgscore":85},)"
    R"({"cpu":"Helio P60","board":"mt6771","avgscore":55}])";
// The comparison uses "name", so the first entry needs the exact text "Adreno (TM) 650" in the
// graphics device name; "gpu_name" is not compared.
constexpr std::string_view kGpuJson =
    R"([{"brand":"Qualcomm","name":"Adreno (TM) 650","gpu_name":"Adreno 650","avgscore":95},)"
    R"({"brand":"ARM","name":"Mali-G76","gpu_name":"Mali-G76","avgscore":80},)"
    R"({"brand":"ARM","name":"Mali-T830","gpu_name":"Mali-T830","avgscore":35}])";

// Gives a table whose JSON root is a bare array an object to be read into; the "array" key must
// equal the one LoadArray writes.
template <class T>
struct ArrayOf {
  std::vector<T> array;
  static const engine::FieldTable<ArrayOf>& Fields() {
    static const auto table = engine::FieldTable<ArrayOf>().Add("array", &ArrayOf::array);
    return table;
  }
};

// Throws instead of returning an empty text, so a missing table stops the construction of FQPerf
// and is not mistaken for a table without entries.
std::string LoadText(std::string_view name) {
  auto* asset = engine::BuiltinResources::Load<engine::TextAsset>(name);
  if (asset == nullptr) {
    const std::string message = "no illegal " + std::string(name) + ".json";
    engine::Log::Error(message);
    throw IOException(message);
  }
  return asset->GetText();
}

template <class T>
std::vector<T> LoadArray(std::string_view name) {
  // A text such as [{"cpu":"x"}] becomes {"array":[{"cpu":"x"}]}, which ArrayOf can map.
  return engine::JsonUtility::FromJson<ArrayOf<T>>("{\"array\":" + LoadText(name) + "}").array;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A resource already registered under the name wins, so an app can replace a built-in table by
// adding its own first. It also makes repeated calls harmless. The factory holds its own copy of
// the text and creates the asset when it is run.
void AddText(std::string name, std::string_view json) {
  if (engine::BuiltinResources::Contains(name)) return;
  engine::BuiltinResources::Add(std::move(name), [text = std::string(json)]() -> engine::Object* {
    return engine::Object::New<engine::TextAsset>(text);
  });
}

}  // namespace

// The strings are the JSON keys and have to agree with the table texts above. The table is built
// once, on first use, and shared.
const engine::FieldTable<Android>& Android::Fields() {
  static const auto table = engine::FieldTable<Android>()
                                .Add("cpu", &Android::cpu)
                                .Add("gpu", &Android::gpu)
                                .Add("memory", &Android::memory)
                                .Add("screen", &Android::screen);
  return table;
}

const engine::FieldTable<Ios>& Ios::Fields() {
  static const auto table = engine::FieldTable<Ios>()
                                .Add("ix", &Ios::ix)
                                .Add("i8p", &Ios::i8p)
                                .Add("i8", &Ios::i8)
                                .Add("i7p", &Ios::i7p)
                                .Add("i7", &Ios::i7)
                                .Add("i6p", &Ios::i6p)
                                .Add("i6", &Ios::i6)
                                .Add("i5s", &Ios::i5s)
                                .Add("i5", &Ios::i5)
                                .Add("i5c", &Ios::i5c)
                                .Add("se", &Ios::se);
  return table;
}

// "android" and "ios" are nested records, mapped by their own field tables.
const engine::FieldTable<RateConfig>& RateConfig::Fields() {
  static const auto table = engine::FieldTable<RateConfig>()
                                .Add("android", &RateConfig::android)
                                .Add("ios", &RateConfig::ios)
                                .Add("version", &RateConfig::version);
  return table;
}

const engine::FieldTable<PhoneCpuPerf>& PhoneCpuPerf::Fields() {
  static const auto table = engine::FieldTable<PhoneCpuPerf>()
                                .Add("brand", &PhoneCpuPerf::brand)
                                .Add("name", &PhoneCpuPerf::name)
                                .Add("cpu", &PhoneCpuPerf::cpu)
                                .Add("avgscore", &PhoneCpuPerf::avgscore);
  return table;
}

const engine::FieldTable<CpuCpuPerf>& CpuCpuPerf::Fields() {
  static const auto table = engine::FieldTable<CpuCpuPerf>()
                                .Add("cpu", &CpuCpuPerf::cpu)
                                .Add("board", &CpuCpuPerf::board)
                                .Add("avgscore", &CpuCpuPerf::avgscore);
  return table;
}

const engine::FieldTable<GpuPerf>& GpuPerf::Fields() {
  static const auto table = engine::FieldTable<GpuPerf>()
                                .Add("brand", &GpuPerf::brand)
                                .Add("name", &GpuPerf::name)
                                .Add("gpu_name", &GpuPerf::gpu_name)
                                .Add("avgscore", &GpuPerf::avgscore);
  return table;
}

void FQPerf::RegisterBuiltinTables() {
  AddText("config", kConfigJson);
  AddText("cpu1", kPhoneCpuJson);
  AddText("cpu2", kCpuCpuJson);
  AddText("gpu", kGpuJson);
}

// The configuration is a JSON object and is read directly, while the other three are bare arrays
// and need LoadArray.
FQPerf::FQPerf() {
  m_configData = engine::JsonUtility::FromJson<RateConfig>(LoadText("config"));
  m_phoneCpuPerf = LoadArray<PhoneCpuPerf>("cpu1");
  m_cpuCpuPerf = LoadArray<CpuCpuPerf>("cpu2");
  m_gpuPerf = LoadArray<GpuPerf>("gpu");
}

// Goes from the most specific evidence to the least: the phone model, then the processor's board,
// then the number of processors.
int FQPerf::CalcCpuScore() const {
  const DeviceInfo& device = DeviceInfo::Current();
  for (const PhoneCpuPerf& phone : m_phoneCpuPerf) {
    // Both texts must occur in the model: "samsung SM-G9730" scores 92, but "SM-G9730" alone does
    // not match.
    if (Contains(device.deviceModel, phone.name) && Contains(device.deviceModel, phone.brand)) {
      // The cast drops any fraction of the table's score.
      return static_cast<int>(phone.avgscore);
    }
  }
  // Asked only after no phone matched, which spares a known phone the Java call.
  const std::string cpuName = GetCpuJni::Get();
  for (const CpuCpuPerf& cpu : m_cpuCpuPerf) {
    if (Contains(cpuName, cpu.board)) return static_cast<int>(cpu.avgscore);
  }
  // Eight processors give 80; ten or more give 100.
  return std::min(device.processorCount * 10, 100);
}

int FQPerf::CalcGpuScore() const {
  const DeviceInfo& device = DeviceInfo::Current();
  for (const GpuPerf& gpu : m_gpuPerf) {
    if (Contains(device.graphicsDeviceName, gpu.name)) return static_cast<int>(gpu.avgscore);
  }
  // With the default record, 2048 / 20 is 102 and (50 + 102) / 2 gives 76.
  return std::min((device.graphicsShaderLevel + device.graphicsMemorySize / 20) / 2, 100);
}

// Integer division makes the score move in steps. The upper bands meet at their borders: 2048 MB
// gives 1024 / 50 + 70 = 90, the same as 2049 MB with 1 / 1000 + 90. The default 8192 MB gives 6 +
// 90 = 96.
int FQPerf::CalcMemoryScore() const {
  const int m = DeviceInfo::Current().systemMemorySize;
  if (m > 2048) return (m - 2048) / 1000 + 90;
  if (m > 1024) return (m - 1024) / 50 + 70;
  if (m > 512) return (m - 512) / 25 + 50;
  return m / 10;
}

// More pixels give a lower score, since they are more work to draw. For 1920 x 1080, p is 2073,
// its root is cut to 45 and 800 / 45 gives 17.
int FQPerf::CalcScreenScore() const {
  const engine::Resolution resolution = engine::Screen::GetCurrentResolution();
  // Widened before the multiplication, so a large resolution cannot overflow int.
  const long long p = static_cast<long long>(resolution.width) * resolution.height / 1000;
  const int r = static_cast<int>(std::sqrt(static_cast<double>(p)));
  // The root is zero when width * height is below 1000, for example with no screen size; the test
  // prevents a division by zero.
  return r == 0 ? 0 : 800 / r;
}

// The built-in weights add up to 100, which makes this a weighted average; other weights would
// change the scale. Dividing once at the end loses less to rounding. Partial scores 80, 76, 96 and
// 17 give (3200 + 2280 + 1920 + 170) / 100 = 75.
int FQPerf::CalcScoreA() const {
  const Android& w = m_configData.android;
  const int cpu = CalcCpuScore();
  const int gpu = CalcGpuScore();
  const int memory = CalcMemoryScore();
  const int screen = CalcScreenScore();
  return (cpu * w.cpu + gpu * w.gpu + memory * w.memory + screen * w.screen) / 100;
}

}  // namespace kx
