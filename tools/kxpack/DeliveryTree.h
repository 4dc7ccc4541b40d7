#pragma once
// The delivery network of a content folder as one folder tree that a static web server serves both
// as the configuration domain and as every delivery node (docs/delivery.md). Its description is a
// JSON file in the content folder (delivery.json by default; // comments allowed):
//
//   {"product": "vek_us_cn", "channel": "kxrt_pc", "appVersion": "1.0.0",
//    "nodes": ["A$127.0.0.1:8080"],
//    "clientConf": {"res_url": "/res/", "res_version": "1", "server_list_version": "1", ...},
//    "mainPackage": "main.pkg",
//    "patches": [{"name": "0_1.pkg", "overlay": "delivery/0_1"}],
//    "serverList": {"servers": [{"id": "1", "name": "Demo", "address": "{server}"}]}}
//
// "clientConf" holds client-configuration fields by name, every value a string; "cdn_list" is made
// from "nodes" (LABEL$HOST:PORT, the label optional). The main package is the whole content as
// `kxpack build` packs it. A patch is the content with the files of its overlay folder (inside the
// content folder) put in place of, or beside, the content's own: it holds the bundles (and the
// manifest bundle, when that changes) whose bytes then differ from the main package's. The patch
// list's MaxVersion is the highest version the patch names give. "serverList" is written as
// "serverlist.json" into the server-list package; an address "{server}" stands for the game server
// the client is given, unless the tree is built with a server address.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kxpack {

struct DeliveryOptions {
  std::filesystem::path description;  // empty: CONTENT_DIR/delivery.json
  std::vector<std::string> nodes;     // LABEL$HOST:PORT or HOST:PORT; empty: the description's
  std::string server;                 // HOST:PORT put in place of "{server}"; empty: kept
};

struct DeliveryFile {
  std::string path;  // relative to the tree, '/' between folders
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::string what;  // "client configuration", "patch list", "main package", "patch", "server list"
};

struct DeliveryResult {
  std::vector<DeliveryFile> files;  // in the order above, patches in list order
  std::int32_t maxVersion = 0;
  std::string cdnList;
};

class DeliveryTree {
 public:
  static constexpr const char* DefaultFileName = "delivery.json";
  static constexpr const char* ServerPlaceholder = "{server}";
  static constexpr const char* ServerListEntry = "serverlist.json";

  // Builds the tree into outDir, replacing what was there in one rename once everything is built
  // and has passed the client's own readers (the client configuration, the patch list, the chain
  // a first install fetches). Throws engine exceptions naming what is at fault: FormatException
  // (the description, a tree the client's readers refuse), ArgumentException (a bad node, server
  // or overlay), IOException (a file that cannot be read or written); ContentPacker's for the
  // content itself.
  static DeliveryResult Build(const std::filesystem::path& contentDir, const std::filesystem::path& outDir,
                              const DeliveryOptions& options = {});
};

}  // namespace kxpack
