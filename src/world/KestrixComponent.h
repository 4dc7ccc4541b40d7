#pragma once
// Components of the effect models that content names with a namespace ("Kestrix.KXEffectBase"):
// like KX_COMPONENT, but with the qualified name the registry and the templates use.

#include <memory>
#include <string_view>

#include "engine/core/Component.h"

#define KX_NAMED_COMPONENT(ClassName, QualifiedName)                                 \
 public:                                                                             \
  static constexpr std::string_view StaticClassName = QualifiedName;                 \
  std::string_view GetClassName() const override { return StaticClassName; }         \
  std::unique_ptr<::engine::Component> CloneComponent() const override {             \
    return ::engine::Component::CloneAs<ClassName>(*this);                           \
  }
