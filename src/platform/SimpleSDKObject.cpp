/*
 * Turns SDK commands into answer events, either at once or through chains of web requests run as
 * coroutines on one component. Values shared by the static entry points live in a single State
 * reached through S(), while the fetched configuration and the position in the domain list belong
 * to the instance. Init runs DoGetSDKConfig, then DoInitSDK; login and register share
 * DoAccountRequest, then OnLoginSuccess and DoZQLogin. Initialize must come first, as it creates
 * the instance and loads the account, and outside PC mode an init must have fetched the
 * configuration before a login can send anything.
 */
#include "platform/SimpleSDKObject.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <utility>

#include "core/MD5.h"
#include "core/SingletonRegistry.h"
#include "core/TimeUtil.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/JsonUtility.h"
#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "engine/http/WebRequest.h"
#include "launch/AppConfig.h"
#include "launch/AppConfigManager.h"
#include "platform/DeviceInfo.h"
#include "platform/ProxyEvent.h"
#include "platform/SDKProxyManager.h"
#include "platform/SecretMasker.h"
#include "platform/SimpleSDK.h"

namespace kx {

namespace {

// The static half: it outlives instances, as the values in use and the area data must.
struct State {
  engine::Ref<engine::GameObject> host;
  // Set by Awake and cleared by OnDestroy or DeInitialize; while it is null, init, login and
  // register outside PC mode answer with an error.
  SimpleSDKObject* instance = nullptr;
  AreaData areaData;
  std::string md5Key;
  std::string zqMD5Key;
  std::string zqDomain;
  SDKCacheConfig cache;
  SDKParam param;
  std::vector<std::string> domains;
  std::string platformFlag = "sdk_android";
  std::string sdkChannelCode = "PLQ_cn_cn";
  std::string serverId;
  // Passport and password in use may differ from the pair in cache until SaveAccount copies them
  // over.
  std::string passport;
  std::string password;
};

void ResetState();

// The state is built on first use, so it does not depend on the order in which other files'
// statics are set up. The second static runs its initialiser once, which registers the reset a
// single time however often S() is called.
State& S() {
  static State state;
  static const bool registered = [] {
    SingletonRegistry::Register(&ResetState);
    return true;
  }();
  (void)registered;
  return state;
}

// Assigning a fresh State also brings back the built-in platform flag and channel code, not just
// empty strings.
void ResetState() { S() = State{}; }

std::string Now() { return std::to_string(TimeUtil::GetCurUnixTime()); }

// The signed text is uuid, appID, time, appKey and MD5 key joined without separators, so changing
// the order changes the signature. It uses the raw uuid, not the percent-encoded one, and t must
// be the same text the caller sends as vtime.
std::string ServiceSign(const std::string& t) {
  const State& s = S();
  return MD5::MD5UTF8String(s.cache.uuid + s.param.appID + t + s.param.appKey + s.md5Key);
}

// Without an AppConfig the code is empty, and the second login's path then reads
// "/v1.0.0//login.do".
std::string ProductCode() {
  const AppConfig* config = AppConfig::Instance();
  return config ? config->ProductCode : std::string();
}

// The account-service requests are all made here, so they share one time-out and one reply limit
// of 1 << 20, or 1048576, bytes.
std::unique_ptr<engine::WebRequest> NewRequest(const std::string& url) {
  auto request = std::make_unique<engine::WebRequest>(url, "GET");
  request->SetDownloadHandler(std::make_shared<engine::DownloadHandlerBuffer>(SimpleSDKObject::kMaxReplyBytes));
  request->SetTimeout(SimpleSDKObject::kRequestTimeoutSeconds);
  return request;
}

// A handler of another type, or none, gives empty text, so callers can pass the result to FromJson
// without a null check.
std::string BodyOf(const engine::WebRequest& request) {
  const auto* buffer = dynamic_cast<const engine::DownloadHandlerBuffer*>(request.GetDownloadHandler());
  return buffer ? buffer->Text() : std::string();
}

// A login service's reply: its account on success; otherwise the failure is reported (an empty
// message for a request or a reply that failed, else the service's own) and there is none.
std::optional<SDKLoginObject> LoginAnswer(SimpleSDKObject& sdk, const engine::WebRequest& request) {
  std::optional<SDKLoginResult> reply;
  if (request.GetResult() == engine::WebRequest::Result::Success) reply = SDKLoginResult::FromJson(BodyOf(request));
  if (!reply) {
    sdk.OnLoginFailed("");
    return std::nullopt;
  }
  if (reply->code != "0") {
    sdk.OnLoginFailed(reply->msg);
    return std::nullopt;
  }
  return std::move(reply->obj);
}

void AnswerCommon(const char* eventName, const char* code, const std::string& msg = {}) {
  SDKCommonResult result;
  result.code = code;
  result.msg = msg;
  SDKProxyManager::Receive(eventName, result);
}

// Setters change only the values in use; this is what makes a passport and password last until the
// next Initialize. It runs on failed logins as well as successful ones, so the last pair tried is
// the one loaded again.
void SaveAccount() {
  State& s = S();
  s.cache.passport = s.passport;
  s.cache.password = s.password;
  s.cache.Save();
}

}  // namespace

void SimpleSDKObject::Initialize() {
  State& s = S();
  if (s.host) engine::Object::Destroy(s.host.Get());
  engine::GameObject* host = engine::GameObject::Create(kObjectName);
  s.host = host;
  host->AddComponent<SimpleSDKObject>();
  // With an error code, a folder that cannot be made does not throw a filesystem_error, and
  // start-up goes on with what Load returns.
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(SDKCacheConfig::FilePath()).parent_path(), ec);
  s.cache = SDKCacheConfig::Load();
  s.passport = s.cache.passport;
  s.password = s.cache.password;
  engine::Object::DontDestroyOnLoad(host);
}

