/*
 * Parses a text into a RapidJSON document and then measures the nesting of the finished tree with
 * an explicit work list instead of recursion.
 */
#include "core/JsonParse.h"

#include <utility>
#include <vector>

namespace kx {

namespace {

bool WithinDepth(const rapidjson::Value& root) {
  std::vector<std::pair<const rapidjson::Value*, int>> pending{{&root, 0}};
  while (!pending.empty()) {
    // Copied, because pop_back destroys the entry. The depth counts enclosing containers: in
    // "[[1]]" the outer array has 0, the inner 1.
    const auto [value, depth] = pending.back();
    pending.pop_back();
    if (value->IsArray()) {
      if (depth + 1 > kMaxJsonDepth) return false;
      for (const rapidjson::Value& item : value->GetArray()) {
        if (item.IsArray() || item.IsObject()) pending.emplace_back(&item, depth + 1);
      }
    } else if (value->IsObject()) {
      if (depth + 1 > kMaxJsonDepth) return false;
      for (const auto& member : value->GetObject()) {
        if (member.value.IsArray() || member.value.IsObject()) pending.emplace_back(&member.value, depth + 1);
      }
    }
  }
  return true;
}

}  // namespace

bool ParseJsonText(rapidjson::Document& document, std::string_view text) {
  document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
  if (!document.HasParseError() && WithinDepth(document)) return true;
  // A text nested too deep has parsed successfully, so its tree must be dropped here.
  document.SetNull();
  return false;
}

}  // namespace kx
