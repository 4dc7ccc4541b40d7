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
#include <string>
#include <string_view>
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

  // Typed rows, each handed to rowHandler in document order. False (nothing handed over) when T has
  // no field, the asset is missing or not XML, or its document element is not "Table".
  template <engine::FieldRecord T>
  bool ReadConfig(const std::string& filename, const std::function<void(T)>& rowHandler,
                  const std::string& bundleName) {
    const engine::FieldList& fields = T::Fields();
    return ReadPlainXml(filename, bundleName, fields, [&](const RowFiller& fill) {
      T row{};
      fill(&row);
      rowHandler(std::move(row));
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

  using RowFiller = std::function<void(void* row)>;
  // Calls makeRow once per Row with a filler that sets a new row's fields from the row's attributes.
  static bool ReadPlainXml(const std::string& filename, const std::string& bundleName, const engine::FieldList& fields,
                           const std::function<void(const RowFiller&)>& makeRow);

  bool m_isLoaded = false;
};

}  // namespace kx
