/*
 * Binds and runs stored callbacks, one at a time or as a list. The setters only record what to
 * call; the first use goes through Cache, which finds the method in the registry. A method without
 * parameters becomes mCachedCallback, while one with parameters stays as mMethod, and Execute
 * reads fresh arguments for each call. mCached marks the binding as done, so code that changes the
 * target, method or parameters has to clear it. The list functions build on Execute and Equals and
 * skip null entries.
 */
#include "ui/EventDelegate.h"

#include <exception>
#include <string_view>

#include "engine/core/Log.h"

namespace kx {

namespace {

std::int32_t HashText(std::string_view text) {
  // FNV-1a: stable across runs and builds, unlike std::hash.
  std::uint32_t h = 2166136261u;
  // The multiplication is unsigned, so overflow wraps modulo 2^32 as the hash needs.
  for (unsigned char c : text) h = (h ^ c) * 16777619u;
  return static_cast<std::int32_t>(h);
}

std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) out += ", ";
    out += parts[i];
  }
  return out;
}

}  // namespace

// One hash shared by all entries: equal entries then always have equal hashes, whatever their
// targets and methods.
const std::int32_t EventDelegate::s_Hash = HashText("EventDelegate");

EventDelegate::Callback::Callback(std::function<void()> function) {
  // An empty function leaves the holder null, so the callback tests as unset instead of throwing
  // when called.
  if (function) m_function = std::make_shared<std::function<void()>>(std::move(function));
}

// m_hadTarget records that a target was given, so that a destroyed target is not mistaken for a
// callback that never had one.
EventDelegate::Callback::Callback(engine::Object* target, std::string methodName, std::function<void()> function)
    : m_target(target), m_hadTarget(target != nullptr), m_methodName(std::move(methodName)) {
  if (function) m_function = std::make_shared<std::function<void()>>(std::move(function));
}

void EventDelegate::Callback::operator()() const {
  if (!*this) return;  // unset, or its target was destroyed
  // A copy: the call may replace the entry that holds this callback.
  std::shared_ptr<std::function<void()>> keep = m_function;
  (*keep)();
}

bool EventDelegate::Callback::operator==(const Callback& other) const {
  if (m_hadTarget || other.m_hadTarget)
    return m_hadTarget == other.m_hadTarget && m_target.Get() == other.m_target.Get() &&
           m_methodName == other.m_methodName;
  // Plain callbacks compare by holder: two built separately from the same lambda differ, and only
  // copies of one are equal.
  return m_function == other.m_function;
}

EventDelegateArg EventDelegate::Parameter::value() {
  // The member is looked up once, even if obj is null or the name is unknown at that moment.
  // Without a member the object itself is the value, and without an object the value is empty.
  if (!cached) {
    cached = true;
    member = nullptr;
    if (obj && !field.empty()) member = EventDelegateRegistry::FindMember(type(), field);
  }
  engine::Object* object = obj.Get();
  if (member != nullptr && object != nullptr) return member->get(*object);
  if (object == nullptr) return {};
  return EventDelegateArg{type(), std::any(object)};
}

// Drops the parameters along with the binding, so stored parameters must be set after the target
// and the method name, not before.
void EventDelegate::ResetBinding() {
  mCachedCallback = nullptr;
  mRawDelegate = false;
  mCached = false;
  mMethod = nullptr;
  mParameters.clear();
  mArgs.clear();
}

void EventDelegate::target(engine::Component* value) {
  mTarget = value;
  ResetBinding();
}

void EventDelegate::methodName(std::string value) {
  mMethodName = std::move(value);
  ResetBinding();
}

std::vector<std::shared_ptr<EventDelegate::Parameter>>& EventDelegate::parameters() {
  if (!mCached) Cache();
  return mParameters;
}

bool EventDelegate::isValid() {
  if (!mCached) Cache();
  // A method entry counts as valid with a live target and a non-empty name; whether the registry
  // knows that method is not part of the test.
  return (mRawDelegate && mCachedCallback) || (mTarget && !mMethodName.empty());
}

