#include "engine/bridge/JavaBridge.h"

#include <exception>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/bridge/JavaStandIn.h"
#include "engine/core/Exceptions.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/MessageRouter.h"

namespace engine {
namespace {

struct PendingMessage {
  std::string objectName;
  std::string method;
  std::string message;
};

// No function here holds both mutexes at once, so there is no lock order to keep.
struct BridgeState {
  std::mutex classesMutex;
  std::map<std::string, std::shared_ptr<JavaClassStandIn>, std::less<>> classes;
  std::mutex queueMutex;
  std::vector<PendingMessage> queue;
};

BridgeState& State() {
  static BridgeState* state = new BridgeState;  // never destroyed: Java threads may outlive statics
  return *state;
}

}  // namespace

void JavaBridge::RegisterClass(std::shared_ptr<JavaClassStandIn> javaClass) {
  if (!javaClass) throw ArgumentNullException("No Java class to register.", "javaClass");
  BridgeState& s = State();
  std::lock_guard lock(s.classesMutex);
  // Copied out before javaClass is moved from. The key is already dotted, because the
  // JavaClassStandIn constructor normalises its name.
  std::string name = javaClass->ClassName();
  s.classes.insert_or_assign(std::move(name), std::move(javaClass));
}

void JavaBridge::UnregisterClass(std::string_view className) {
  BridgeState& s = State();
  std::shared_ptr<JavaClassStandIn> dropped;  // released outside the lock: its destructor may call back
  {
    std::lock_guard lock(s.classesMutex);
    const auto it = s.classes.find(JavaClassStandIn::DottedName(className));
    if (it == s.classes.end()) return;
    dropped = std::move(it->second);
    s.classes.erase(it);
  }
}

bool JavaBridge::HasClass(std::string_view className) { return FindClass(className) != nullptr; }

std::shared_ptr<JavaClassStandIn> JavaBridge::FindClass(std::string_view className) {
  BridgeState& s = State();
  std::lock_guard lock(s.classesMutex);
  const auto it = s.classes.find(JavaClassStandIn::DottedName(className));
  // The caller gets its own reference, so the class stays alive even if it is unregistered as soon
  // as the lock is released.
  return it == s.classes.end() ? nullptr : it->second;
}

void JavaBridge::SendMessage(std::string objectName, std::string method, std::string message) {
  BridgeState& s = State();
  std::lock_guard lock(s.queueMutex);
  s.queue.push_back({std::move(objectName), std::move(method), std::move(message)});
}

std::size_t JavaBridge::PendingMessageCount() {
  BridgeState& s = State();
  std::lock_guard lock(s.queueMutex);
  return s.queue.size();
}

void JavaBridge::DeliverMessages() {
  BridgeState& s = State();
  std::vector<PendingMessage> batch;
  {
    std::lock_guard lock(s.queueMutex);
    // The swap empties the shared queue and lets the lock go before a handler runs, so a handler
    // can call SendMessage without deadlock. With three messages queued and a fourth sent by the
    // second one's handler, three go out now and the fourth waits for the next call.
    batch.swap(s.queue);
  }
  for (const PendingMessage& m : batch) {
    try {
      // Looked up at each message's turn, so the search sees the scene as the earlier messages
      // left it.
      GameObject* target = GameObject::Find(m.objectName);
      if (target == nullptr) {
        Log::Warning("JavaBridge: message " + m.method + " dropped, no object named \"" + m.objectName + "\"");
        continue;
      }
      MessageRouter::SendMessage(target, m.method, MessageArgument::String(m.message));
    } catch (const std::exception& e) {
      Log::Exception(e);  // one bad message must not hold back the rest
    }
  }
}

void JavaBridge::Reset() {
  BridgeState& s = State();
  std::map<std::string, std::shared_ptr<JavaClassStandIn>, std::less<>> dropped;
  {
    std::lock_guard lock(s.classesMutex);
    dropped.swap(s.classes);
  }
  std::lock_guard lock(s.queueMutex);
  s.queue.clear();
}

}  // namespace engine
