/*
 * Greys a text by overwriting the vertex colours after the engine has built its mesh, so the
 * colours come back only through a rebuild.
 */
#include "ui/UIText.h"

#include "engine/core/ComponentRegistry.h"

namespace kx {

void UIText::SetGray(bool gray) {
  if (m_Gray == gray) return;
  m_Gray = gray;
  SetVerticesDirty();
}

void UIText::OnMeshBuilt(engine::UIMesh& mesh) {
  if (!m_Gray) return;
  const engine::Color32 grey(engine::Color(0.5f, 0.5f, 0.5f, 1.0f));
  for (engine::Color32& color : mesh.MutableColors()) color = grey;
}

// m_Gray is loaded through SetGray so that a text loaded as grey marks its mesh dirty.
void UIText::Register() {
  engine::ComponentRegistry::Register<UIText>()
      .Inherit("Text")
      .Field("m_Gray", engine::ComponentFieldKind::Bool,
             [](UIText& self, const engine::FieldValue& v) { self.SetGray(engine::detail::FieldBool(v)); },
             [](const UIText& self) { return engine::FieldValue(self.GetGray()); })
      .Field("m_TimeFormat", &UIText::m_TimeFormat);
}

}  // namespace kx