// Clears the pointer here rather than leaving it to OnDestroy, so a command that arrives before
// the object is gone already finds no instance. The values in use are kept.
void SimpleSDKObject::DeInitialize() {
  State& s = S();
  if (s.host) engine::Object::Destroy(s.host.Get());
  s.host = nullptr;
  s.instance = nullptr;
}

SimpleSDKObject* SimpleSDKObject::Instance() { return S().instance; }

// The instance is known from Awake on, not only from its first frame, so a command sent in the
// frame of the start-up already finds it.
void SimpleSDKObject::Awake() { S().instance = this; }

void SimpleSDKObject::OnDestroy() {
  // When Initialize replaces the object, the old one may be destroyed after the new one's Awake;
  // the comparison keeps it from clearing the new pointer.
  if (S().instance == this) S().instance = nullptr;
}

std::string SimpleSDKObject::AreaData() { return engine::JsonUtility::ToJson(S().areaData); }

// PC mode is answered inside the call and needs no instance. In the other modes success or failure
// arrives later, once the request chain has ended.
void SimpleSDKObject::StartInit(PCUseSDKType mode) {
  if (mode == PCUseSDKType::PC) {
    AnswerCommon(ProxyEvent::SDK_INIT, ProxyEvent::CODE_SUCCESS);
    return;
  }
  if (SimpleSDKObject* instance = Instance()) {
    instance->DoStartInitSDK();
  } else {
    AnswerCommon(ProxyEvent::SDK_INIT, ProxyEvent::CODE_ERROR);
  }
}

void SimpleSDKObject::StartCheckUpdate() { AnswerCommon(ProxyEvent::SDK_UPDATE, ProxyEvent::CODE_SUCCESS); }

void SimpleSDKObject::StartLogin(PCUseSDKType mode) {
  if (mode == PCUseSDKType::PC) {
    OnLayout();
  } else if (SimpleSDKObject* instance = Instance()) {
    instance->SDKLogin();
  } else {
    // No flow will run to store the account, so it is saved here, as it is in the other login
    // outcomes.
    SaveAccount();
    AnswerCommon(ProxyEvent::SDK_LOGIN, ProxyEvent::CODE_ERROR);
  }
}

