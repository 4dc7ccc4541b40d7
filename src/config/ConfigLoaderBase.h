#pragma once
// The base of every configuration-table loader. A table is an XML text asset in a bundle:
//
//   <Table>
//     <Row ID="1" Speed="2.5" Name="arrow" />
//   </Table>
//
// ReadConfig<T> turns each Row into a new T, its attributes matched to T's fields by name without
// regard to case (T lists its fields once in `static const engine::FieldTable<T>& Fields()`, the
// same table its JSON form uses). ReadRecordConfig reads rows of the other shape: an ID and the
// comma-separated lists R0, R1, ...
//
// A loader implements OnLoad (read its tables, keep the rows; it may run again while the loader
// leaves isLoaded false, so rows read again replace rows of the same key) and OnUnload.
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/FieldTable.h"

namespace kx {

class ConfigLoaderBase {
 public:
  using RecordHandler = std::function<void(const std::string& id, std::vector<std::vector<std::string>> lists)>;

  virtual ~ConfigLoaderBase() = default;
  ConfigLoaderBase(const ConfigLoaderBase&) = delete;
  ConfigLoaderBase& operator=(const ConfigLoaderBase&) = delete;

  bool isLoaded() const { return m_isLoaded; }

  // OnLoad when not loaded.
  void Load();
  // OnUnload when loaded.
  void Unload();
  // When loaded: OnUnload, and unless that cleared the flag, stop; then OnLoad.
  void Reload();

  // Typed rows, each handed to rowHandler (called as rowHandler(T&&)) in document order. False
  // (nothing handed over) when T has no field, the asset is missing or not XML, or its document
  // element is not "Table".
  template <engine::FieldRecord T, class Handler>
  bool ReadConfig(const std::string& filename, Handler&& rowHandler, const std::string& bundleName) {
    using H = std::remove_reference_t<Handler>;
    // Each row is filled in place and moved to the handler; the per-row calls stay direct.
    void* const handler = const_cast<void*>(static_cast<const void*>(std::addressof(rowHandler)));
    return ReadPlainXml(filename, bundleName, T::Fields(), handler, [](void* context, RowFiller& filler) {
      T row{};
      FillRow(filler, &row);
      (*static_cast<H*>(context))(std::move(row));
    });
  }

  // Record rows: handler(id, lists) per row with a non-empty ID.
  bool ReadRecordConfig(const std::string& filename, const RecordHandler& handler, const std::string& bundleName);

  // One cell's text stored into a field by the field's kind: numbers that do not parse become 0,
  // booleans other than "True"/"False" (any case) false; a kind without a text form logs
  // "Unsupported config type {0}" and stores nothing.
  static void SetField(const engine::FieldInfo& field, void* row, std::string_view text);

 protected:
  ConfigLoaderBase() = default;

  void SetLoaded(bool loaded) { m_isLoaded = loaded; }

  virtual void OnLoad() = 0;
  virtual void OnUnload() = 0;

 private:
  friend class ConfigManager;  // the load-all passes call OnLoad directly

  // The current Row of a table and what its attribute positions were found to mean.
  class RowFiller;
  using MakeRow = void (*)(void* handler, RowFiller& filler);
  // Calls makeRow(handler, filler) once per Row; FillRow sets a new row's fields from that Row.
  static bool ReadPlainXml(const std::string& filename, const std::string& bundleName, const engine::FieldList& fields,
                           void* handler, MakeRow makeRow);
  static void FillRow(RowFiller& filler, void* row);

  bool m_isLoaded = false;
};

}  // namespace kx
