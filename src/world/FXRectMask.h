#pragma once
// Lets effects placed inside the interface be cut by the interface's rectangular masks: it
// registers with the nearest rect mask as a clippable and, when handed the mask's rectangle,
// switches the interface clip keyword on the own material of every renderer of itself and its
// active children, with "_ClipRect" (the rectangle in the root canvas's space) and
// "_KX_WorldToUISpace" (world to that space), so the effect shaders clip as the interface does.
// Renderers are collected when it is enabled and when OnChildLoaded says effects were added.

#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "engine/math/Matrix4x4.h"
#include "engine/render/Renderer.h"
#include "engine/ui/IClippable.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "world/KestrixComponent.h"

namespace kx::Kestrix {

class FXRectMask : public engine::ScriptComponent,
                   public engine::IClippable,
                   public engine::RectDimensionsListener {
  KX_NAMED_COMPONENT(FXRectMask, "Kestrix.FXRectMask")

 public:
  static constexpr const char* kClipRectProperty = "_ClipRect";
  static constexpr const char* kWorldToUIProperty = "_KX_WorldToUISpace";

  FXRectMask() = default;
  // A copy is registered with no mask and has collected nothing: it does both when enabled.
  FXRectMask(const FXRectMask& other);

  engine::RectTransform* GetRectTransform() override;
  void RecalculateClipping() override { UpdateClipParent(); }
  void Cull(const engine::Rect& /*clipRect*/, bool /*validRect*/) override {}
  void SetClipRect(const engine::Rect& clipRect, bool validRect) override;

  // After child effects were added below it: the mask is found again and the renderers collected.
  void OnChildLoaded();

  engine::RectMask2D* GetParentMask() const { return m_ParentMask.Get(); }
  const std::vector<engine::Ref<engine::Renderer>>& GetSubrenderers() const { return m_Subrenderers; }

  void OnEnable() override;
  void OnDisable() override;
  // A parent change reaches it here too (the rect transform tells its subtree).
  void OnRectTransformDimensionsChange() override;

  static void Register();

 private:
  void UpdateClipParent();
  void CollectRenderers();
  void EnableClipping(const engine::Rect& clipRect);
  void DisableClipping();
  // World to the root canvas's space; false (warned) when there is none to clip in.
  bool GetWorldToUIMatrix(engine::Matrix4x4& matrix) const;

  engine::Ref<engine::RectTransform> m_RectTransform;
  engine::Ref<engine::RectMask2D> m_ParentMask;
  std::vector<engine::Ref<engine::Renderer>> m_Subrenderers;
  // Set between the enable and disable steps, so the disable step reads as inactive.
  bool m_active = false;
};

}  // namespace kx::Kestrix
