// The one-string JSON lists that scripts hand over: any text gives a text, and the list that
// SerializeStringList writes for any string reads back to that string.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/Util.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)kx::Util::DeserializeStringList(std::optional<std::string>(text));
  if (kx::Util::DeserializeStringList(kx::Util::SerializeStringList(text)) != text) std::abort();
  return 0;
}
