#pragma once
// A callback that a scene can store: a target component plus the name of one of its methods (with
// parameters read by name from other objects when it runs), or a plain callback without arguments.
// Methods and members are reached only through EventDelegateRegistry. Lists of them are the finish
// notifications of the tweens; a list is walked so that its callbacks may change it as they run.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "ui/EventDelegateRegistry.h"

namespace kx {

class EventDelegate;
// Entries are shared so that a walk can tell whether the entry at its index is still the one it ran.
using EventDelegateList = std::vector<std::shared_ptr<EventDelegate>>;

class EventDelegate {
 public:
  // A callback without arguments. A plain one is known by its holder (copies are equal); a method
  // callback by its target and method name. A method callback whose target is gone does nothing.
  class Callback {
   public:
    Callback() = default;
    Callback(std::nullptr_t) {}
    explicit Callback(std::function<void()> function);
    Callback(engine::Object* target, std::string methodName, std::function<void()> function);

    void operator()() const;
    // Set, and its target (when it has one) still alive.
    explicit operator bool() const { return m_function != nullptr && (!m_hadTarget || m_target); }
    engine::Object* Target() const { return m_target.Get(); }
    bool HasMethod() const { return !m_methodName.empty(); }
    const std::string& MethodName() const { return m_methodName; }
    bool operator==(const Callback& other) const;

   private:
    std::shared_ptr<std::function<void()>> m_function;
    engine::Ref<engine::Object> m_target;
    bool m_hadTarget = false;
    std::string m_methodName;
  };

  // A value for one method parameter: `obj` itself, or its member named `field`.
  class Parameter {
   public:
    Parameter() = default;
    explicit Parameter(engine::Object* object, std::string fieldName = {}) : obj(object), field(std::move(fieldName)) {}

    EventDelegateArg value();
    std::string type() const { return EventDelegateRegistry::TypeNameOf(obj.Get()); }

    engine::Ref<engine::Object> obj;
    std::string field;
    std::string expectedType;  // set when the entry binds

   private:
    bool cached = false;
    const EventDelegateRegistry::MemberEntry* member = nullptr;  // the property or field found
  };

  EventDelegate() = default;
  explicit EventDelegate(Callback callback) { Set(std::move(callback)); }
  EventDelegate(engine::Component* target, std::string methodName) { Set(target, std::move(methodName)); }

  engine::Component* target() const { return mTarget.Get(); }
  void target(engine::Component* value);
  const std::string& methodName() const { return mMethodName; }
  void methodName(std::string value);
  std::vector<std::shared_ptr<Parameter>>& parameters();
  bool isValid();
  bool isEnabled();

  void Set(Callback callback);
  void Set(engine::Component* target, std::string methodName);
  // The stored parameters, as a scene gives them; the entry binds them on first use.
  void SetParameters(std::vector<std::shared_ptr<Parameter>> parameters);
  // An entry of its own with parameters of its own, for a copied object: sharing one would bind
  // the copy to the original's target.
  std::shared_ptr<EventDelegate> Clone() const;
  // Points the target and the parameters' objects at their copies in a cloned hierarchy and binds
  // again on next use.
  void RemapReferences(const engine::ObjectRemap& remap);
  void Clear();
  // True when something was called (a logged argument misfit counts as called).
  bool Execute();

  // Against nothing: equal when not valid. Against a callback: its bound one, or the same target
  // and method name. Against an entry: the same target and method name.
  bool Equals(const EventDelegate* other) const;
  bool Equals(const Callback& callback) const;
  std::int32_t GetHashCode() const { return s_Hash; }
  std::string ToString() const;

  // List operations; a missing list (null) is handled as the notes say.
  static void Execute(EventDelegateList* list);
  static bool IsValid(EventDelegateList* list);
  static std::shared_ptr<EventDelegate> Set(EventDelegateList* list, Callback callback);
  static void Set(EventDelegateList* list, std::shared_ptr<EventDelegate> del);
  static std::shared_ptr<EventDelegate> Add(EventDelegateList* list, Callback callback, bool oneShot = false);
  static void Add(EventDelegateList* list, const EventDelegate& ev);
  static void Add(EventDelegateList* list, const EventDelegate& ev, bool oneShot);
  static bool Remove(EventDelegateList* list, const Callback& callback);
  static bool Remove(EventDelegateList* list, const EventDelegate& ev);

  bool oneShot = false;

 private:
  void Cache();
  void ResetBinding();

  engine::Ref<engine::Component> mTarget;
  std::string mMethodName;
  std::vector<std::shared_ptr<Parameter>> mParameters;
  Callback mCachedCallback;
  bool mRawDelegate = false;
  bool mCached = false;
  const EventDelegateRegistry::MethodEntry* mMethod = nullptr;
  std::vector<EventDelegateArg> mArgs;

  static const std::int32_t s_Hash;
};

}  // namespace kx
