/*
 * Settles the edition by passing a small JSON record through the engine's built-in resources.
 * AddBuiltin writes the edition as a number, Instance loads the resource by the same name and
 * keeps it, and Awake turns the number back into the enum the two name getters test. Since
 * Instance keeps what it holds, AddBuiltin has to run before the first Instance call to count.
 */
#include "config/ExtraConfig.h"

#include <string>

#include "engine/assets/BuiltinResources.h"
#include "engine/core/FieldTable.h"
#include "engine/core/Ref.h"

namespace kx {

namespace {

// The record's JSON form; the edition is a number there.
struct Record {
  std::int32_t m_appConfig = 0;

  static const engine::FieldTable<Record>& Fields() {
    static const auto table = engine::FieldTable<Record>().Add("m_appConfig", &Record::m_appConfig);
    return table;
  }
};

engine::Ref<ExtraConfig>& Held() {
  static engine::Ref<ExtraConfig> held;
  return held;
}

}  // namespace

void ExtraConfig::RegisterClass() {
  // The comma expression lets a void call initialise a static, so registration runs once however
  // often this is called.
  static const bool registered = (engine::DataAsset::RegisterClass<ExtraConfig>(), true);
  (void)registered;
}

void ExtraConfig::AddBuiltin(AppConfigEnum appConfig) {
  RegisterClass();
  engine::BuiltinResources::AddData(EXTRA_CONFIG_NAME, std::string(StaticClassName),
                                    "{\"m_appConfig\": " + std::to_string(static_cast<int>(appConfig)) + "}");
}

void ExtraConfig::Awake() {
  // The cast checks no range: a stored 7 stays 7, and both getters then give the overseas names.
  m_appConfig = static_cast<AppConfigEnum>(Get<Record>().m_appConfig);
}

ExtraConfig* ExtraConfig::Instance() {
  engine::Ref<ExtraConfig>& held = Held();
  if (!held) {
    RegisterClass();
    held = engine::BuiltinResources::Load<ExtraConfig>(EXTRA_CONFIG_NAME);
  }
  return held.Get();
}

std::string_view ExtraConfig::GetAppConfigURL() const {
  return m_appConfig == AppConfigEnum::Chinese ? APP_CONFIG_NAME_CN : APP_CONFIG_NAME_EN;
}

std::string_view ExtraConfig::GetSimpSDKURL() const {
  return m_appConfig == AppConfigEnum::Chinese ? SIMPLESDK_CN : SIMPLESDK_EN;
}

}  // namespace kx