bool EventDelegate::isEnabled() {
  if (!mCached) Cache();
  if (mRawDelegate && mCachedCallback) return true;
  return mTarget && mTarget->IsEnabled();
}

void EventDelegate::Set(Callback callback) {
  Clear();
  if (!callback) return;
  // A callback that names a component and a method is stored by those two, so it can be compared
  // and remapped like a scene entry. Cache then finds the callback already matching and keeps it
  // without asking the registry.
  if (auto* component = dynamic_cast<engine::Component*>(callback.Target()); component && callback.HasMethod()) {
    mTarget = component;
    mMethodName = callback.MethodName();
  } else {
    mRawDelegate = true;
  }
  mCachedCallback = std::move(callback);
}

void EventDelegate::Set(engine::Component* target, std::string methodName) {
  Clear();
  mTarget = target;
  mMethodName = std::move(methodName);
}

void EventDelegate::SetParameters(std::vector<std::shared_ptr<Parameter>> parameters) {
  mParameters = std::move(parameters);
  // Makes Cache run again, so that the new parameters are checked against the method's count and
  // receive their expected types.
  mCached = false;
}

std::shared_ptr<EventDelegate> EventDelegate::Clone() const {
  auto copy = std::make_shared<EventDelegate>();
  copy->mTarget = mTarget;
  copy->mMethodName = mMethodName;
  copy->oneShot = oneShot;
  copy->mRawDelegate = mRawDelegate;
  copy->mCachedCallback = mCachedCallback;
  // A null parameter becomes an empty one instead of being left out, which keeps the others at
  // their argument positions. The copy's mCached stays false, so it binds for itself on first use.
  for (const auto& parameter : mParameters) {
    copy->mParameters.push_back(parameter ? std::make_shared<Parameter>(parameter->obj.Get(), parameter->field)
                                          : std::make_shared<Parameter>());
  }
  return copy;
}

void EventDelegate::RemapReferences(const engine::ObjectRemap& remap) {
  remap.Apply(mTarget);
  for (auto& parameter : mParameters) {
    if (!parameter) continue;
    engine::Object* before = parameter->obj.Get();
    remap.Apply(parameter->obj);
    // A member found on the original's type stays right only for the same object.
    if (parameter->obj.Get() != before) *parameter = Parameter(parameter->obj.Get(), parameter->field);
  }
  // The callback bound to the original target is stale now; Cache binds the copy's.
  mCached = false;
  mMethod = nullptr;
  mArgs.clear();
}

void EventDelegate::Clear() {
  mTarget = nullptr;
  mMethodName.clear();
  ResetBinding();
}

void EventDelegate::Cache() {
  // Set before anything can fail: a missing method or a wrong return type is logged once, not on
  // every run, until something clears the flag.
  mCached = true;
  if (mRawDelegate) return;
  engine::Component* target = mTarget.Get();
  // A callback may belong to another target, as after Clone and RemapReferences, so its target and
  // method name are compared with the entry's own.
  const bool stale = !mCachedCallback || mCachedCallback.Target() != target ||
                     mCachedCallback.MethodName() != mMethodName;
  if (!stale || target == nullptr || mMethodName.empty()) return;

  const std::string typeName(target->GetClassName());
  const EventDelegateRegistry::MethodEntry* method = EventDelegateRegistry::FindMethod(typeName, mMethodName);
  if (method == nullptr) {
    engine::Log::Error("Could not find method '" + mMethodName + "' on " + typeName, target);
    return;
  }
  if (method->returnType != "void") {
    engine::Log::Error(typeName + "." + mMethodName + " must have a 'void' return type.", target);
    return;
  }
  mMethod = method;
  if (method->parameterTypes.empty()) {
    // The callback can be copied out and outlive the component, so it holds a Ref and checks it at
    // each call.
    engine::Ref<engine::Component> ref(target);
    mCachedCallback = Callback(target, mMethodName, [ref, method] {
      if (engine::Component* t = ref.Get()) (void)method->invoke(*t, {});
    });
    mArgs.clear();
    mParameters.clear();
    return;
  }
  // With no callback kept, Execute takes the path that collects arguments and invokes mMethod.
  mCachedCallback = nullptr;
  try {
    // A count mismatch discards all stored parameters: one stored for a method that takes two
    // leaves two empty ones, and the stored one is lost.
    if (mParameters.size() != method->parameterTypes.size()) {
      mParameters.clear();
      for (std::size_t i = 0; i < method->parameterTypes.size(); ++i)
        mParameters.push_back(std::make_shared<Parameter>());
    }
    for (std::size_t i = 0; i < mParameters.size(); ++i) {
      if (!mParameters[i]) mParameters[i] = std::make_shared<Parameter>();
      mParameters[i]->expectedType = method->parameterTypes[i];
    }
  } catch (const std::exception& e) {
    engine::Log::Error("Failed to bind " + typeName + "." + mMethodName + "\n" + e.what(), target);
  }
}

