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
// ReadConfig reads the tables of the usual shape in one pass, filling the rows as it goes (see
// ConfigXmlReader), and any other document through the XML parser; both give the same rows, results
// and messages.
//
// A loader implements OnLoad (read its tables, keep the rows; it may run again while the loader
// leaves isLoaded false, so rows read again replace rows of the same key) and OnUnload.
// Main thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/FieldTable.h"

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
  // element is not "Table". The rows are handed over once the whole table has been read.
  template <engine::FieldRecord T, class Handler>
  bool ReadConfig(const std::string& filename, Handler&& rowHandler, const std::string& bundleName) {
    TypedRows<T, std::remove_reference_t<Handler>> rows(rowHandler);
    return ReadPlainXml(filename, bundleName, T::Fields(), rows);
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

  // The rows of one read, made in place and kept until the table has been read through.
  class Rows {
   public:
    virtual void* Add() = 0;  // a new default row
    virtual void HandOverFirst() = 0;  // hands the oldest kept row over and forgets it
    virtual void Clear() = 0;
    virtual std::size_t Count() const = 0;

   protected:
    ~Rows() = default;
  };

  // Kept in blocks of storage, each row made (as T{}) when it is added: rows never move while more
  // are added, each ends right after it has been handed over, and each block goes with its last row.
  template <class T, class H>
  class TypedRows final : public Rows {
   public:
    explicit TypedRows(H& handler) : m_handler(handler) {}
    TypedRows(const TypedRows&) = delete;
    TypedRows& operator=(const TypedRows&) = delete;
    ~TypedRows() { Clear(); }

    void* Add() override {
      const std::size_t index = m_first + m_count;
      if (index % kBlock == 0) m_blocks.push_back(std::make_unique<Block>());
      T* const row = ::new (static_cast<void*>(At(index))) T{};
      ++m_count;
      return row;
    }
    void HandOverFirst() override {
      const std::size_t index = m_first++;
      --m_count;
      T* const row = std::launder(At(index));
      {
        struct End {  // the row ends even when the handler throws
          T* row;
          ~End() { row->~T(); }
        } end{row};
        m_handler(std::move(*row));
      }
      if ((index + 1) % kBlock == 0) m_blocks[index / kBlock].reset();
    }
    void Clear() override {
      for (std::size_t i = m_first; i < m_first + m_count; ++i) std::launder(At(i))->~T();
      m_blocks.clear();
      m_first = 0;
      m_count = 0;
    }
    std::size_t Count() const override { return m_count; }

   private:
    static constexpr std::size_t kBlock = 64;
    struct Block {
      alignas(T) unsigned char bytes[kBlock * sizeof(T)];
    };
    T* At(std::size_t index) {
      return reinterpret_cast<T*>(m_blocks[index / kBlock]->bytes) + index % kBlock;
    }

    H& m_handler;
    std::vector<std::unique_ptr<Block>> m_blocks;
    std::size_t m_first = 0;  // the oldest kept row
    std::size_t m_count = 0;
  };

  static bool ReadPlainXml(const std::string& filename, const std::string& bundleName, const engine::FieldList& fields,
                           Rows& rows);

  bool m_isLoaded = false;
};

}  // namespace kx
