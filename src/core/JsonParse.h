#pragma once
// JSON texts from outside (SDK messages, texts that scripts hand over) are parsed with RapidJSON's
// iterative parser, so nesting never reaches the call stack, and refused when arrays and objects
// nest deeper than kMaxJsonDepth, so that the walks over a parsed value (conversion, writing,
// destruction) may recurse.

#include <rapidjson/document.h>

#include <string_view>

namespace kx {

// A text at the top level counts 0; "[1]" and "{}" count 1.
inline constexpr int kMaxJsonDepth = 256;

// False when the text is not JSON or nests deeper than kMaxJsonDepth; the document is then null.
bool ParseJsonText(rapidjson::Document& document, std::string_view text);

}  // namespace kx
