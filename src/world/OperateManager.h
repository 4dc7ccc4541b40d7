#pragma once
// The aids the scripts draw on the battlefield while a player aims or sends troops: the skill area
// (a ground effect of three parts whose widths show its sub-type and slide between sub-types),
// pooled skill marks of a shape addressed by an index from 1 up, and the transfer and path marks
// (start, target, coverage, an effect, and for a path a line), addressed by -2 and -1. It also turns
// screen touches into ground points and ground points into screen points.
//
// A manager singleton whose state and operations are the class's. Every visual is an instance of a
// template "<name>" loaded from the bundle "effects/<name>.bundle". Its only frame work is the
// skill area's transition. Main thread only.

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ManagerTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshRenderer.h"

namespace kx {

class OperateManager : public ManagerTemplate<OperateManager> {
  KX_COMPONENT(OperateManager)

 public:
  enum class ShapeType : int { Point = 1, Circle = 2, Sector = 3, Rectangle = 4, Line = 5, Rectangle_Vertical = 99 };

  static constexpr const char* EffectBundleFormat = "effects/{0}.bundle";
  static constexpr const char* AreaTemplate = "602001";
  static constexpr const char* MarkTemplate = "702211";
  static constexpr const char* RectangleMarkTemplate = "702311";
  static constexpr const char* VerticalRectangleMarkTemplate = "702321";
  static constexpr const char* TransferMarkTemplate = "700112";
  static constexpr const char* TransferEffectTemplate = "170613";
  static constexpr const char* PathEffectTemplate = "140612";
  static constexpr float GroundHeight = 8.1f;
  static constexpr float AreaHeight = 8.05f;
  static constexpr float m_areaAniTime = 0.5f;
  // A script may place the target anywhere; the line's points (one a unit) stop growing here and the
  // last segment reaches the target.
  static constexpr int kMaxLinePoints = 4096;

  // One skill mark: its shape, its instance (made when first shown) and its tint.
  class MarkEffectObject {
   public:
    static constexpr std::array<engine::Color, 2> m_markColors = {
        engine::Color(1.0f, 1.0f, 1.0f, 1.0f), engine::Color(1.0f, 47.0f / 255.0f, 74.0f / 255.0f, 1.0f)};

    MarkEffectObject(ShapeType shapeType, engine::Transform* root) : m_shapeType(shapeType), m_root(root) {}

    // Makes the instance when there is none (an empty object when the shape's template cannot be
    // loaded) and parents it to the root keeping its world placement.
    void ShowMarkEffect();
    // Circle marks with a mesh renderer only: the shared material's "_Color", so every mark drawn
    // with that material shows the tint.
    void SetIsValid(bool isValid);
    void Destroy();

    ShapeType GetShapeType() const { return m_shapeType; }
    engine::GameObject* GetMarkObject() const { return m_markObject.Get(); }
    engine::Transform* GetTransform() const { return m_transform.Get(); }
    engine::MeshRenderer* GetMeshRender() const { return m_meshRender.Get(); }
    bool IsValid() const { return m_isValid; }

    // Loaded templates per shape; a failed load is kept as none until SkillMarkDestroy.
    static inline std::map<ShapeType, engine::Ref<engine::GameObject>> s_prefabs;

   private:
    ShapeType m_shapeType;
    engine::Ref<engine::GameObject> m_markObject;
    engine::Ref<engine::Transform> m_transform;
    engine::Ref<engine::Transform> m_root;
    engine::Ref<engine::MeshRenderer> m_meshRender;
    bool m_isValid = true;
  };
  using MarkPtr = std::shared_ptr<MarkEffectObject>;

  // skill area
  static void InitArea(engine::Transform* trans);
  static int GetAreaSubType() { return m_areaSubType; }
  static void SetAreaSubType(int value);
  static float GetAreaScaleX() { return AreaScaleX; }
  static void SetAreaScaleX(float value) { AreaScaleX = value; }
  static void SetOperateAreaPosition(int a, int b, int z1, int z2, int camp);
  static void ShowArea(int skillAreaType);
  static void HideArea();
  static void PlayAreaAni(int oldSubType, float duration);
  static void DestroyArea();

  // skill marks
  static MarkPtr FetchMarkObject(ShapeType shapeType);
  static int ShowMarkEffect(ShapeType shapeType, float scaleBaseX, float scaleBaseY, bool isValid);
  static void SetIsValid(int markIndex, bool isValid);
  static void SkillMarkDestroy();

  // indexed: above 0 a live skill mark, -2 the transfer marks, -1 the path marks
  static void SetPosition(int markIndex, float x, float z);
  static void SetVisible(int markIndex, bool visible);
  static void HideMark(int markIndex);

