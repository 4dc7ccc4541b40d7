// Records read from caches and content: any bytes either fill the record or throw ArgumentException.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Exceptions.h"
#include "engine/core/JsonUtility.h"

namespace {

// Drives arbitrary bytes through the JSON field mapping: the text is read into an Outer, and a
// record that was filled is written out and read once more. Outer holds Inner both directly and in
// a list, so one input can reach scalars, nested records and arrays.
struct Inner {
  std::string m_name;
  std::vector<float> m_values;
  static const engine::FieldTable<Inner>& Fields() {
    static const auto table = engine::FieldTable<Inner>().Add("m_name", &Inner::m_name).Add("m_values", &Inner::m_values);
    return table;
  }
};

struct Outer {
  bool m_flag = false;
  int m_count = 0;
  std::int64_t m_big = 0;
  std::uint32_t m_mask = 0;
  double m_ratio = 0;
  Inner m_inner;
  std::vector<Inner> m_list;
  std::vector<std::string> m_tags;
  static const engine::FieldTable<Outer>& Fields() {
    // Built once, on the first call. A new member needs its own Add here to be part of the
    // mapping.
    static const auto table = engine::FieldTable<Outer>()
                                  .Add("m_flag", &Outer::m_flag)
                                  .Add("m_count", &Outer::m_count)
                                  .Add("m_big", &Outer::m_big)
                                  .Add("m_mask", &Outer::m_mask)
                                  .Add("m_ratio", &Outer::m_ratio)
                                  .Add("m_inner", &Outer::m_inner)
                                  .Add("m_list", &Outer::m_list)
                                  .Add("m_tags", &Outer::m_tags);
    return table;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The view borrows the fuzzer's buffer and carries its length, since the input has no
  // terminating zero and may contain zero bytes.
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Only ArgumentException counts as a refusal; another exception type escapes and ends the run as
  // a crash.
  try {
    Outer record = engine::JsonUtility::FromJson<Outer>(text, engine::NameMatch::IgnoreCase);
    // What was read must write back and read again.
    std::string again = engine::JsonUtility::ToJson(record);
    (void)engine::JsonUtility::FromJson<Outer>(again);
  } catch (const engine::ArgumentException&) {
  }
  return 0;
}
