#include "platform/SecretMasker.h"

#include <array>
#include <cstddef>

namespace kx {

namespace {

constexpr std::array<std::string_view, 5> kSecretKeys = {"token", "pword", "pwd", "password", "Password"};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The end of the JSON string whose opening quote is at `open` (one past its closing quote, or the
// text's end when it is not closed), and its raw content between the quotes.
std::size_t StringEnd(std::string_view text, std::size_t open) {
  std::size_t i = open + 1;
  while (i < text.size()) {
    if (text[i] == '\\') {
      i += 2;
    } else if (text[i] == '"') {
      return i + 1;
    } else {
      ++i;
    }
  }
  return text.size();
}

// One past the end of the JSON value starting at `start`: a string, an object or array (brackets
// matched outside strings), or a bare scalar up to the next delimiter.
std::size_t ValueEnd(std::string_view text, std::size_t start) {
  if (start >= text.size()) return start;
  const char first = text[start];
  if (first == '"') return StringEnd(text, start);
  if (first == '{' || first == '[') {
    int depth = 0;
    std::size_t i = start;
    while (i < text.size()) {
      const char c = text[i];
      if (c == '"') {
        i = StringEnd(text, i);
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') {
        if (--depth == 0) return i + 1;
      }
      ++i;
    }
    return text.size();
  }
  std::size_t i = start;
  while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']' && !IsSpace(text[i])) ++i;
  return i;
}

// JSON members whose key is a secret get their value replaced by the mask as a JSON string.
std::string MaskJson(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '"') {
      out.push_back(text[i++]);
      continue;
    }
    const std::size_t end = StringEnd(text, i);
    const std::string_view key = text.substr(i + 1, end >= i + 2 ? end - i - 2 : 0);
    out.append(text.substr(i, end - i));
    i = end;
    std::size_t colon = i;
    while (colon < text.size() && IsSpace(text[colon])) ++colon;
    if (colon >= text.size() || text[colon] != ':' || !SecretMasker::IsSecretKey(key)) continue;
    std::size_t value = colon + 1;
    while (value < text.size() && IsSpace(text[value])) ++value;
    out.append(text.substr(i, value - i));
    if (value >= text.size()) {
      i = value;
      continue;
    }
    out.push_back('"');
    out.append(SecretMasker::kMask);
    out.push_back('"');
    i = ValueEnd(text, value);
  }
  return out;
}

bool EndsQueryValue(char c) { return c == '&' || c == '#' || c == '"' || c == '\'' || IsSpace(c); }

// Query parameters (after '?' or '&') whose name is a secret get their value replaced by the mask.
std::string MaskQuery(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    out.push_back(c);
    ++i;
    if (c != '?' && c != '&') continue;
    std::size_t eq = i;
    while (eq < text.size() && text[eq] != '=' && !EndsQueryValue(text[eq]) && text[eq] != '?') ++eq;
    if (eq >= text.size() || text[eq] != '=' || !SecretMasker::IsSecretKey(text.substr(i, eq - i))) continue;
    out.append(text.substr(i, eq + 1 - i));
    std::size_t end = eq + 1;
    while (end < text.size() && !EndsQueryValue(text[end])) ++end;
    out.append(SecretMasker::kMask);
    i = end;
  }
  return out;
}

}  // namespace

bool SecretMasker::IsSecretKey(std::string_view key) {
  for (std::string_view secret : kSecretKeys) {
    if (key == secret) return true;
  }
  return false;
}

std::string SecretMasker::Mask(std::string_view text) { return MaskQuery(MaskJson(text)); }

}  // namespace kx
