/*
 * Gathers helpers for scripts and game code: logging, a cached performance score, screen sizing,
 * screenshots and small text and JSON conversions. The sizing methods share static sizes:
 * UpdateDesignContentScale fills the scaled and device sizes, and SetResolutionLow and
 * SetResolutionHigh then apply one of them, so it has to run first. Methods that use the cached
 * score or those sizes first register ResetForTests, which puts that state back to its starting
 * values. The text helpers depend on their input alone.
 */
#include "core/Util.h"

#include <cmath>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "core/Exceptions.h"
#include "core/JsonParse.h"
#include "core/SingletonRegistry.h"
#include "core/Utf8.h"
#include "core/UtilManager.h"
#include "engine/core/Application.h"
#include "engine/render/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/math/Mathf.h"
#include "engine/render/Screen.h"
#include "platform/FQPerf.h"
#include "platform/ScreenCapruerUtil.h"

namespace kx {

namespace {

void EnsureRegistered() {
  // The function-local static runs the registration once, however many methods call this.
  static const bool registered = [] {
    SingletonRegistry::Register(&Util::ResetForTests);
    return true;
  }();
  (void)registered;
}

}  // namespace

// The values double as markers: a score of -1 means not yet computed, a scaled size of 0 by 0 lets
// UpdateDesignContentScale compute one, and a current size of -1 by -1 matches no real size, so
// the next resolution switch is not skipped.
void Util::ResetForTests() {
  m_calcScore = -1;
  GameWidth = 1136;
  GameHeight = 640;
  scaleWidth = 0;
  scaleHeight = 0;
  DeviceWidth = 1136;
  DeviceHeight = 640;
  Game_Current_Width = -1;
  Game_Current_Height = -1;
}

void Util::Print(const Value& obj) { engine::Log::Info("LUA: " + obj.ToString()); }
void Util::Warn(const Value& obj) { engine::Log::Warning("LUA: " + obj.ToString()); }
void Util::Error(const Value& obj) { engine::Log::Error("LUA: " + obj.ToString()); }

void Util::Quit() { engine::Application::Quit(); }

int Util::GetCalcScore() {
  EnsureRegistered();
  // A score of zero or more is kept for later calls; a negative result from CalcScore would be
  // computed again.
  if (m_calcScore < 0) {
    // Set first, so a failing table load leaves an emulator-like score instead of retrying forever.
    m_calcScore = 101;
    if (!UtilManager::IsEmulator()) {
      FQPerf perf;
      m_calcScore = perf.CalcScore();
      engine::Log::Info("!!!!!!!!!!!!!!!!!!!非模拟器   " + std::to_string(m_calcScore));
    }
  }
  return m_calcScore;
}

// With w x h the display and gw x gh the design size (all in 32-bit floats): the design is widened
// (or heightened) to the display's aspect; when that is narrower than the display, it becomes the
// scaled size. A scaled size already present has its width's parity flipped. Without a fresh
// computation the scaled size is the design size, so a second call always yields the design size.
void Util::UpdateDesignContentScale() {
  EnsureRegistered();
  bool computed = false;
  const engine::Resolution display = engine::Screen::GetCurrentResolution();
  if (scaleWidth == 0 && scaleHeight == 0) {
    const float w = static_cast<float>(display.width);
    const float h = static_cast<float>(display.height);
    int gw = GameWidth;
    int gh = GameHeight;
    const float screenAspect = w / h;
    const float designAspect = static_cast<float>(gw) / static_cast<float>(gh);
    // Just one side grows, so the design area is never cropped. A 2400x1080 display with an
    // 1136x640 design has aspect 2.222, and 2.222 * 640 floors to a width of 1422.
    if (designAspect < screenAspect) {
      const float widened = screenAspect * static_cast<float>(gh);
      gw = engine::Mathf::FloorToInt(widened);  // saturating: a zero-height display is infinitely wide
    } else if (designAspect > screenAspect) {
      const float heightened = static_cast<float>(gw) / screenAspect;
      gh = engine::Mathf::FloorToInt(heightened);
    }
    // A ratio of 1 or more means the fitted design is at least as wide as the display, so there is
    // nothing to gain from scaling and the design size is used. A display width of 0 ends there
    // too, as the division gives infinity.
    const float ratio = static_cast<float>(gw) / w;
    if (ratio < 1.0f) {
      scaleWidth = gw;
      scaleHeight = gh;
      computed = true;
    }
  }
  if (scaleWidth >= 1 && scaleHeight >= 1) {
    // Odd widths go down and even ones up, so the 1422 of the example becomes 1423. On a later
    // call the change is overwritten below, because computed is then false.
    scaleWidth += (scaleWidth % 2 != 0) ? -1 : 1;
  }
  if (!computed) {
    scaleWidth = GameWidth;
    scaleHeight = GameHeight;
  }
  // Read from the display on every call, whichever way the scaled size was chosen.
  DeviceWidth = display.width;
  DeviceHeight = display.height;
  engine::Log::Info("手机分辨率 " + std::to_string(DeviceWidth) + "*" + std::to_string(DeviceHeight));
  engine::Log::Info("游戏实际分辨率 " + std::to_string(scaleWidth) + "*" + std::to_string(scaleHeight));
}

void Util::SetResolutionLow() {
  EnsureRegistered();
  // Skips the switch when this size was the last one applied. Both resolution methods record their
  // size in the same pair, so alternating between them does go through.
  if (scaleWidth == Game_Current_Width && scaleHeight == Game_Current_Height) return;
  Game_Current_Width = scaleWidth;
  Game_Current_Height = scaleHeight;
  engine::Log::Info("SetResolutionLow = " + std::to_string(scaleWidth) + "  " + std::to_string(scaleHeight));
  engine::Screen::SetResolution(scaleWidth, scaleHeight, true);
}

void Util::SetResolutionHigh() {
  EnsureRegistered();
  if (DeviceWidth == Game_Current_Width && DeviceHeight == Game_Current_Height) return;
  Game_Current_Width = DeviceWidth;
  Game_Current_Height = DeviceHeight;
  engine::Log::Info("SetResolutionHigh = " + std::to_string(DeviceWidth) + "  " + std::to_string(DeviceHeight));
  engine::Screen::SetResolution(DeviceWidth, DeviceHeight, true);
}

// Measures, in design units, how far the screen extends beyond the design area once the tighter
// side is fitted. isWidth tells the caller which axis the result belongs to; equal ratios report
// width and 0.
float Util::GetCutoutSize(bool& isWidth) {
  const float w = static_cast<float>(engine::Screen::GetWidth());
  const float h = static_cast<float>(engine::Screen::GetHeight());
  const float gw = static_cast<float>(GameWidth);
  const float gh = static_cast<float>(GameHeight);
  const float heightRatio = h / gh;
  const float widthRatio = w / gw;
  if (heightRatio > widthRatio) {
    isWidth = false;
    const float scale = gw / w;
    const float scaledHeight = scale * h;
    // The whole excess height, not half: an 1136x800 screen with an 1136x640 design gives 160.
    return scaledHeight - gh;
  }
  isWidth = true;
  const float scaledWidth = w / heightRatio;
  const float extra = scaledWidth - gw;
  // Half the excess, the share of one side: 2400x1080 with an 1136x640 design scales to a width of
  // 1422.2, leaving 286.2 over, and the result is about 143.1.
  return extra * 0.5f;
}

std::string Util::ExchangeFullChars(const std::optional<std::string>& input) {
  if (!input) throw ArgumentNullException("ExchangeFullChars needs a string", "input");
  const std::string& s = *input;
  std::string out;
  // Enough for any result, since a replacement turns three bytes into one and the rest keeps its
  // length.
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto lead = static_cast<unsigned char>(s[i]);
    // Only three-byte sequences can hold the units that change; everything else is copied as is.
    if ((lead & 0xF0) == 0xE0 && i + 2 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) & 0xC0) == 0x80) {
      // Four bits come from the lead byte and six from each of the others: EF BC A1 gives U+FF21,
      // which less 0xFEE0 is 0x41, 'A'.
      const char32_t c = ((lead & 0x0F) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6) |
                         (static_cast<unsigned char>(s[i + 2]) & 0x3F);
      if (c == 0x3000) {
        out += ' ';
      } else if (c >= 0xFF01 && c <= 0xFF5E) {
        utf8::Append(out, c - 0xFEE0);
      } else {
        out.append(s, i, 3);
      }
      i += 3;
      continue;
    }
    // Truncated or malformed sequences also pass through here one byte at a time, so they come out
    // unchanged.
    out += s[i];
    ++i;
  }
  return out;
}

