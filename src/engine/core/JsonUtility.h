#pragma once
// JSON for plain records described by a field table (engine/core/FieldTable.h).
//
// Reading is forgiving, as content and caches from older versions must still load: unknown keys are
// ignored, missing keys keep the record's values, and a value of the wrong kind for its field is
// skipped. Numbers move between integer and floating fields when the value survives exactly (3.0 fills
// an int, 3.5 does not). Only text that is not JSON at all, or whose top level is not an object, throws
// ArgumentException.

#include <string>
#include <string_view>

#include "engine/core/FieldTable.h"

namespace engine {

class JsonUtility {
 public:
  // Fields in table order. Non-finite floats are written as null (JSON has no form for them).
  template <FieldRecord T>
  static std::string ToJson(const T& record, bool pretty = false) {
    return WriteRecord(&record, T::Fields(), pretty);
  }

  template <FieldRecord T>
  static T FromJson(std::string_view text, NameMatch match = NameMatch::Exact) {
    T record{};
    ReadRecord(text, &record, T::Fields(), match);
    return record;
  }

  // Only the keys present change the record; a vector present in the text replaces the vector.
  // The record is untouched when the text throws.
  template <FieldRecord T>
  static void FromJsonOverwrite(std::string_view text, T& record, NameMatch match = NameMatch::Exact) {
    ReadRecord(text, &record, T::Fields(), match);
  }

  // The untyped forms, for callers that hold a field list rather than a type.
  static std::string WriteRecord(const void* record, const FieldList& fields, bool pretty);
  static void ReadRecord(std::string_view text, void* record, const FieldList& fields, NameMatch match);
};

}  // namespace engine