// Registration has no event of its own: each branch ends in an SDK_LOGIN answer, so a listener
// cannot tell it from a login by the event name.
void SimpleSDKObject::StartRegister(PCUseSDKType mode) {
  if (mode == PCUseSDKType::PC) {
    OnLayout();
  } else if (SimpleSDKObject* instance = Instance()) {
    instance->SDKRegister();
  } else {
    SaveAccount();
    AnswerCommon(ProxyEvent::SDK_LOGIN, ProxyEvent::CODE_ERROR);
  }
}

// The local login of the PC mode.
void SimpleSDKObject::OnLayout() {
  // No service is asked: the passport and password in use are stored and handed back as the
  // account, with the other fields of obj left at their defaults.
  SaveAccount();
  SDKLoginResultObject result;
  result.code = ProxyEvent::CODE_SUCCESS;
  result.obj.pport = S().passport;
  result.obj.pword = S().password;
  SDKProxyManager::Receive(ProxyEvent::SDK_LOGIN, result);
}

void SimpleSDKObject::CheckOBB() { OnCheckOBB(Instance()); }

// With a null instance nothing is started and no progress answer is sent.
void SimpleSDKObject::OnCheckOBB(SimpleSDKObject* instance) {
  if (instance != nullptr) instance->StartCoroutine(instance->RunCheckOBB());
}

engine::Task SimpleSDKObject::RunCheckOBB() {
  for (int i = 0; i <= 100; i += 5) {
    SDKCommonResult result;
    result.code = ProxyEvent::CODE_SUCCESS;
    result.obj.totalSize = "102400000";
    // Sizes follow the percentage: at i = 5 this is 5120000, and at i = 100 it is 102400000, equal
    // to totalSize.
    result.obj.currentSize = std::to_string(static_cast<std::int64_t>(i) * 1024000);
    result.obj.speed = "1024000";
    result.obj.percent = std::to_string(i);
    SDKProxyManager::Receive(ProxyEvent::SDK_CHECK_OBB, result);
    // The last step does not wait, so the task ends in the same frame as the 100 percent answer.
    if (i < 100) co_await engine::WaitForNextFrame();
  }
}

void SimpleSDKObject::CheckRequisitePermissions() {
  AnswerCommon(ProxyEvent::SDK_CHECK_REQUISITE_PERMISSIONS, ProxyEvent::CODE_SUCCESS);
}

void SimpleSDKObject::DoLogout() { AnswerCommon(ProxyEvent::SDK_LOGOUT, ProxyEvent::CODE_SUCCESS); }

// The getters return references into the shared State, so a later setter or a reset changes what a
// held reference shows; copy a value that must stay as it was.
const SDKParam& SimpleSDKObject::ChannelParam() { return S().param; }
void SimpleSDKObject::SetChannelParam(SDKParam param) { S().param = std::move(param); }
const std::string& SimpleSDKObject::PlatformFlag() { return S().platformFlag; }
void SimpleSDKObject::SetPlatformFlag(std::string flag) { S().platformFlag = std::move(flag); }
const std::vector<std::string>& SimpleSDKObject::DomainList() { return S().domains; }
void SimpleSDKObject::SetDomainList(std::vector<std::string> domains) { S().domains = std::move(domains); }
const std::string& SimpleSDKObject::SDKChannelCode() { return S().sdkChannelCode; }
void SimpleSDKObject::SetSDKChannelCode(std::string code) { S().sdkChannelCode = std::move(code); }
const std::string& SimpleSDKObject::MD5Key() { return S().md5Key; }
void SimpleSDKObject::SetMD5Key(std::string key) { S().md5Key = std::move(key); }
const std::string& SimpleSDKObject::ZQMD5Key() { return S().zqMD5Key; }
void SimpleSDKObject::SetZQMD5Key(std::string key) { S().zqMD5Key = std::move(key); }
const std::string& SimpleSDKObject::ZQDomain() { return S().zqDomain; }
void SimpleSDKObject::SetZQDomain(std::string domain) { S().zqDomain = std::move(domain); }
const std::string& SimpleSDKObject::ServerID() { return S().serverId; }
void SimpleSDKObject::SetServerID(std::string id) { S().serverId = std::move(id); }
const std::string& SimpleSDKObject::Passport() { return S().passport; }
void SimpleSDKObject::SetPassport(std::string passport) { S().passport = std::move(passport); }
const std::string& SimpleSDKObject::Password() { return S().password; }
void SimpleSDKObject::SetPassword(std::string password) { S().password = std::move(password); }
const std::string& SimpleSDKObject::OmCode() { return S().cache.uuid; }
const SDKCacheConfig& SimpleSDKObject::CacheConfig() { return S().cache; }

