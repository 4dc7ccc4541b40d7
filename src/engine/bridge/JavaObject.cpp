#include "engine/bridge/JavaObject.h"

#include "engine/bridge/JavaBridge.h"
#include "engine/core/Exceptions.h"

namespace engine {

namespace bridge_detail {

void ResultMismatch(const std::string& className, std::string_view member, const char* reason) {
  throw JavaException(className + "." + std::string(member) + " gave " + reason);
}

}  // namespace bridge_detail

// --- JavaObject --------------------------------------------------------------------------------

const JavaObjectStandIn& JavaObject::Checked() const {
  if (!m_object) throw NullReferenceException("The Java object is null.");
  return *m_object;
}

const std::string& JavaObject::ClassName() const { return Checked().ClassName(); }

JavaValue JavaObject::Invoke(std::string_view method, const std::vector<JavaValue>& args) const {
  Checked();
  // Held for the call: the method may drop the last other reference to its object.
  const JavaObjectPtr self = m_object;
  return self->Invoke(method, args);
}

JavaValue JavaObject::GetValue(std::string_view field) const { return Checked().GetField(field); }

void JavaObject::SetValue(std::string_view field, JavaValue value) const {
  Checked();
  // Written through m_object because Checked returns a const reference and SetField is not const;
  // a const handle still allows changes to the object it points to.
  m_object->SetField(field, std::move(value));
}

// --- JavaClass ---------------------------------------------------------------------------------

JavaClass::JavaClass(std::string_view className) : m_class(JavaBridge::FindClass(className)) {
  // The lookup happens once. The handle shares ownership of what it found, so replacing or
  // unregistering the class later does not change which one it calls.
  if (!m_class) throw JavaException("Java class not found: " + JavaClassStandIn::DottedName(className));
}

const std::string& JavaClass::ClassName() const { return m_class->ClassName(); }

JavaValue JavaClass::InvokeStatic(std::string_view method, const std::vector<JavaValue>& args) const {
  return m_class->InvokeStatic(method, args);
}

JavaValue JavaClass::GetStaticValue(std::string_view field) const { return m_class->GetStaticField(field); }

void JavaClass::SetStaticValue(std::string_view field, JavaValue value) const {
  m_class->SetStaticField(field, std::move(value));
}

JavaObject JavaClass::NewObject(const std::vector<JavaValue>& args) const {
  return JavaObject(m_class->NewObject(args));
}

}  // namespace engine