bool EventDelegate::Execute() {
  if (!mCached) Cache();
  if (mCachedCallback) {
    mCachedCallback();
    return true;
  }
  engine::Component* target = mTarget.Get();
  // Nothing was bound or the target is gone, so nothing is called.
  if (mMethod == nullptr || target == nullptr) return false;
  // The method entry lives in the registry for the program's life; the arguments are ours, and the
  // call may rebind this entry, so work on a local array.
  const EventDelegateRegistry::MethodEntry* method = mMethod;
  std::vector<EventDelegateArg> args;
  // Taking the array out leaves mArgs empty, so a nested Execute of this entry works on its own
  // array.
  args.swap(mArgs);
  args.assign(mParameters.size(), EventDelegateArg{});
  // Values are read at each run, so the method sees the members as they are now, not as they were
  // at binding.
  for (std::size_t i = 0; i < mParameters.size(); ++i) args[i] = mParameters[i]->value();
  std::optional<std::string> misfit = method->invoke(*target, args);
  if (misfit) {
    std::vector<std::string> received;
    for (const EventDelegateArg& arg : args) received.push_back(arg.type.empty() ? "null" : arg.type);
    engine::Log::Error("Error calling " + std::string(target->GetClassName()) + "." + mMethodName + ": " + *misfit +
                           "\n  Expected: " + Join(method->parameterTypes) + "\n  Received: " + Join(received) +
                           "\n",
                       target);
  }
  // Clears the values so that none are held between runs, then hands the array back for reuse
  // unless a nested run has already returned one.
  for (EventDelegateArg& arg : args) arg = EventDelegateArg{};
  if (mArgs.empty()) mArgs.swap(args);
  return true;
}

bool EventDelegate::Equals(const EventDelegate* other) const {
  // The cast is needed because isValid may bind the entry first.
  if (other == nullptr) return !const_cast<EventDelegate*>(this)->isValid();
  return mTarget.Get() == other->mTarget.Get() && mMethodName == other->mMethodName;
}

bool EventDelegate::Equals(const Callback& callback) const {
  if (!callback) return !const_cast<EventDelegate*>(this)->isValid();
  if (mCachedCallback == callback) return true;
  // Covers entries with no bound callback, such as those whose method takes parameters or that
  // have not been used yet.
  return callback.Target() != nullptr && callback.Target() == mTarget.Get() && callback.MethodName() == mMethodName;
}

std::string EventDelegate::ToString() const {
  if (engine::Component* t = mTarget.Get()) {
    std::string_view type = t->GetClassName();
    // Keeps only the part after the last dot: class "a.Panel" with method "Open" gives
    // "Panel/Open".
    if (auto dot = type.rfind('.'); dot != std::string_view::npos) type.remove_prefix(dot + 1);
    return std::string(type) + "/" + (mMethodName.empty() ? std::string("[delegate]") : mMethodName);
  }
  return mRawDelegate ? "[delegate]" : "";
}

