#pragma once
// Reads a JSON array of plain records with the engine's JSON utility, which reads objects only: the
// text becomes the member "array" of an object first.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/FieldTable.h"
#include "engine/core/JsonUtility.h"

namespace kx {

class JsonHelper {
 public:
  template <class T>
  struct Wrapper {
    std::vector<T> array;

    static const engine::FieldTable<Wrapper>& Fields() {
      static const auto table = engine::FieldTable<Wrapper>().Add("array", &Wrapper::array);
      return table;
    }
  };

  // The JSON utility's ArgumentException passes on for malformed text.
  template <class T>
  static std::vector<T> getJsonArray(std::string_view json) {
    return engine::JsonUtility::FromJson<Wrapper<T>>(Wrap(json)).array;
  }

  // "{ \"array\": " + json + "}"
  static std::string Wrap(std::string_view json) {
    std::string text = "{ \"array\": ";
    text += json;
    text += '}';
    return text;
  }
};

}  // namespace kx
