#pragma once
// Field tables: a plain record class lists its public fields once, by name, kind and member pointer,
// and every reader or writer of records (JSON, data tables) works from that list:
//
//   struct Reward {
//     std::string m_name;
//     int m_count = 0;
//     std::vector<Item> m_items;            // Item has its own Fields()
//     static const engine::FieldTable<Reward>& Fields() {
//       static const auto table = engine::FieldTable<Reward>()
//           .Add("m_name", &Reward::m_name)
//           .Add("m_count", &Reward::m_count)
//           .Add("m_items", &Reward::m_items);
//       return table;
//     }
//   };
//
// A field of a type that no reader can fill (an enumeration, a reference to an engine object) may
// still be listed with AddOpaque, so readers that match names know it: JSON skips it, and the
// configuration tables report its type by name.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace engine {

enum class FieldKind { Bool, Int32, Int64, UInt32, Float, Double, String, Record, Vector, UInt64, Opaque };

// How a name given by a reader is matched to a field name.
enum class NameMatch { Exact, IgnoreCase };

class FieldList;

// What a field holds. One instance per C++ type, so two FieldType pointers are equal exactly when the
// types are the same.
struct FieldType {
  FieldKind kind;
  // Record: the nested record's fields (a function, so a record may hold a vector of itself).
  const FieldList& (*recordFields)() = nullptr;
  // Vector: the element type and the operations on the std::vector. Elements are handed to callbacks
  // rather than addressed, which lets std::vector<bool> work like any other vector.
  const FieldType* element = nullptr;
  std::size_t (*size)(const void* vector) = nullptr;
  void (*clear)(void* vector) = nullptr;
  // Appends a default element and lets `fill` set it.
  void (*append)(void* vector, void (*fill)(void* element, void* context), void* context) = nullptr;
  void (*read)(const void* vector, std::size_t index, void (*use)(const void* element, void* context),
               void* context) = nullptr;
  // The C++ type, for messages that name it (see TypeName).
  const std::type_info* cppType = nullptr;

  // The type's readable C++ name ("kx::TrajectoryTypes"); "?" when unknown.
  std::string TypeName() const;
};

// A record type: has `static const FieldTable<T>& Fields()`.
template <class T>
concept FieldRecord = requires {
  { T::Fields() } -> std::convertible_to<const FieldList&>;
};

namespace detail {

template <class>
inline constexpr bool kUnsupportedField = false;

template <class V>
struct IsStdVector : std::false_type {};
template <class E, class A>
struct IsStdVector<std::vector<E, A>> : std::true_type {};

template <class V>
const FieldType& TypeOf();

template <class Vec>
const FieldType& VectorTypeOf() {
  using E = typename Vec::value_type;
  static const FieldType type{
      FieldKind::Vector,
      nullptr,
      &TypeOf<E>(),
      [](const void* v) { return static_cast<const Vec*>(v)->size(); },
      [](void* v) { static_cast<Vec*>(v)->clear(); },
      [](void* v, void (*fill)(void*, void*), void* context) {
        auto& vector = *static_cast<Vec*>(v);
        if constexpr (std::is_same_v<E, bool>) {
          bool element = false;
          fill(&element, context);
          vector.push_back(element);
        } else {
          fill(&vector.emplace_back(), context);
        }
      },
      [](const void* v, std::size_t index, void (*use)(const void*, void*), void* context) {
        const auto& vector = *static_cast<const Vec*>(v);
        if constexpr (std::is_same_v<E, bool>) {
          const bool element = vector[index];
          use(&element, context);
        } else {
          use(&vector[index], context);
        }
      },
      &typeid(Vec),
  };
  return type;
}

template <class V>
const FieldType& OpaqueTypeOf() {
  static const FieldType type{FieldKind::Opaque, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &typeid(V)};
  return type;
}

template <class V>
const FieldType& TypeOf() {
  if constexpr (std::is_same_v<V, bool>) {
    static const FieldType type{FieldKind::Bool, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &typeid(V)};
    return type;
  } else if constexpr (std::is_same_v<V, std::int32_t>) {
    static const FieldType type{FieldKind::Int32, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &typeid(V)};
    return type;
  } else if constexpr (std::is_same_v<V, std::int64_t>) {
    static const FieldType type{FieldKind::Int64, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &typeid(V)};
    return type;
  } else if constexpr (std::is_same_v<V, std::uint32_t>) {
    static const FieldType type{FieldKind::UInt32, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &typeid(V)};
    return type;
  } else if constexpr (std::is_same_v<V, std::uint64_t>) {
    static const FieldType type{FieldKind::UInt64, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &typeid(V)};
    return type;
  } else if constexpr (std::is_same_v<V, float>) {
    static const FieldType type{FieldKind::Float, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &typeid(V)};
    return type;
  } else if constexpr (std::is_same_v<V, double>) {
    static const FieldType type{FieldKind::Double, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &typeid(V)};
    return type;
  } else if constexpr (std::is_same_v<V, std::string>) {
    static const FieldType type{FieldKind::String, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &typeid(V)};
    return type;
  } else if constexpr (IsStdVector<V>::value) {
    return VectorTypeOf<V>();
  } else if constexpr (FieldRecord<V>) {
    static const FieldType type{FieldKind::Record, []() -> const FieldList& { return V::Fields(); }, nullptr,
                                nullptr, nullptr, nullptr, nullptr, &typeid(V)};
    return type;
  } else {
    static_assert(kUnsupportedField<V>,
                  "a field is bool, int32, int64, uint32, uint64, float, double, std::string, a record "
                  "with Fields(), or a std::vector of one of these (else list it with AddOpaque)");
  }
}

}  // namespace detail

