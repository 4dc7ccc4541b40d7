#pragma once
// The interface text of the game's panels: an engine text with a grey state and the time-format
// switch that the script API reads when it shows counters.

#include "engine/ui/Text.h"

namespace kx {

class UIText : public engine::Text {
  KX_COMPONENT(UIText)

  bool GetGray() const { return m_Gray; }
  // A change marks the mesh for rebuilding; while grey every vertex of the rebuilt mesh is
  // (0.5, 0.5, 0.5, 1). Setting the state it already has does nothing.
  void SetGray(bool gray);

  // Set per text in the content: two-digit time fields for LuaApi.SetTimeText.
  bool GetTimeFormat() const { return m_TimeFormat; }
  void SetTimeFormat(bool value) { m_TimeFormat = value; }

  static void Register();

 protected:
  void OnMeshBuilt(engine::UIMesh& mesh) override;

 private:
  bool m_Gray = false;
  bool m_TimeFormat = false;
};

}  // namespace kx
