// The replica as scripts see it: the objects and views the object facade hands them, the rows a
// record listener hands over, the registry they come from, and the facade itself (LuaVoManager).

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>

#include "replica/LuaVoManager.h"
#include "replica/NetObject.h"
#include "replica/NetObjectManager.h"
#include "replica/NetObjectRow.h"
#include "replica/NetView.h"
#include "script/binding/Bind.h"

namespace kx {

namespace {

using lua::Out;

// A null box becomes a null Value, so scripts see an absent attribute or cell as null. A present
// value is copied out, and the script does not hold the replica's own box.
Value Unboxed(const BoxedValue& box) { return box ? *box : Value(); }

// Binds the classes whose instances scripts receive, then the registry that finds them. The object
// members bound here only read; changing a record or adding a listener goes through the facade.
void BindObjects(lua::Binder& binder) {
  // The indexer is bound as an ordinary method, so scripts call get_Item by name. This is the row
  // type that a record listener receives for a removed row.
  binder.Class<NetObjectRow>("NetObjectRow")
      .Property("Count", &NetObjectRow::Count)
      .Method("get_Item", &NetObjectRow::GetItem);
  // The two value readers go through Unboxed because the C++ methods return boxes, while the
  // remaining lambdas pass their result on unchanged. Keep Unboxed in a new reader that returns a
  // BoxedValue.
  binder.Class<NetObject>("NetObject")
      .Property("ID", &NetObject::ID)
      .Property("ConfigID", &NetObject::ConfigID)
      .Method("GetProperty", [](NetObject& self, const std::string& key) { return Unboxed(self.GetProperty(key)); })
      .Method("HasProperty", [](NetObject& self, const std::string& key) { return self.HasProperty(key); })
      .Method("GetRecordValue", [](NetObject& self, const std::string& name, std::int32_t row, std::int32_t col) {
        // The arguments are the record name, then the row, then the column. Swapping the two
        // integers would still compile and read a different cell.
        return Unboxed(self.GetRecordValue(name, row, col));
      })
      .Method("GetRecordRowNum", [](NetObject& self, const std::string& name) { return self.GetRecordRowNum(name); })
      .Method("GetRecordColumnNum",
              [](NetObject& self, const std::string& name) { return self.GetRecordColumnNum(name); });
  // NetObject is named as the base, so a view also answers as an object, with its ID and
  // attributes. Only the container members are listed here.
  binder.Class<NetView>("NetView")
      .Base<NetObject>()
      .Property("Capacity", &NetView::Capacity)
      .Method("GetViewObject", &NetView::GetViewObject)
      .Method("CountViewObject", &NetView::CountViewObject)
      .Method("CountViewObjectConfigID", &NetView::CountViewObjectConfigID);
  // Both properties are bound with a getter alone. The lambdas pin each lookup to a single 64-bit
  // id parameter.
  binder.StaticClass("NetObjectManager")
      .StaticProperty("MainPlayer", &NetObjectManager::MainPlayer)
      .StaticProperty("MainPlayerID", &NetObjectManager::MainPlayerID)
      .StaticMethod("GetView", [](std::int64_t viewID) { return NetObjectManager::GetView(viewID); })
      .StaticMethod("GetSceneObject", [](std::int64_t objID) { return NetObjectManager::GetSceneObject(objID); });
}

// The quoted names are what scripts look up at run time, so they must stay spelled as they are,
// including Destory and EnumerateOcuppied. The compiler does not notice if a script's name no
// longer matches.
void BindFacade(lua::Binder& binder) {
  using M = LuaVoManager;
  // Turns the returned pair into two output parameters, columns first. For a record with 4 columns
  // and 10 rows, columns receives 4 and rows 10; with no main player both receive -1.
  auto columnsAndRows = [](const std::string& name, std::int32_t& columns, std::int32_t& rows) {
    std::tie(columns, rows) = M::GetRecordColumnNumAndRowNum(name);
  };
  // The same unpacking with the object as an extra leading argument, which moves each output
  // position up by one.
  auto columnsAndRows2 = [](const std::shared_ptr<NetObject>& obj, const std::string& name, std::int32_t& columns,
                            std::int32_t& rows) { std::tie(columns, rows) = M::GetRecordColumnNumAndRowNum2(obj, name); };
  // The callback properties take a getter and a setter, so scripts can read back what they
  // assigned. The Out lists near the end give zero-based positions of the output parameters: with
  // name at 0, columns and rows are 1 and 2, and with obj in front they are 2 and 3. Adding a
  // parameter before them means changing these numbers too.
  binder.StaticClass("LuaVoManager")
      .StaticProperty("CreateMainPlayerCallBack", &M::GetCreateMainPlayerCallBack, &M::SetCreateMainPlayerCallBack)
      .StaticProperty("OnViewAddValueCallback", &M::GetOnViewAddValueCallback, &M::SetOnViewAddValueCallback)
      .StaticProperty("OnViewRemoveValueCallback", &M::GetOnViewRemoveValueCallback, &M::SetOnViewRemoveValueCallback)
      .StaticProperty("OnViewUpdateValueCallback", &M::GetOnViewUpdateValueCallback, &M::SetOnViewUpdateValueCallback)
      .StaticProperty("OnAddViewCallback", &M::GetOnAddViewCallback, &M::SetOnAddViewCallback)
      .StaticMethod("CreateEntity", &M::CreateEntity)
      .StaticMethod("RemoveEntity", &M::RemoveEntity)
      .StaticMethod("Destory", &M::Destory)
      .StaticMethod("GetMainPlayerID", &M::GetMainPlayerID)
      .StaticMethod("GetMainPlayerProperty", &M::GetMainPlayerProperty)
      .StaticMethod("GetProperty", &M::GetProperty)
      .StaticMethod("GetID", &M::GetID)
      .StaticMethod("GetConfigID", &M::GetConfigID)
      .StaticMethod("RegisterMainPlayerPropertyChange", &M::RegisterMainPlayerPropertyChange)
      .StaticMethod("UnregisterMainPlayerPropertyChange", &M::UnregisterMainPlayerPropertyChange)
      .StaticMethod("RegisterPropertyChange", &M::RegisterPropertyChange)
      .StaticMethod("UnregisterPropertyChange", &M::UnregisterPropertyChange)
      .StaticMethod("GetMainPlayerView", &M::GetMainPlayerView)
      .StaticMethod("AddView", &M::AddView)
      .StaticMethod("EnumerateAll", &M::EnumerateAll)
      .StaticMethod("EnumerateOcuppied", &M::EnumerateOcuppied)
      .StaticMethod("GetViewCapacity", &M::GetViewCapacity)
      .StaticMethod("CountViewObject", &M::CountViewObject)
      .StaticMethod("GetViewObject", &M::GetViewObject)
      .StaticMethod("RegisterViewChange", &M::RegisterViewChange)
      .StaticMethod("ViewObjectUpdate", &M::ViewObjectUpdate)
      .StaticMethod("RegisterRecordChangeCallBack", &M::RegisterRecordChangeCallBack)
      .StaticMethod("RegisterRecordChangeCallBack2", &M::RegisterRecordChangeCallBack2)
      .StaticMethod("SetRecordValue", &M::SetRecordValue)
      .StaticMethod("SetRecordValue2", &M::SetRecordValue2)
      .StaticMethod("GetRecordColumnNum", &M::GetRecordColumnNum)
      .StaticMethod("GetRecordColumnNum2", &M::GetRecordColumnNum2)
      .StaticMethod("GetRecordRowNum", &M::GetRecordRowNum)
      .StaticMethod("GetRecordRowNum2", &M::GetRecordRowNum2)
      .StaticMethod("GetRecordColumnNumAndRowNum", columnsAndRows, Out<1, 2>{})
      .StaticMethod("GetRecordColumnNumAndRowNum2", columnsAndRows2, Out<2, 3>{})
      .StaticMethod("GetRecordValue", &M::GetRecordValue)
      .StaticMethod("GetRecordValue2", &M::GetRecordValue2);
}

}  // namespace

// Registers the object and view classes before the facade, whose functions take and return them.
void RegisterReplicaBindings(lua::Binder& binder) {
  BindObjects(binder);
  BindFacade(binder);
}

}  // namespace kx