void EventDelegate::Execute(EventDelegateList* list) {
  if (list == nullptr) return;
  // The size is read again on each pass, so entries appended by a callback run in the same walk.
  // The shared pointer keeps the entry alive even if its own callback removes it.
  for (std::size_t i = 0; i < list->size();) {
    std::shared_ptr<EventDelegate> del = (*list)[i];
    if (!del) {
      ++i;
      continue;
    }
    del->Execute();
    if (i >= list->size()) break;
    if ((*list)[i] != del) continue;  // the callback changed the list: look at this index again
    if (del->oneShot) {
      // The index stays put after the erase. With a one-shot A followed by B, A runs and is erased
      // at index 0, and B is then found at index 0.
      list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }
}

bool EventDelegate::IsValid(EventDelegateList* list) {
  if (list == nullptr) return false;
  // A snapshot: binding may log, and a log sink is free to touch the list.
  EventDelegateList entries = *list;
  for (const auto& del : entries)
    if (del && del->isValid()) return true;
  return false;
}

std::shared_ptr<EventDelegate> EventDelegate::Set(EventDelegateList* list, Callback callback) {
  if (list == nullptr) return nullptr;
  auto del = std::make_shared<EventDelegate>(std::move(callback));
  list->clear();
  list->push_back(del);
  return del;
}

void EventDelegate::Set(EventDelegateList* list, std::shared_ptr<EventDelegate> del) {
  if (list == nullptr) return;
  list->clear();
  // A null entry is stored as it is; the walks skip it.
  list->push_back(std::move(del));
}

std::shared_ptr<EventDelegate> EventDelegate::Add(EventDelegateList* list, Callback callback, bool oneShot) {
  if (list == nullptr) {
    engine::Log::Warning("Attempting to add a callback to a list that's null");
    return nullptr;
  }
  // An entry already present is returned unchanged: its own oneShot stays, whatever value was
  // passed here.
  for (const auto& del : *list)
    if (del && del->Equals(callback)) return del;
  auto del = std::make_shared<EventDelegate>(std::move(callback));
  del->oneShot = oneShot;
  list->push_back(del);
  return del;
}

void EventDelegate::Add(EventDelegateList* list, const EventDelegate& ev) { Add(list, ev, ev.oneShot); }

void EventDelegate::Add(EventDelegateList* list, const EventDelegate& ev, bool oneShot) {
  // An entry without a usable target and method name can't be matched by them, so it is added
  // through its callback.
  if (ev.mRawDelegate || !ev.mTarget || ev.mMethodName.empty()) {
    Add(list, ev.mCachedCallback, oneShot);
    return;
  }
  if (list == nullptr) {
    engine::Log::Warning("Attempting to add a callback to a list that's null");
    return;
  }
  // Parameters are not compared: the same target and method with other parameters counts as
  // present and is not added.
  for (const auto& del : *list)
    if (del && del->Equals(&ev)) return;
  auto copy = std::make_shared<EventDelegate>(ev.mTarget.Get(), ev.mMethodName);
  copy->oneShot = oneShot;
  copy->mParameters = ev.mParameters;  // the same parameter objects in a new array
  list->push_back(std::move(copy));
}

bool EventDelegate::Remove(EventDelegateList* list, const Callback& callback) {
  if (list == nullptr) return false;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const auto& del = (*list)[i];
    // Removes the first match only. An unset callback matches the first entry that is not valid.
    if (del && del->Equals(callback)) {
      list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

bool EventDelegate::Remove(EventDelegateList* list, const EventDelegate& ev) {
  if (list == nullptr) return false;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const auto& del = (*list)[i];
    // Matches by target and method name, so the entry removed need not be the same object as ev.
    if (del && del->Equals(&ev)) {
      list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

}  // namespace kx
