/*
 * Serves as the built-in SDK proxy, configured by a JSON data record. Load picks the record by
 * name and Awake decodes it into fields; InitializeHandler then hands those values to
 * SimpleSDKObject, which keeps the running state. Get and Set read and change that state by key,
 * and Send maps a message's eventName to one of its operations. Load and InitializeHandler must
 * therefore come before the other calls.
 */
#include "platform/SimpleSDK.h"

#include <fmt/format.h>

#include <exception>

#include "config/ExtraConfig.h"
#include "core/JsonObject.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/core/Log.h"
#include "engine/render/Screen.h"
#include "platform/DeviceInfo.h"
#include "platform/ProxyEvent.h"
#include "platform/SecretMasker.h"
#include "platform/SimpleSDKObject.h"

namespace kx {

namespace {

// The asset's JSON form; the mode is a number there.
struct Record {
  SDKParam paramAndroid;
  SDKParam paramIOS;
  SDKParam paramPC;
  std::int32_t PCUseParamType = 0;
  std::vector<std::string> domainlist;
  // The unusual spelling is also the JSON key in the table below, so correcting it there would
  // stop existing records from being read.
  std::string SDKChannleCode = "PLQ_cn_cn";
  std::string platformFlag;
  std::string MD5Key;
  std::string ZQ_MD5Key;
  std::string ZQDomain;

