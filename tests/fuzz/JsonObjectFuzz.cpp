// JSON maps read from SDK messages: any bytes give a map or none; a map writes back as JSON that
// reads again as a map (numbers may come back one unit in the last place off, so the texts are not
// compared), and its getters answer or throw the system's errors only.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/Exceptions.h"
#include "core/JsonObject.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const kx::JsonObject json(text);
  if (json.Dict() == nullptr) return 0;
  const std::string again = json.Serialize();
  const kx::JsonObject reread(again);
  if (reread.Dict() == nullptr || reread.Dict()->Count() != json.Dict()->Count()) std::abort();
  for (const auto& [key, value] : json.Dict()->Entries()) {
    (void)value.ToString();
    (void)json.GetBool(key);
    (void)json.GetInt(key);
    (void)json.GetFloat(key);
    try {
      (void)json.GetJsonObject(key).ToString();
    } catch (const kx::InvalidCastException&) {
    } catch (const kx::NullReferenceException&) {
    }
  }
  return 0;
}