// One field of a record.
struct FieldInfo {
  std::string name;
  std::string lowerName;  // ASCII lower case, for matching without regard to case
  const FieldType* type;
  std::function<void*(void*)> address;  // record -> field

  FieldKind Kind() const { return type->kind; }
  void* Address(void* record) const { return address(record); }
  const void* Address(const void* record) const { return address(const_cast<void*>(record)); }
  template <class V>
  bool Is() const {
    return type == &detail::TypeOf<V>();
  }
  // The field as a V, or null when it holds another type.
  template <class V>
  V* Get(void* record) const {
    return Is<V>() ? static_cast<V*>(Address(record)) : nullptr;
  }
};

// The fields of one record type, in declaration order; works on records through untyped pointers.
class FieldList {
 public:
  const std::vector<FieldInfo>& Items() const { return m_fields; }
  std::size_t Count() const { return m_fields.size(); }
  auto begin() const { return m_fields.begin(); }
  auto end() const { return m_fields.end(); }

  // Null when no field matches. Without regard to case, of two fields whose names differ only in
  // case the later one wins.
  const FieldInfo* Find(std::string_view name, NameMatch match = NameMatch::Exact) const;

  static std::string ToLowerAscii(std::string_view text);

 protected:
  // Throws ArgumentException for an empty or repeated name.
  void AddField(std::string name, const FieldType& type, std::function<void*(void*)> address);

 private:
  std::vector<FieldInfo> m_fields;
  std::map<std::string, std::size_t, std::less<>> m_byName;
  std::map<std::string, std::size_t, std::less<>> m_byLowerName;
};

template <class T>
class FieldTable : public FieldList {
 public:
  // `member` may belong to a base class of T.
  template <class V, class C>
    requires std::is_base_of_v<C, T>
  FieldTable& Add(std::string name, V C::*member) & {
    AddField(std::move(name), detail::TypeOf<V>(),
             [member](void* record) -> void* { return &(static_cast<T*>(record)->*member); });
    return *this;
  }

  template <class V, class C>
    requires std::is_base_of_v<C, T>
  FieldTable&& Add(std::string name, V C::*member) && {
    static_cast<FieldTable&>(*this).Add(std::move(name), member);
    return std::move(*this);
  }

  // A field of any type, of kind Opaque: known by name, filled by no reader.
  template <class V, class C>
    requires std::is_base_of_v<C, T>
  FieldTable& AddOpaque(std::string name, V C::*member) & {
    AddField(std::move(name), detail::OpaqueTypeOf<V>(),
             [member](void* record) -> void* { return &(static_cast<T*>(record)->*member); });
    return *this;
  }

  template <class V, class C>
    requires std::is_base_of_v<C, T>
  FieldTable&& AddOpaque(std::string name, V C::*member) && {
    static_cast<FieldTable&>(*this).AddOpaque(std::move(name), member);
    return std::move(*this);
  }
};

}  // namespace engine