  static const engine::FieldTable<Record>& Fields() {
    static const auto table = engine::FieldTable<Record>()
                                  .Add("paramAndroid", &Record::paramAndroid)
                                  .Add("paramIOS", &Record::paramIOS)
                                  .Add("paramPC", &Record::paramPC)
                                  .Add("PCUseParamType", &Record::PCUseParamType)
                                  .Add("domainlist", &Record::domainlist)
                                  .Add("SDKChannleCode", &Record::SDKChannleCode)
                                  .Add("platformFlag", &Record::platformFlag)
                                  .Add("MD5Key", &Record::MD5Key)
                                  .Add("ZQ_MD5Key", &Record::ZQ_MD5Key)
                                  .Add("ZQDomain", &Record::ZQDomain);
    return table;
  }
};

// The eventName of a message; none when it is not a JSON object with a text eventName.
std::optional<std::string> EventNameOf(const std::string& message) {
  // Each step gives up with none when the kind is wrong: text that does not parse, a top-level
  // array, a missing eventName, or {"eventName": 5}. An empty string is still text and is returned
  // as a name.
  const std::optional<JsonValue> parsed = JsonValue::Parse(message);
  if (!parsed) return std::nullopt;
  const auto* dict = std::get_if<std::shared_ptr<JsonDict>>(&parsed->Data());
  if (dict == nullptr || *dict == nullptr) return std::nullopt;
  const JsonValue* name = (*dict)->Find("eventName");
  if (name == nullptr) return std::nullopt;
  const auto* text = std::get_if<std::string>(&name->Data());
  if (text == nullptr) return std::nullopt;
  return *text;
}

}  // namespace

void SimpleSDK::RegisterClass() {
  // The comma expression gives the static an initial value, so registration runs once however
  // often AddBuiltin and Load come through here.
  static const bool registered = (engine::DataAsset::RegisterClass<SimpleSDK>(), true);
  (void)registered;
}

void SimpleSDK::AddBuiltin(const std::string& name, const std::string& json) {
  // The class is registered before a resource is added under its name.
  RegisterClass();
  engine::BuiltinResources::AddData(name, std::string(StaticClassName), json);
}

void SimpleSDK::Awake() {
  // Decodes the JSON given by SetJson, so it must be set before this runs.
  const Record record = engine::DataAsset::Get<Record>();
  paramAndroid = record.paramAndroid;
  paramIOS = record.paramIOS;
  paramPC = record.paramPC;
  // 1 selects Android and 2 IOS; any other number, such as 0 or 7, falls back to PC instead of
  // being cast to an undefined mode.
  PCUseParamType = record.PCUseParamType == 1   ? PCUseSDKType::Android
                   : record.PCUseParamType == 2 ? PCUseSDKType::IOS
                                                : PCUseSDKType::PC;
  domainlist = record.domainlist;
  SDKChannleCode = record.SDKChannleCode;
  platformFlag = record.platformFlag;
  MD5Key = record.MD5Key;
  ZQ_MD5Key = record.ZQ_MD5Key;
  ZQDomain = record.ZQDomain;
}

std::shared_ptr<SimpleSDK> SimpleSDK::Load() {
  RegisterClass();
  const ExtraConfig* extra = ExtraConfig::Instance();
  // Copied into a string of its own, as the name is used for the lookup, the object and the
  // warning. Without an ExtraConfig instance the SIMPLESDK_CN name applies.
  const std::string name(extra != nullptr ? extra->GetSimpSDKURL() : std::string_view(ExtraConfig::SIMPLESDK_CN));
  auto sdk = std::make_shared<SimpleSDK>();
  sdk->SetName(name);
  // A private copy: the proxy must not die with the built-in object (BuiltinResources may drop it).
  // The content ships the record as a plain data record; one registered as a SimpleSDK reads the same.
  if (const auto* builtin = engine::BuiltinResources::Load<engine::DataAsset>(name)) {
    // SetJson has to precede RunAwake, because Awake fills the fields from the stored JSON.
    sdk->SetJson(builtin->GetJson());
    sdk->RunAwake();
  } else {
    // Awake is skipped here and the fields keep their defaults. The object is still returned, as
    // SDKProxyManager::Initialize uses the result without a null test.
    engine::Log::Warning("SimpleSDK: no built-in resource \"" + name + "\", PC mode with empty parameters");
  }
  return sdk;
}

const char* SimpleSDK::ModeName(PCUseSDKType mode) {
  switch (mode) {
    case PCUseSDKType::Android:
      return "Android";
    case PCUseSDKType::IOS:
      return "IOS";
    case PCUseSDKType::PC:
      // Leaves the switch for the shared return, which also covers a value outside the
      // enumeration.
      break;
  }
  return "PC";
}

bool SimpleSDK::InitializeHandler() {
  // Comes before the setters, so the values below are applied to an initialized object.
  SimpleSDKObject::Initialize();
  SimpleSDKObject::SetChannelParam(PCUseParamType == PCUseSDKType::PC ? paramPC : paramAndroid);
  // An empty flag in the record is replaced by "sdk_android", so SimpleSDKObject does not receive
  // an empty one from here.
  SimpleSDKObject::SetPlatformFlag(platformFlag.empty() ? std::string("sdk_android") : platformFlag);
  SimpleSDKObject::SetDomainList(domainlist);
  SimpleSDKObject::SetSDKChannelCode(SDKChannleCode);
  SimpleSDKObject::SetMD5Key(MD5Key);
  SimpleSDKObject::SetZQMD5Key(ZQ_MD5Key);
  SimpleSDKObject::SetZQDomain(ZQDomain);
  return true;
}

void SimpleSDK::FinalizeHandler() { SimpleSDKObject::DeInitialize(); }

// Keys are compared exactly, including case. An unknown key gives "", which a caller cannot tell
// from a known key whose value is empty.
std::string SimpleSDK::Get(const std::string& key) {
  const DeviceInfo& device = DeviceInfo::Current();
  // Channel values come from SimpleSDKObject and not from this object's fields, so they reflect
  // what was handed over at InitializeHandler.
  if (key == "ChannelCode") return SimpleSDKObject::ChannelParam().channelCode;
  if (key == "ADCode") return SimpleSDKObject::ChannelParam().ADCode;
  if (key == "ServerID") return SimpleSDKObject::ServerID();
  if (key == "PCParamType") return ModeName(PCUseParamType);
  // Both keys give the same identifier; no separate hardware address is read.
  if (key == "DeviceMac" || key == "DeviceID") return device.deviceUniqueIdentifier;
  if (key == "DeviceModel") return device.deviceModel;
  if (key == "SystemVersion") return device.operatingSystem;
  if (key == "Passport") return SimpleSDKObject::Passport();
  if (key == "Password") return SimpleSDKObject::Password();
  // A 1920 by 1080 screen gives "1920*1080".
  if (key == "resolution") return fmt::format("{0}*{1}", engine::Screen::GetWidth(), engine::Screen::GetHeight());
  if (key == "MD5") return SimpleSDKObject::MD5Key();
  if (key == "IsSimpleSDK") return "1";
  if (key == "sendGameAreaData") return SimpleSDKObject::AreaData();
  return "";
}

// Three keys can be written; any other is ignored silently, so setting "ChannelCode" changes
// nothing that Get returns.
void SimpleSDK::Set(const std::string& key, const std::string& value) {
  if (key == "ServerID") {
    SimpleSDKObject::SetServerID(value);
  } else if (key == "Passport") {
    SimpleSDKObject::SetPassport(value);
  } else if (key == "Password") {
    SimpleSDKObject::SetPassword(value);
  }
}

void SimpleSDK::Send(const std::string& strJson) {
  // Logged before parsing, so rejected messages are on record too. The prefix names
  // AndroidSDKProxy although this class writes it, so it does not prove that the Android proxy is
  // active.
  engine::Log::Info("AndroidSDKProxy.send " + SecretMasker::Mask(strJson));
  const std::optional<std::string> eventName = EventNameOf(strJson);
  if (!eventName) {
    engine::Log::Warning("SimpleSDK: a message without eventName gets no answer");
    return;
  }
  // Init, login and register take the mode along; update, logout and the expansion-file check run
  // without it.
  const PCUseSDKType mode = PCUseParamType;
  // An eventName that matches no branch ends here without an answer or a warning; the log line
  // above is its one trace. A new event needs its own branch.
  if (*eventName == ProxyEvent::SDK_INIT) {
    SimpleSDKObject::StartInit(mode);
  } else if (*eventName == ProxyEvent::SDK_UPDATE) {
    SimpleSDKObject::StartCheckUpdate();
  } else if (*eventName == ProxyEvent::SDK_LOGIN) {
    SimpleSDKObject::StartLogin(mode);
  } else if (*eventName == ProxyEvent::SDK_REGISTER) {
    SimpleSDKObject::StartRegister(mode);
  } else if (*eventName == ProxyEvent::SDK_LOGOUT) {
    SimpleSDKObject::DoLogout();
  } else if (*eventName == ProxyEvent::SDK_CHECK_OBB) {
    // Answered, so a launch that waits for the expansion file goes on.
    SimpleSDKObject::CheckOBB();
  }
}

}  // namespace kx