// The index is -1 until GetNextDomain first runs, and the list can be replaced by a shorter one,
// so both ends are checked before indexing.
std::optional<std::string> SimpleSDKObject::GetCurDomain() const {
  const auto& domains = S().domains;
  if (_domainIndex < 0 || static_cast<std::size_t>(_domainIndex) >= domains.size()) return std::nullopt;
  return domains[static_cast<std::size_t>(_domainIndex)];
}

// Moves on before reading: with two domains, calls from a new instance give index 0, 1, then 0
// again. An empty list leaves the index at 0 and returns nothing.
std::optional<std::string> SimpleSDKObject::GetNextDomain() {
  ++_domainIndex;
  if (static_cast<std::size_t>(_domainIndex) >= S().domains.size()) _domainIndex = 0;
  return GetCurDomain();
}

// Works byte by byte, so "a@b" becomes "a%40b" and a multi-byte UTF-8 character becomes one escape
// per byte.
std::string SimpleSDKObject::EscapeDataString(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (const char ch : value) {
    // Where char is signed, bytes from 0x80 up are negative and would index outside kHex without
    // this cast.
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

bool SimpleSDKObject::IsEmail(std::string_view passport) {
  // std::regex matches recursively; a text far longer than any address is not one.
  if (passport.size() > 320) return false;
  static const std::regex rule(R"(^\s*([A-Za-z0-9_-]+(\.\w+)*@(\w+\.)+\w{2,5})\s*$)");
  return std::regex_match(passport.begin(), passport.end(), rule);
}

// Not a plain getter: each call moves to the next domain, so call it once per attempt. Calling it
// just to log the address would skip a domain.
std::string SimpleSDKObject::BuildSDKConfigUrl() {
  const std::optional<std::string> domain = GetNextDomain();
  return AppConfigManager::FixProtocol(domain.value_or("")) + "/version/" + S().sdkChannelCode + "/client/" + S().platformFlag +
         "/1/clientConf.json?v=" + Now();
}

std::string SimpleSDKObject::BuildSDKInitUrl() const {
  const State& s = S();
  const std::string t = Now();
  const std::string domain = _SDKCfg ? _SDKCfg->service_sdk_domain : std::string();
  return AppConfigManager::FixProtocol(domain) + "/kx/app/sdk/init.do?uuid=" + EscapeDataString(s.cache.uuid) +
         "&appid=" + s.param.appID + "&platformid=" + s.param.channelCode + "&version=1.0.0&sign=" + ServiceSign(t) +
         "&vtime=" + t;
}

// The part the login and register addresses share, from "uuid=" to the signature.
std::string SimpleSDKObject::AccountQuery(std::int64_t time) const {
  // The caller passes the time in because it appends the same value as vtime; a second clock
  // reading here could differ from the signed one.
  const State& s = S();
  const DeviceInfo& device = DeviceInfo::Current();
  const std::string t = std::to_string(time);
  return "uuid=" + EscapeDataString(s.cache.uuid) + "&appid=" + s.param.appID + "&platformid=" + s.param.channelCode +
         "&pp=" + EscapeDataString(s.passport) + "&pwd=" + EscapeDataString(s.password) +
         "&mac=" + EscapeDataString(device.deviceUniqueIdentifier) +
         "&device=" + EscapeDataString(device.deviceUniqueIdentifier) +
         "&model=" + EscapeDataString(device.deviceModel + "|" + device.operatingSystem) + "&sign=" + ServiceSign(t);
}

std::string SimpleSDKObject::BuildSDKLoginUrl() const {
  const std::int64_t t = TimeUtil::GetCurUnixTime();
  // Without a fetched configuration the address is built with an empty domain; DoAccountRequest
  // then stops before sending it.
  const std::string domain = _SDKCfg ? _SDKCfg->service_sdk_domain : std::string();
  const char* page = IsEmail(S().passport) ? "glologin" : "login";
  return AppConfigManager::FixProtocol(domain) + "/kx/pp/sdk/" + page + ".do?version=1.0.0&" + AccountQuery(t) +
         "&vtime=" + std::to_string(t);
}

std::string SimpleSDKObject::BuildSDKRegisterUrl() const {
  const std::int64_t t = TimeUtil::GetCurUnixTime();
  const std::string domain = _SDKCfg ? _SDKCfg->service_sdk_domain : std::string();
  return AppConfigManager::FixProtocol(domain) + "/kx/pp/sdk/register.do?version=1.0.0&" + AccountQuery(t) +
         "&email=&channel=" + EscapeDataString(S().param.ADCode) + "&vtime=" + std::to_string(t);
}

std::string SimpleSDKObject::BuildZQLoginUrl(const SDKLoginObject& obj) const {
  const State& s = S();
  const DeviceInfo& device = DeviceInfo::Current();
  const std::string product = ProductCode();
  // The uid and token from the first login are signed raw but sent percent-encoded as pport and
  // pword. Channel code, product and version stand in both the path and the signature, so change
  // them together.
  const std::string sign =
      MD5::MD5UTF8String(s.param.channelCode + product + "v1.0.0" + obj.uid + obj.token + s.zqMD5Key);
  return AppConfigManager::FixProtocol(s.zqDomain) + "/rest/" + s.param.channelCode + "/v1.0.0/" + product +
         "/login.do?pport=" + EscapeDataString(obj.uid) + "&pword=" + EscapeDataString(obj.token) +
         "&adId=" + s.param.ADCode + "&mac=" + EscapeDataString(device.deviceUniqueIdentifier) +
         "&device=" + EscapeDataString(device.deviceUniqueIdentifier) +
         "&sysVersion=" + EscapeDataString(device.operatingSystem) + "&model=" + EscapeDataString(device.deviceModel) +
         "&screen=&netType=WIFI&sid=&zqVersion=" + EscapeDataString("1.0.0") + "&auditState=&sign=" + sign;
}

void SimpleSDKObject::DoStartInitSDK() { StartCoroutine(DoGetSDKConfig()); }

void SimpleSDKObject::OnGetSDKConfig() { StartCoroutine(DoInitSDK()); }

void SimpleSDKObject::SDKLogin() { StartCoroutine(DoSDKLogin()); }

void SimpleSDKObject::SDKRegister() { StartCoroutine(DoSDKRegister()); }

engine::Task SimpleSDKObject::DoGetSDKConfig() {
  const std::string url = BuildSDKConfigUrl();
  engine::Log::Info("[SimpleSDKObject] SDKConfigUrl : " + SecretMasker::Mask(url));
  // The request lives in the coroutine's frame, so it stays valid while the task is suspended in
  // Send.
  auto request = NewRequest(url);
  co_await request->Send();
  if (request->GetResult() != engine::WebRequest::Result::Success) {
    // Each domain once per pass; the last one's error is the answer.
    if (static_cast<std::size_t>(_domainIndex + 1) < S().domains.size()) {
      DoStartInitSDK();
    } else {
      OnInitFailed(request->Error());
    }
    co_return;
  }
  std::optional<SDKConfig> config = SDKConfig::FromJson(BodyOf(*request));
  // Only a failed request moves on to another domain; a reply that cannot be read ends the init
  // here.
  if (!config) {
    OnInitFailed("");
    co_return;
  }
  // Kept until another configuration replaces it, so logins can still use it after a later init
  // has failed.
  _SDKCfg = std::move(config);
  OnGetSDKConfig();
}

engine::Task SimpleSDKObject::DoInitSDK() {
  const std::string url = BuildSDKInitUrl();
  engine::Log::Info("[SimpleSDKObject] SDKInitUrl : " + SecretMasker::Mask(url));
  auto request = NewRequest(url);
  co_await request->Send();
  if (request->GetResult() != engine::WebRequest::Result::Success) {
    OnInitFailed(request->Error());
    co_return;
  }
  std::optional<SDKInitResult> reply = SDKInitResult::FromJson(BodyOf(*request));
  if (!reply) {
    OnInitFailed("");
    co_return;
  }
  if (reply->code != "0") {
    OnInitFailed(reply->msg);
    co_return;
  }
  State& s = S();
  // The cache file is written only when the service assigns a new, non-empty id; later signatures
  // and addresses then use that id.
  if (!reply->obj.uuid.empty() && reply->obj.uuid != s.cache.uuid) {
    s.cache.uuid = reply->obj.uuid;
    s.cache.Save();
  }
  // A reply without a current area leaves the earlier area data in place, even if it carries a
  // list.
  if (!reply->obj.currAreaId.empty()) {
    s.areaData.currAreaId = reply->obj.currAreaId;
    s.areaData.areaList = reply->obj.areaList;
  }
  OnInitSuccess();
}

// Not a coroutine itself: the address is built at the call, fixing the passport, password and time
// before the task exists.
engine::Task SimpleSDKObject::DoSDKLogin() { return DoAccountRequest(BuildSDKLoginUrl(), false); }

engine::Task SimpleSDKObject::DoSDKRegister() { return DoAccountRequest(BuildSDKRegisterUrl(), true); }

// The url is taken by value because the coroutine outlives the caller's temporary string.
engine::Task SimpleSDKObject::DoAccountRequest(std::string url, bool isRegister) {
  if (!_SDKCfg) {
    // No init flow has found the service yet: there is nothing to address.
    engine::Log::Warning("[SimpleSDKObject] login before the SDK configuration was fetched");
    OnLoginFailed("");
    co_return;
  }
  engine::Log::Info(std::string(isRegister ? "[SimpleSDKObject] BuildSDKRegisterUrl : "
                                           : "[SimpleSDKObject] BuildSDKLoginUrl : ") +
                    SecretMasker::Mask(url));
  auto request = NewRequest(url);
  co_await request->Send();
  if (const std::optional<SDKLoginObject> account = LoginAnswer(*this, *request)) OnLoginSuccess(*account);
}

// Takes its own copy of obj, since the account that OnLoginSuccess refers to is gone once
// DoAccountRequest finishes.
engine::Task SimpleSDKObject::DoZQLogin(SDKLoginObject obj) {
  auto request = NewRequest(BuildZQLoginUrl(obj));
  co_await request->Send();
  if (const std::optional<SDKLoginObject> account = LoginAnswer(*this, *request)) OnZQLoginSuccess(*account);
}

void SimpleSDKObject::OnInitSuccess() { AnswerCommon(ProxyEvent::SDK_INIT, ProxyEvent::CODE_SUCCESS); }

void SimpleSDKObject::OnInitFailed(const std::string& msg) {
  AnswerCommon(ProxyEvent::SDK_INIT, ProxyEvent::CODE_ERROR, msg);
}

// The first service's success is not yet an answer; the listener hears nothing until the second
// login ends.
void SimpleSDKObject::OnLoginSuccess(const SDKLoginObject& obj) {
  SaveAccount();
  StartCoroutine(DoZQLogin(obj));
}

// The account passed on is the one from the second login's reply, not the uid and token that were
// sent to it.
void SimpleSDKObject::OnZQLoginSuccess(const SDKLoginObject& obj) {
  SDKLoginResultObject result;
  result.code = ProxyEvent::CODE_SUCCESS;
  result.obj = obj;
  SDKProxyManager::Receive(ProxyEvent::SDK_LOGIN, result);
}

// Both login steps report failure here, so a refusal by the second service saves the account a
// second time.
void SimpleSDKObject::OnLoginFailed(const std::string& msg) {
  SaveAccount();
  SDKLoginResultObject result;
  result.code = ProxyEvent::CODE_ERROR;
  result.msg = msg;
  SDKProxyManager::Receive(ProxyEvent::SDK_LOGIN, result);
}

}  // namespace kx
