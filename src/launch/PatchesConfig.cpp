/*
 * Turns the text of a patch list into MainPkg and Patch records, all or nothing. FromJSON hands
 * the text to Parse, which fills a local PatchesConfig and throws at the first value it can't
 * accept, so a half-filled list never reaches the caller. Text fetches a string member, Number and
 * Unsigned convert it, and SafeName checks a name before it is joined to a folder. Patch names are
 * then split by Patch::ParseName, main package names by MainPkg::TypeOfName.
 */
#include "launch/PatchesConfig.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <charconv>

#include "core/Logger.h"
#include "engine/core/Exceptions.h"
#include "launch/SafeFiles.h"

namespace kx {

namespace {

using engine::FormatException;

// A member's text; the default when the member is absent. Any other kind of value is an error.
std::string Text(const rapidjson::Value& object, const char* key, std::string_view fallback) {
  // The fallback covers only a missing member: an explicit JSON null is present, is not a string,
  // and throws.
  const auto it = object.FindMember(key);
  if (it == object.MemberEnd()) return std::string(fallback);
  if (!it->value.IsString()) throw FormatException(std::string("\"") + key + "\" is not a string");
  return std::string(it->value.GetString(), it->value.GetStringLength());
}

template <class T>
T Number(const std::string& text, const char* what) {
  // from_chars stops at the first character it can't use, so the end pointer must reach the end of
  // the text: "12a" fails although 12 was read. A value too large for T fails through ec, as
  // "4294967296" does for 32 unsigned bits.
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    throw FormatException(std::string(what) + " is not a number: " + text);
  }
  return value;
}

std::uint32_t Unsigned(const std::string& text, const char* what) {
  // from_chars would take a leading '-' for no unsigned type, but be explicit about it.
  if (!text.empty() && text[0] == '-') throw FormatException(std::string(what) + " is not a number: " + text);
  return Number<std::uint32_t>(text, what);
}

std::string SafeName(const rapidjson::Value& item) {
  std::string name = Text(item, "Name", "");
  if (!IsSafeFileName(name)) throw FormatException("unsafe package name: \"" + name + "\"");
  return name;
}

PatchesConfig Parse(std::string_view text, const PatchesConfig::Folders& folders) {
  rapidjson::Document doc;
  doc.Parse(text.data(), text.size());
  if (doc.HasParseError()) {
    throw FormatException(std::string("bad JSON at offset ") + std::to_string(doc.GetErrorOffset()) + ": " +
                          rapidjson::GetParseError_En(doc.GetParseError()));
  }
  // Must come before the lookups below, as FindMember requires an object.
  if (!doc.IsObject()) throw FormatException("the patch list is not an object");
  PatchesConfig config;
  const std::string maxVersion = Text(doc, "MaxVersion", "0");
  const auto packages = doc.FindMember("Package");
  const auto patches = doc.FindMember("Patch");
  // A missing MaxVersion has already become "0" and passes; only one present as "" is rejected
  // here. Both arrays must be present, though they may be empty.
  if (maxVersion.empty() || packages == doc.MemberEnd() || patches == doc.MemberEnd()) {
    throw FormatException("the patch list lacks MaxVersion, Package or Patch");
  }
  if (!packages->value.IsArray() || !patches->value.IsArray()) {
    throw FormatException("Package and Patch must be arrays");
  }
  config.MaxVersion = Number<std::int32_t>(maxVersion, "MaxVersion");

  for (const rapidjson::Value& item : packages->value.GetArray()) {
    if (!item.IsObject()) throw FormatException("a Package item is not an object");
    auto pkg = std::make_shared<MainPkg>();
    pkg->Name = SafeName(item);
    pkg->Size = Unsigned(Text(item, "Size", "0"), "Size");
    const auto segCrc = item.FindMember("SegCrc");
    if (segCrc != item.MemberEnd()) {
      if (!segCrc->value.IsArray()) throw FormatException("SegCrc is not an array");
      for (const rapidjson::Value& crc : segCrc->value.GetArray()) {
        if (!crc.IsString()) throw FormatException("a SegCrc entry is not a string");
        pkg->SegCrc.emplace_back(crc.GetString(), crc.GetStringLength());
      }
    }
    // The downloader needs one CRC per segment; a list that cannot be fetched is no list.
    const std::uint64_t segments = (std::uint64_t{pkg->Size} + MainPkg::kSegmentSize - 1) / MainPkg::kSegmentSize;
    // The count is the size divided by the segment size, rounded up: 20,000,000 bytes give 3
    // segments. It is worked out in 64 bits because adding kSegmentSize - 1 to a size near 4 GiB
    // would wrap in 32.
    if (pkg->Size == 0 || pkg->SegCrc.size() != segments) {
      throw FormatException("main package " + pkg->Name + ": " + std::to_string(pkg->SegCrc.size()) +
                            " segment CRCs for " + std::to_string(pkg->Size) + " bytes");
    }
    // Called only for its exception; the CRCs stay stored as text.
    for (const std::string& crc : pkg->SegCrc) Unsigned(crc, "SegCrc");
    pkg->Path = folders.MainPkgsHomePath + pkg->Name;
    pkg->Type = MainPkg::TypeOfName(pkg->Name);
    config.MainPkgs.push_back(std::move(pkg));
  }

  for (const rapidjson::Value& item : patches->value.GetArray()) {
    if (!item.IsObject()) throw FormatException("a Patch item is not an object");
    auto patch = std::make_shared<Patch>();
    patch->Name = SafeName(item);
    // Unlike a main package, a patch may leave out its size or CRC, which then stay 0.
    patch->Crc = Unsigned(Text(item, "Crc", "0"), "Crc");
    patch->Size = Unsigned(Text(item, "Size", "0"), "Size");
    patch->Path = folders.PatchesHomePath + patch->Name;
    // Throws when the version part is not a number, so one such name rejects the whole list.
    Patch::NameInfo info = Patch::ParseName(patch->Name);
    patch->Type = std::move(info.Type);
    patch->Version = info.Version;
    // The linear search keeps the order of first appearance, which a set would lose. The empty
    // type counts too: "3.pkg" followed by "sound_4.pkg" gives "" and "sound".
    if (std::find(config.PatchTypes.begin(), config.PatchTypes.end(), patch->Type) == config.PatchTypes.end()) {
      config.PatchTypes.push_back(patch->Type);
    }
    // Copied because the record is moved into the map call, and the message below still needs the
    // name if the insertion is refused.
    const std::string name = patch->Name;
    if (!config.Patches.emplace(name, std::move(patch)).second) {
      throw FormatException("two patches named " + name);
    }
  }
  return config;
}

}  // namespace

std::optional<PatchesConfig> PatchesConfig::FromJSON(std::string_view text, const Folders& folders) {
  // Empty text gives no list and, unlike the failures caught below, logs nothing.
  if (text.empty()) return std::nullopt;
  try {
    return Parse(text, folders);
  } catch (const std::exception& e) {
    Logger::LogException(e);
    return std::nullopt;
  }
}

// Null for an unknown name. The pointer shares the record held in the map, so changes made through
// it show in this list.
PatchPtr PatchesConfig::FindPatchByName(const std::string& name) const {
  const auto it = Patches.find(name);
  return it == Patches.end() ? nullptr : it->second;
}

}  // namespace kx
