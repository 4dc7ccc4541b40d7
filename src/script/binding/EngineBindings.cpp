// The engine classes that scripts use. They live here, not in src/engine/, because the engine layer
// knows nothing of Lua. Names follow the scripts' conventions: properties in lower camel case
// (transform.position, Time.deltaTime), methods and static methods in Pascal case.
//
// Values (vectors, quaternions, colours) are Structs: reading t.position gives a copy, so
// t.position.x = 1 changes the copy only; assign the whole value back.

#include <fmt/format.h>

#include "engine/core/Application.h"
#include "engine/math/Color.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/math/Quaternion.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"
#include "script/binding/Bind.h"

namespace kx {

namespace {

using engine::Color;
using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;
using engine::Vector4;
using lua::InOut;
using lua::Out;
using lua::Pick;
using lua::TypeToken;

// The first live component of the class on the object.
engine::Component* FindComponent(const engine::GameObject* go, const TypeToken& type) {
  // A missing object or an empty class token counts as "not found" and gives null, so callers can
  // pass a component's game object on without testing it first.
  if (go == nullptr || !type) return nullptr;
  for (engine::Component* component : go->GetAllComponents()) {
    // The order of the tests matters: a destroyed component can still be in the list, and the type
    // is asked only of one that is alive. A component of a derived class matches too, and list
    // order decides which match is first.
    if (engine::Object::IsAlive(component) && type.IsInstance(component)) return component;
  }
  return nullptr;
}

// Applies the same filter as FindComponent but keeps each match, in list order. No match gives an
// empty vector, not null, and the pointers in it do not own the components.
std::vector<engine::Component*> FindComponents(const engine::GameObject* go, const TypeToken& type) {
  std::vector<engine::Component*> found;
  if (go == nullptr || !type) return found;
  for (engine::Component* component : go->GetAllComponents()) {
    if (engine::Object::IsAlive(component) && type.IsInstance(component)) found.push_back(component);
  }
  return found;
}

// Binds the object hierarchy: Component and GameObject derive from Object, and Transform derives
// from Component. Each class lists just what it adds, because inherited members are merged in when
// the binder is finalised. A Transform therefore answers to name and GetInstanceID, and passing
// one where an Object is wanted takes two toBase steps, by way of Component.
void BindObjects(lua::Binder& binder) {
  // Destroy and Instantiate are static, so a script passes the object as a plain argument:
  // Object.Destroy(obj), or Object.Destroy(obj, 2) for the overload with a float. The argument
  // count alone tells the two forms apart. IsNull takes a pointer instead of a reference because
  // it has to accept an object that is no longer alive.
  binder.Class<engine::Object>("Object")
      .Property("name", &engine::Object::GetName, &engine::Object::SetName)
      .Method("GetInstanceID", &engine::Object::GetInstanceID)
      // True for a destroyed object still held by a script (the binding's null test; `obj == nil`
      // cannot be true for a value that exists).
      .Method("IsNull", [](const engine::Object* object) { return !engine::Object::IsAlive(object); })
      .StaticMethod("Destroy", [](engine::Object* object) { engine::Object::Destroy(object); })
      .Overload(Pick<void(engine::Object*, float)>(&engine::Object::Destroy))
      .StaticMethod("DestroyImmediate", &engine::Object::DestroyImmediate)
      .StaticMethod("DontDestroyOnLoad", &engine::Object::DontDestroyOnLoad)
      .StaticMethod("Instantiate", [](const engine::Object* original) { return engine::Object::Instantiate(original); })
      .Overload([](const engine::Object* original, engine::Transform* parent) {
        // Though its first parameter looks like a self, this overload is static, because the
        // method registered just before it is. A Method call placed between the two would take the
        // overload for itself.
        return engine::Object::Instantiate(original, parent);
      });

  // Both GetComponent overloads take self and one argument, so the count cannot separate them and
  // the argument's Lua type decides: a class goes to the TypeToken form, a string to the name
  // form. Properties given without a setter, such as gameObject and transform, are read-only for
  // scripts.
  binder.Class<engine::Component>("Component")
      .Base<engine::Object>()
      .Property("gameObject", &engine::Component::GetGameObject)
      .Property("transform", &engine::Component::GetTransform)
      .Property("enabled", &engine::Component::IsEnabled, &engine::Component::SetEnabled)
      .Property("isActiveAndEnabled", &engine::Component::IsActiveAndEnabled)
      .Method("GetComponent", [](const engine::Component& self, const TypeToken& type) {
        // The search covers the whole game object, so a component finds its siblings and possibly
        // itself.
        return FindComponent(self.GetGameObject(), type);
      })
      .Overload([](const engine::Component& self, std::string_view className) -> engine::Component* {
        return self.GetGameObject() != nullptr ? self.GetGameObject()->GetComponent(className) : nullptr;
      });

  // New is a static method and not a Ctor, because game objects are made through
  // GameObject::Create instead of a plain C++ construction. activeSelf has no setter; scripts
  // change it with SetActive. Where Pick names GameObject as well as a signature, it selects one
  // member function of that class among several with the same name.
  binder.Class<engine::GameObject>("GameObject")
      .Base<engine::Object>()
      .StaticMethod("New", [](std::string name) { return engine::GameObject::Create(std::move(name)); })
      .StaticMethod("Find", &engine::GameObject::Find)
      .StaticMethod("FindWithTag", &engine::GameObject::FindWithTag)
      .Property("transform", &engine::GameObject::GetTransform)
      .Property("activeSelf", &engine::GameObject::IsActiveSelf)
      .Property("activeInHierarchy", &engine::GameObject::IsActiveInHierarchy)
      .Property("layer", &engine::GameObject::GetLayer, &engine::GameObject::SetLayer)
      .Property("tag", &engine::GameObject::GetTag, &engine::GameObject::SetTag)
      .Method("SetActive", &engine::GameObject::SetActive)
      .Method("CompareTag", &engine::GameObject::CompareTag)
      .Method("GetComponent", [](const engine::GameObject& self, const TypeToken& type) { return FindComponent(&self, type); })
      .Overload(Pick<engine::Component*(std::string_view) const, engine::GameObject>(&engine::GameObject::GetComponent))
      .Method("GetComponents", [](const engine::GameObject& self, const TypeToken& type) { return FindComponents(&self, type); })
      // Through the component registry, by the class's name.
      .Method("AddComponent", [](engine::GameObject& self, const TypeToken& type) {
        // The lookups answer an empty token with null, but here there would be nothing to create,
        // so it throws.
        if (!type) throw ArgumentNullException("AddComponent needs a component class", "type");
        // Passing the name on joins this form with the string overload below: both end in the same
        // AddComponent, and the class's bound name must be one it knows.
        return self.AddComponent(type.Name());
      })
      .Overload(Pick<engine::Component*(std::string_view), engine::GameObject>(&engine::GameObject::AddComponent));

  // The values are registered as integers, so a Space and an angle look alike to overload
  // selection. Transform's Rotate overloads are laid out around this.
  binder.Enum<engine::Space>("Space").Value("World", engine::Space::World).Value("Self", engine::Space::Self);

  using engine::Transform;
  // The overload sets rely on argument counts, self included. Rotate has one candidate per count:
  // t:Rotate(v) has 2 arguments, t:Rotate(axis, 90) has 3, and adding a Space makes 4. LookAt has
  // two candidates at 2 and two at 3, so there the target's type, Transform or Vector3, decides.
  // Translate with 3 arguments chooses between a Space and a Transform the same way. Lambdas
  // supply the shorter forms, since a member function pointer carries no default arguments.
  binder.Class<Transform>("Transform")
      .Base<engine::Component>()
      .Property("position", &Transform::GetPosition, &Transform::SetPosition)
      .Property("localPosition", &Transform::GetLocalPosition, &Transform::SetLocalPosition)
      .Property("rotation", &Transform::GetRotation, &Transform::SetRotation)
      .Property("localRotation", &Transform::GetLocalRotation, &Transform::SetLocalRotation)
      .Property("eulerAngles", &Transform::GetEulerAngles, &Transform::SetEulerAngles)
      .Property("localEulerAngles", &Transform::GetLocalEulerAngles, &Transform::SetLocalEulerAngles)
      .Property("localScale", &Transform::GetLocalScale, &Transform::SetLocalScale)
      .Property("lossyScale", &Transform::GetLossyScale)
      .Property("forward", &Transform::GetForward, &Transform::SetForward)
      .Property("right", &Transform::GetRight, &Transform::SetRight)
      .Property("up", &Transform::GetUp, &Transform::SetUp)
      .Property("parent", &Transform::GetParent, [](Transform& self, Transform* parent) { self.SetParent(parent); })
      .Property("root", &Transform::GetRoot)
      .Property("childCount", &Transform::ChildCount)
      .Method("SetParent", [](Transform& self, Transform* parent) { self.SetParent(parent); })
      .Overload(&Transform::SetParent)
      .Method("GetChild", &Transform::GetChild)
      .Method("Find", &Transform::Find)
      .Method("GetSiblingIndex", &Transform::GetSiblingIndex)
      .Method("SetSiblingIndex", &Transform::SetSiblingIndex)
      .Method("SetAsFirstSibling", &Transform::SetAsFirstSibling)
      .Method("SetAsLastSibling", &Transform::SetAsLastSibling)
      .Method("DetachChildren", &Transform::DetachChildren)
      .Method("IsChildOf", &Transform::IsChildOf)
      .Method("LookAt", [](Transform& self, const Transform& target) { self.LookAt(target); })
      .Overload([](Transform& self, const Vector3& worldPosition) { self.LookAt(worldPosition); })
      .Overload(Pick<void(const Transform&, const Vector3&)>(&Transform::LookAt))
      .Overload(Pick<void(const Vector3&, const Vector3&)>(&Transform::LookAt))
      .Method("Translate", [](Transform& self, const Vector3& translation) { self.Translate(translation); })
      .Overload(Pick<void(const Vector3&, engine::Space)>(&Transform::Translate))
      .Overload(Pick<void(const Vector3&, const Transform*)>(&Transform::Translate))
      // Euler angles with one argument, an axis and an angle with two (a second number is never
      // taken for a Space here: scripts write Rotate(axis, 90)).
      .Method("Rotate", [](Transform& self, const Vector3& eulerDegrees) { self.Rotate(eulerDegrees); })
      .Overload([](Transform& self, const Vector3& axis, float angle) { self.Rotate(axis, angle); })
      .Overload(Pick<void(const Vector3&, float, engine::Space)>(&Transform::Rotate))
      .Method("RotateAround", &Transform::RotateAround)
      .Method("TransformPoint", &Transform::TransformPoint)
      .Method("InverseTransformPoint", &Transform::InverseTransformPoint)
      .Method("TransformDirection", &Transform::TransformDirection)
      .Method("InverseTransformDirection", &Transform::InverseTransformDirection)
      .Method("TransformVector", &Transform::TransformVector)
      .Method("InverseTransformVector", &Transform::InverseTransformVector);
}

// Binds the value types, whose operators are metamethods registered as extension functions. Lua
// keeps the operand order, so v * 2 arrives as (v, 2) and 2 * v as (2, v); each order needs its
// own __mul overload. Division has just the (v, number) form. For unary minus Lua passes the
// operand twice, which is why the __unm lambdas take a second parameter and ignore it. Constants
// such as zero are static properties without a setter, so a script can read them but not replace
// them.
void BindVectors(lua::Binder& binder) {
  // The constructor takes no numbers or two; a single number matches neither overload and throws.
  // Here __mul has a third overload, for the product of two vectors, chosen by the type of the
  // operands.
  binder.Struct<Vector2>("Vector2")
      .Ctor<>()
      .Ctor<float, float>()
      .Field("x", &Vector2::x)
      .Field("y", &Vector2::y)
      .Property("magnitude", &Vector2::Magnitude)
      .Property("sqrMagnitude", &Vector2::SqrMagnitude)
      .Property("normalized", &Vector2::Normalized)
      .Method("Set", &Vector2::Set)
      .Method("Normalize", Pick<void()>(&Vector2::Normalize))
      .Method("Equals", &Vector2::Equals)
      .Method("__eq", [](const Vector2& a, const Vector2& b) { return a == b; })
      .Method("__add", [](const Vector2& a, const Vector2& b) { return a + b; })
      .Method("__sub", [](const Vector2& a, const Vector2& b) { return a - b; })
      .Method("__mul", [](const Vector2& a, float d) { return a * d; })
      .Overload([](float d, const Vector2& a) { return a * d; })
      .Overload([](const Vector2& a, const Vector2& b) { return a * b; })
      .Method("__div", [](const Vector2& a, float d) { return a / d; })
      .Method("__unm", [](const Vector2& a, const Vector2&) { return -a; })
      .Method("__tostring", [](const Vector2& v) { return fmt::format("({:.2f}, {:.2f})", v.x, v.y); })
      .StaticProperty("zero", &Vector2::Zero)
      .StaticProperty("one", &Vector2::One)
      .StaticProperty("up", &Vector2::Up)
      .StaticProperty("down", &Vector2::Down)
      .StaticProperty("left", &Vector2::Left)
      .StaticProperty("right", &Vector2::Right)
      .StaticMethod("Dot", &Vector2::Dot)
      .StaticMethod("Distance", &Vector2::Distance)
      .StaticMethod("Lerp", &Vector2::Lerp)
      .StaticMethod("LerpUnclamped", &Vector2::LerpUnclamped)
      .StaticMethod("MoveTowards", &Vector2::MoveTowards)
      .StaticMethod("Angle", &Vector2::Angle)
      .StaticMethod("SignedAngle", &Vector2::SignedAngle)
      .StaticMethod("Scale", &Vector2::Scale)
      .StaticMethod("Min", &Vector2::Min)
      .StaticMethod("Max", &Vector2::Max)
      .StaticMethod("ClampMagnitude", &Vector2::ClampMagnitude);

  // Normalize exists twice without a clash, because instance and static methods live in separate
  // maps: v:Normalize() works on v and returns nothing, while Vector3.Normalize(v) returns a
  // vector. The index in InOut<2> counts from 0, so it marks the third parameter of SmoothDamp.
  // __tostring rounds to two decimals: (1, 2.5, 0) prints as (1.00, 2.50, 0.00), and vectors that
  // differ by less can print alike.
  binder.Struct<Vector3>("Vector3")
      .Ctor<>()
      .Ctor<float, float>()
      .Ctor<float, float, float>()
      .Field("x", &Vector3::x)
      .Field("y", &Vector3::y)
      .Field("z", &Vector3::z)
      .Property("magnitude", &Vector3::Magnitude)
      .Property("sqrMagnitude", &Vector3::SqrMagnitude)
      .Property("normalized", &Vector3::Normalized)
      .Method("Set", &Vector3::Set)
      .Method("Normalize", Pick<void()>(&Vector3::Normalize))
      .Method("Equals", &Vector3::Equals)
      .Method("__eq", [](const Vector3& a, const Vector3& b) { return a == b; })
      .Method("__add", [](const Vector3& a, const Vector3& b) { return a + b; })
      .Method("__sub", [](const Vector3& a, const Vector3& b) { return a - b; })
      .Method("__mul", [](const Vector3& a, float d) { return a * d; })
      .Overload([](float d, const Vector3& a) { return a * d; })
      .Method("__div", [](const Vector3& a, float d) { return a / d; })
      .Method("__unm", [](const Vector3& a, const Vector3&) { return -a; })
      .Method("__tostring", [](const Vector3& v) { return fmt::format("({:.2f}, {:.2f}, {:.2f})", v.x, v.y, v.z); })
      .StaticProperty("zero", &Vector3::Zero)
      .StaticProperty("one", &Vector3::One)
      .StaticProperty("up", &Vector3::Up)
      .StaticProperty("down", &Vector3::Down)
      .StaticProperty("left", &Vector3::Left)
      .StaticProperty("right", &Vector3::Right)
      .StaticProperty("forward", &Vector3::Forward)
      .StaticProperty("back", &Vector3::Back)
      .StaticMethod("Dot", &Vector3::Dot)
      .StaticMethod("Cross", &Vector3::Cross)
      .StaticMethod("Distance", &Vector3::Distance)
      .StaticMethod("Lerp", &Vector3::Lerp)
      .StaticMethod("LerpUnclamped", &Vector3::LerpUnclamped)
      .StaticMethod("MoveTowards", &Vector3::MoveTowards)
      .StaticMethod("Angle", &Vector3::Angle)
      .StaticMethod("SignedAngle", &Vector3::SignedAngle)
      .StaticMethod("Project", &Vector3::Project)
      .StaticMethod("ProjectOnPlane", &Vector3::ProjectOnPlane)
      .StaticMethod("Reflect", &Vector3::Reflect)
      .StaticMethod("Scale", &Vector3::Scale)
      .StaticMethod("Min", &Vector3::Min)
      .StaticMethod("Max", &Vector3::Max)
      .StaticMethod("ClampMagnitude", &Vector3::ClampMagnitude)
      .StaticMethod("Normalize", Pick<Vector3(const Vector3&)>(&Vector3::Normalize))
      // The velocity is read and written back: position, velocity = Vector3.SmoothDamp(...)
      .StaticMethod("SmoothDamp", &Vector3::SmoothDamp, InOut<2>{});

  // Takes no numbers or all four, so Vector4.New(1, 2, 3) throws. Unlike Vector2 and Vector3 it
  // has no __tostring, so printing one does not list its components.
  binder.Struct<Vector4>("Vector4")
      .Ctor<>()
      .Ctor<float, float, float, float>()
      .Field("x", &Vector4::x)
      .Field("y", &Vector4::y)
      .Field("z", &Vector4::z)
      .Field("w", &Vector4::w)
      .Property("magnitude", &Vector4::Magnitude)
      .Property("sqrMagnitude", &Vector4::SqrMagnitude)
      .Property("normalized", &Vector4::Normalized)
      .Method("Set", &Vector4::Set)
      .Method("__eq", [](const Vector4& a, const Vector4& b) { return a == b; })
      .Method("__add", [](const Vector4& a, const Vector4& b) { return a + b; })
      .Method("__sub", [](const Vector4& a, const Vector4& b) { return a - b; })
      .Method("__mul", [](const Vector4& a, float d) { return a * d; })
      .Overload([](float d, const Vector4& a) { return a * d; })
      .Method("__div", [](const Vector4& a, float d) { return a / d; })
      .Method("__unm", [](const Vector4& a, const Vector4&) { return -a; })
      .StaticProperty("zero", &Vector4::Zero)
      .StaticProperty("one", &Vector4::One)
      .StaticMethod("Dot", &Vector4::Dot)
      .StaticMethod("Distance", &Vector4::Distance)
      .StaticMethod("Lerp", &Vector4::Lerp)
      .StaticMethod("Scale", &Vector4::Scale);

  // Operand order matters in __mul: a * b and b * a are generally different rotations, and a
  // vector is accepted only on the right, as q * v. Euler takes either three numbers or one
  // Vector3, told apart by count. Out<0, 1> marks both parameters of ToAngleAxis as results, so a
  // script passes only the quaternion and receives two values.
  binder.Struct<Quaternion>("Quaternion")
      .Ctor<>()
      .Ctor<float, float, float, float>()
      .Field("x", &Quaternion::x)
      .Field("y", &Quaternion::y)
      .Field("z", &Quaternion::z)
      .Field("w", &Quaternion::w)
      .Property("eulerAngles", &Quaternion::EulerAngles, &Quaternion::SetEulerAngles)
      .Property("normalized", &Quaternion::Normalized)
      .Method("Set", &Quaternion::Set)
      .Method("Normalize", Pick<void()>(&Quaternion::Normalize))
      .Method("ToAngleAxis", &Quaternion::ToAngleAxis, Out<0, 1>{})  // angle, axis = q:ToAngleAxis()
      .Method("SetLookRotation", [](Quaternion& self, const Vector3& forward) { self.SetLookRotation(forward); })
      .Overload(&Quaternion::SetLookRotation)
      .Method("__eq", [](const Quaternion& a, const Quaternion& b) { return a == b; })
      .Method("__mul", [](const Quaternion& a, const Quaternion& b) { return a * b; })
      .Overload([](const Quaternion& q, const Vector3& v) { return q * v; })
      .StaticProperty("identity", &Quaternion::Identity)
      .StaticMethod("Euler", Pick<Quaternion(float, float, float)>(&Quaternion::Euler))
      .Overload(Pick<Quaternion(const Vector3&)>(&Quaternion::Euler))
      .StaticMethod("AngleAxis", &Quaternion::AngleAxis)
      .StaticMethod("FromToRotation", &Quaternion::FromToRotation)
      .StaticMethod("LookRotation", [](const Vector3& forward) { return Quaternion::LookRotation(forward); })
      .Overload(&Quaternion::LookRotation)
      .StaticMethod("Dot", &Quaternion::Dot)
      .StaticMethod("Inverse", Pick<Quaternion(const Quaternion&)>(&Quaternion::Inverse))
      .StaticMethod("Angle", &Quaternion::Angle)
      .StaticMethod("Slerp", &Quaternion::Slerp)
      .StaticMethod("SlerpUnclamped", &Quaternion::SlerpUnclamped)
      .StaticMethod("Lerp", &Quaternion::Lerp)
      .StaticMethod("LerpUnclamped", &Quaternion::LerpUnclamped)
      .StaticMethod("RotateTowards", &Quaternion::RotateTowards);

  // All three __mul overloads take two arguments, so the operand types choose: color * color,
  // color * 0.5 or 0.5 * color. Three numbers or four select the matching constructor, and with
  // three the C++ constructor settles the alpha.
  binder.Struct<Color>("Color")
      .Ctor<>()
      .Ctor<float, float, float>()
      .Ctor<float, float, float, float>()
      .Field("r", &Color::r)
      .Field("g", &Color::g)
      .Field("b", &Color::b)
      .Field("a", &Color::a)
      .Property("grayscale", &Color::Grayscale)
      .Property("maxColorComponent", &Color::MaxColorComponent)
      .Method("Equals", &Color::Equals)
      .Method("__eq", [](const Color& x, const Color& y) { return x == y; })
      .Method("__add", [](const Color& x, const Color& y) { return x + y; })
      .Method("__sub", [](const Color& x, const Color& y) { return x - y; })
      .Method("__mul", [](const Color& x, const Color& y) { return x * y; })
      .Overload([](const Color& x, float d) { return x * d; })
      .Overload([](float d, const Color& x) { return x * d; })
      .Method("__div", [](const Color& x, float d) { return x / d; })
      .StaticProperty("white", &Color::White)
      .StaticProperty("black", &Color::Black)
      .StaticProperty("red", &Color::Red)
      .StaticProperty("green", &Color::Green)
      .StaticProperty("blue", &Color::Blue)
      .StaticProperty("yellow", &Color::Yellow)
      .StaticProperty("cyan", &Color::Cyan)
      .StaticProperty("magenta", &Color::Magenta)
      .StaticProperty("gray", &Color::Gray)
      .StaticProperty("clear", &Color::Clear)
      .StaticMethod("Lerp", &Color::Lerp)
      .StaticMethod("LerpUnclamped", &Color::LerpUnclamped);
}

// Binds classes that have no instances, so static members are all they can hold; an attempt to add
// a Ctor or Method here would not compile.
void BindServices(lua::Binder& binder) {
  using engine::Time;
  // Each read calls the engine function again, so a script that stores Time.deltaTime in a local
  // keeps the old number. timeScale is the one value here that scripts can set.
  binder.StaticClass("Time")
      .StaticProperty("deltaTime", &Time::DeltaTime)
      .StaticProperty("unscaledDeltaTime", &Time::UnscaledDeltaTime)
      .StaticProperty("smoothDeltaTime", &Time::SmoothDeltaTime)
      .StaticProperty("timeScale", &Time::TimeScale, &Time::SetTimeScale)
      .StaticProperty("frameCount", &Time::FrameCount)
      .StaticProperty("time", &Time::GetTime)
      .StaticProperty("unscaledTime", &Time::UnscaledTime)
      .StaticProperty("realtimeSinceStartup", &Time::RealtimeSinceStartup);

  using engine::Application;
  using engine::RuntimePlatform;
  // Just the enumerators listed get a Lua name. If Application.platform returns another one,
  // scripts have no name to compare it with until it is added here.
  binder.Enum<RuntimePlatform>("RuntimePlatform")
      .Value("Android", RuntimePlatform::Android)
      .Value("LinuxPlayer", RuntimePlatform::LinuxPlayer)
      .Value("WindowsPlayer", RuntimePlatform::WindowsPlayer);
  using engine::InternetReachability;
  // The Lua names differ from the C++ ones, for the enum as well as for two of its values. Scripts
  // depend on the strings, so renaming the C++ side leaves them working, while editing a string
  // breaks the scripts that use it.
  binder.Enum<InternetReachability>("NetworkReachability")
      .Value("NotReachable", InternetReachability::NotReachable)
      .Value("ReachableViaCarrierDataNetwork", InternetReachability::CarrierDataNetwork)
      .Value("ReachableViaLocalAreaNetwork", InternetReachability::LocalAreaNetwork);
  // The paths and settings are properties, read from the engine at each access. NeverSleep and
  // SystemSetting are constants instead, copied once when this runs.
  binder.StaticClass("Application")
      .StaticProperty("platform", &Application::Platform)
      .StaticProperty("internetReachability", &Application::GetInternetReachability)
      .StaticProperty("isMobilePlatform", &Application::IsMobilePlatform)
      .StaticProperty("isPlaying", &Application::IsPlaying)
      .StaticProperty("targetFrameRate", &Application::TargetFrameRate, &Application::SetTargetFrameRate)
      .StaticProperty("sleepTimeout", &Application::SleepTimeout, &Application::SetSleepTimeout)
      .StaticProperty("version", &Application::Version)
      .StaticProperty("identifier", &Application::Identifier)
      .StaticProperty("dataPath", &Application::DataPath)
      .StaticProperty("persistentDataPath", &Application::PersistentDataPath)
      .StaticProperty("temporaryCachePath", &Application::TemporaryCachePath)
      .StaticProperty("streamingAssetsPath", &Application::StreamingAssetsPath)
      .Constant("NeverSleep", Application::NeverSleep)
      .Constant("SystemSetting", Application::SystemSetting)
      .StaticMethod("Quit", &Application::Quit);
}

}  // namespace

// Run this once per binder. A second run would replace properties but append each method overload
// again, and a method with two equal overloads loses the direct call that a single one gets: a
// wrong argument would then be reported as "no overload" and not by its number. Transform is bound
// before the vector types its accessors use, so argument types need not be registered first.
void RegisterEngineBindings(lua::Binder& binder) {
  BindObjects(binder);
  BindVectors(binder);
  BindServices(binder);
}

}  // namespace kx