void Util::ScreenShot(const std::string& path) {
  engine::Camera* camera = UtilManager::GetMainCamera();
  if (camera == nullptr || camera->GetGameObject() == nullptr) {
    throw InvalidOperationException("Util.ScreenShot needs UtilManager's main camera");
  }
  engine::GameObject* go = camera->GetGameObject();
  auto* capture = go->GetComponent<ScreenCapruerUtil>();
  // The component stays on the camera's object, so later screenshots reuse it.
  if (capture == nullptr) capture = go->AddComponent<ScreenCapruerUtil>();
  capture->ScreenShot(path);
}

// Wraps the text as the one element of a JSON array, so abc becomes ["abc"]. The length is passed
// explicitly, which keeps embedded zero bytes.
std::string Util::SerializeStringList(const std::string& s) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartArray();
  writer.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
  writer.EndArray();
  return std::string(buffer.GetString(), buffer.GetSize());
}

// Gives the first element of a JSON array as text and ignores the rest: ["a","b"] gives a. Missing
// input, text that does not parse, a value that is not an array and an empty array all give an
// empty string.
std::string Util::DeserializeStringList(const std::optional<std::string>& s) {
  if (!s) return "";
  rapidjson::Document doc;
  // Bounded depth: the first element is written back recursively.
  if (!ParseJsonText(doc, *s) || !doc.IsArray() || doc.Empty()) return "";
  const rapidjson::Value& first = doc[0];
  if (first.IsString()) return std::string(first.GetString(), first.GetStringLength());
  if (first.IsNull()) return "";
  if (first.IsBool()) return first.GetBool() ? "True" : "False";
  // The integer tests come before IsNumber, which is true for integers as well; going through
  // double would lose digits beyond 2^53. IsUint64 catches values above the signed range.
  if (first.IsInt64()) return std::to_string(first.GetInt64());
  if (first.IsUint64()) return std::to_string(first.GetUint64());
  if (first.IsNumber()) return Value(first.GetDouble()).ToString();
  // What remains is an object or an array, returned as compact JSON text.
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  first.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

// Copies the string's bytes one for one, without a terminator; a negative char wraps to its
// unsigned value, so -1 becomes 255.
std::vector<std::uint8_t> Util::GetBytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace kx