  // transfer and path marks
  static int ShowTransfer(float scaleBaseX, float scaleBaseY);
  static int ShowPathMark(float scaleBaseX, float scaleBaseY);
  static void SetTransferTargetPosition(int subType, float x, float z);
  static void GetTransferStartPostion(float& x, float& z);
  static void GetTransferTargetPosition(float& x, float& z);
  // The start's (x, z) then the target's; empty before the marks exist.
  static const std::vector<engine::Vector2>& GetPaths();
  static void SetSkillEffectVisile(bool visible);
  static void SetSkillEffectVisile(int subType, bool visible);
  static void ResetLine();

  static void Destory();

  // screen and ground
  static bool GetClickGround(float screenX, float screenY, engine::Camera* main_camera, float& x, float& z);
  static float GetValidMinSreenY(float z);
  static void WorldToScreenPoint(float x, float z, float& sx, float& sy);

  static inline std::string LineMaterial = "SkillLineMaterial";

  // What the manager holds, for tests and the debug view.
  static engine::GameObject* AreaObject() { return m_areaObject.Get(); }
  static engine::Transform* AreaEffect() { return m_areaEffectTransform.Get(); }
  static engine::Transform* AreaChild(int i) { return childTransforms[static_cast<std::size_t>(i)].Get(); }
  static bool IsAreaOperating() { return m_isAreaOperating; }
  static bool IsPlayingAreaAni() { return m_isPlayingAreaAni; }
  static engine::GameObject* TransferObject() { return m_transferObject.Get(); }
  static engine::GameObject* EffectObject() { return m_effectObject.Get(); }
  static engine::Transform* StartMark() { return m_startMarkTransform.Get(); }
  static engine::Transform* TargetMark() { return m_targetMarkTransform.Get(); }
  static engine::Transform* CoverageMark() { return m_coverageMarkTransform.Get(); }
  static engine::Transform* TransferEffect() { return m_effectTransform.Get(); }
  static engine::Transform* PathEffect() { return m_effectTransform_path.Get(); }
  static engine::LineRenderer* Line() { return m_lineRenderer.Get(); }
  static ShapeType CurrentShapeType() { return m_shapeType; }
  static MarkPtr LiveMark(int markIndex);
  static std::size_t FreeMarkCount(ShapeType shapeType);
  // Back to the start (the tests' reset between cases).
  static void ResetState();

  void Update() override;

 protected:
  void InitManager() override;

 private:
  static engine::GameObject* LoadTemplate(const std::string& name);
  // The template's instance (an empty object when there is none), parented keeping world placement.
  static engine::Transform* MakeInstance(const std::string& name, engine::Transform* parent);
  static void EnsureAreaEffect();
  static void ApplyAreaLayout();
  static void SetAreaScales(float s1, float s2, float s3);
  static void CreateTransferMarks();
  static int ShowTransferOrPath(float scaleBaseX, float scaleBaseY, const char* effectTemplate,
                                engine::Ref<engine::Transform>& effect, int index);
  static void DrawLine();
  static engine::Transform* OwnTransform();

  static inline engine::Ref<engine::GameObject> m_areaObject;
  static inline engine::Ref<engine::Transform> m_areaEffectTransform;
  static inline std::array<engine::Ref<engine::Transform>, 3> childTransforms;
  static inline bool m_isAreaOperating = false;
  static inline bool m_isDirty = false;
  static inline int m_areaSubType = -1;
  static inline float m_areaElapseTime = 0.0f;
  static inline float m_areaShowTime = 0.0f;
  static inline bool m_isPlayingAreaAni = false;
  static inline int m_areaOldSubType = -1;
  static inline float AreaScaleX = 0.0f;
  static inline engine::Ref<engine::Camera> m_camera;
  static inline engine::Ref<engine::GameObject> m_transferObject;
  static inline engine::Ref<engine::GameObject> m_effectObject;
  static inline ShapeType m_shapeType = ShapeType::Circle;
  static inline int m_markIndex = 0;
  static inline std::map<ShapeType, std::vector<MarkPtr>> m_recycleObjects;
  static inline std::map<int, MarkPtr> m_operateObjects;
  static inline engine::Ref<engine::Transform> m_startMarkTransform;
  static inline engine::Ref<engine::Transform> m_targetMarkTransform;
  static inline engine::Ref<engine::Transform> m_coverageMarkTransform;
  static inline engine::Ref<engine::Transform> m_effectTransform;
  static inline engine::Ref<engine::Transform> m_effectTransform_path;
  static inline bool m_isTransferMarkCreated = false;
  static constexpr int m_pathMarkIndex = -1;
  static constexpr int m_transferMarkIndex = -2;
  static inline engine::Ref<engine::Transform> m_lineTransform;
  static inline engine::Ref<engine::LineRenderer> m_lineRenderer;
  static inline std::vector<engine::Vector2> m_postions;
};

}  // namespace kx
