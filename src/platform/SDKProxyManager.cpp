#include "platform/SDKProxyManager.h"

#include <utility>

#include "core/SingletonRegistry.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "platform/AndroidSDKProxy.h"
#include "platform/SecretMasker.h"
#include "platform/SimpleSDK.h"
#include "script/binding/ScriptEvent.h"

namespace kx {

lua::ScriptEvent<std::string> SDKProxyManager::onMsgFromSDKProxy;

namespace {

struct State {
  engine::Ref<engine::GameObject> host;
  int hostId = 0;  // the host's instance id, still known once the object is dead
  std::shared_ptr<ISDKProxy> proxy;
};

void ResetState();

State& S() {
  static State state;
  static const bool registered = [] {
    SingletonRegistry::Register(&ResetState);
    return true;
  }();
  (void)registered;
  return state;
}

void ResetState() {
  S() = State{};
  SDKProxyManager::onMsgFromSDKProxy.Clear();
}

}  // namespace

void SDKProxyManager::Register() { engine::ComponentRegistry::Register<SDKProxyManager>(); }

void SDKProxyManager::Initialize() {
  State& s = S();
  if (s.host) return;
  engine::GameObject* host = engine::GameObject::Create(kObjectName);
  host->AddComponent<SDKProxyManager>();
  engine::Object::DontDestroyOnLoad(host);
  s.host = host;
  s.hostId = host->GetInstanceID();
  // A proxy installed beforehand (a test's, or one left by an object destroyed from outside) stays.
  if (s.proxy) return;
  // The object first: a proxy that starts may answer at once, and the answer needs its address.
  auto android = std::make_shared<AndroidSDKProxy>();
  if (android->InitializeHandler()) {
    s.proxy = std::move(android);
    return;
  }
  std::shared_ptr<SimpleSDK> fallback = SimpleSDK::Load();
  s.proxy = fallback;
  fallback->InitializeHandler();
}

void SDKProxyManager::Deinitialize() {
  State& s = S();
  if (!s.host) return;
  // Deferred, as the call may come from a subscriber inside a delivery to this very object.
  engine::Object::Destroy(s.host.Get());
  s.host = nullptr;
  s.hostId = 0;
  onMsgFromSDKProxy.Clear();
  std::shared_ptr<ISDKProxy> proxy = std::move(s.proxy);
  s.proxy = nullptr;
  if (proxy) proxy->FinalizeHandler();
}

engine::GameObject* SDKProxyManager::go() { return S().host.Get(); }

std::string SDKProxyManager::Get(const std::string& key) {
  const std::shared_ptr<ISDKProxy> proxy = S().proxy;
  return proxy ? proxy->Get(key) : std::string();
}

void SDKProxyManager::Set(const std::string& key, const std::string& value) {
  if (const std::shared_ptr<ISDKProxy> proxy = S().proxy) proxy->Set(key, value);
}

// The proxy is held for the call: a subscriber answered inside it may deinitialize.
void SDKProxyManager::Send(const std::string& strJson) {
  if (const std::shared_ptr<ISDKProxy> proxy = S().proxy) proxy->Send(strJson);
}

void SDKProxyManager::FinalizeHandler() {
  if (const std::shared_ptr<ISDKProxy> proxy = S().proxy) proxy->FinalizeHandler();
}

void SDKProxyManager::Deliver(const std::string& message) {
  if (onMsgFromSDKProxy.Empty()) return;
  onMsgFromSDKProxy.Invoke(message);
}

void SDKProxyManager::OnMsgFromSDKProxy(const std::string& strMsg) {
  if (onMsgFromSDKProxy.Empty()) return;
  engine::Log::Info("OnMsgFromSDKProxy  " + SecretMasker::Mask(strMsg));
  onMsgFromSDKProxy.Invoke(strMsg);
}

bool SDKProxyManager::OnMessage(std::string_view method, const engine::MessageArgument& argument) {
  if (method != "OnMsgFromSDKProxy") return false;
  OnMsgFromSDKProxy(argument.stringValue);
  return true;
}

// Only the object in use drops the subscribers: one destroyed by Deinitialize goes at the end of
// the frame, when a new start may have subscribed again.
void SDKProxyManager::OnDestroy() {
  State& s = S();
  if (s.hostId != 0 && GetGameObject() != nullptr && s.hostId == GetGameObject()->GetInstanceID()) {
    s.host = nullptr;
    s.hostId = 0;
    onMsgFromSDKProxy.Clear();
  }
}

void SDKProxyManager::SetProxy(std::shared_ptr<ISDKProxy> proxy) { S().proxy = std::move(proxy); }

ISDKProxy* SDKProxyManager::GetProxy() { return S().proxy.get(); }

}  // namespace kx
