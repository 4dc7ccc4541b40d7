/*
 * Builds the telemetry messages and decides which of them go out. Each Report tests its own
 * condition, gathers the collection's public fields into key and value pairs and passes them to
 * BaseCollection::Send, which writes the JSON and gives it to the SDK proxy. Callers fill the
 * fields before calling Report; which of them are cleared afterwards differs by class. Start-up
 * steps and attribution events also leave a mark in the preference store so that they are not
 * repeated.
 */
#include "launch/Collections.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <optional>

#include "core/Logger.h"
#include "platform/SecretMasker.h"
#include "core/SingletonRegistry.h"
#include "engine/core/Application.h"
#include "engine/core/PlayerPrefs.h"
#include "launch/CollectionContants.h"
#include "launch/LaunchObserver.h"
#include "platform/SDKProxyManager.h"

namespace kx {

namespace {

constexpr const char* kTag = "[CollectionManager] ";

// The steps recorded for the running version; none until first used in the process.
std::optional<std::vector<std::string>>& Recorded() {
  // An empty optional means the preferences have not been read yet, while an empty list means they
  // were read and held nothing for this version.
  static std::optional<std::vector<std::string>> recorded;
  static const bool registered = [] {
    SingletonRegistry::Register([] { Recorded().reset(); });
    return true;
  }();
  (void)registered;
  return recorded;
}

// Cuts the text at each bar and drops empty pieces: "1.2||1000|" gives "1.2" and "1000", and an
// empty text gives no pieces.
std::vector<std::string> SplitBars(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t bar = text.find('|', start);
    const std::size_t end = bar == std::string::npos ? text.size() : bar;
    if (end > start) parts.push_back(text.substr(start, end - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return parts;
}

void SkipLog(const std::string& message) { KX_LOGGER_LOG(kTag + message); }

}  // namespace

// The key is stored before GetSwitchConf reads it. During construction GetPrefKey resolves to the
// base version, so an override in a derived class has no effect on this first read.
BaseCollection::BaseCollection(std::string prefKey, bool switchDefaultValue, bool immediateEffect)
    : m_prefKey(std::move(prefKey)) {
  bSwitch = GetSwitchConf(switchDefaultValue);
  bImmediateEffect = immediateEffect;
}

void BaseCollection::SetSwitch(bool isOpen) {
  if (bImmediateEffect) bSwitch = isOpen;
  // Stored in either case; without bImmediateEffect this is the only trace of the change until the
  // collection is constructed again.
  engine::PlayerPrefs::SetInt(GetPrefKey(), isOpen ? 1 : 0);
}

bool BaseCollection::GetSwitchConf(bool defultValue) const {
  const std::string key = GetPrefKey();
  // Tells a stored 0, which means off, from a key that was never written, which takes the default.
  if (!engine::PlayerPrefs::HasKey(key)) return defultValue;
  return engine::PlayerPrefs::GetInt(key) != 0;
}

void BaseCollection::Send(const std::string& eventName, const CollectionData& data) {
  rapidjson::StringBuffer buffer;
  // The validation flag makes String return false on malformed UTF-8 instead of copying the bytes
  // through.
  rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator,
                    rapidjson::kWriteValidateEncodingFlag>
      writer(buffer);
  const auto text = [&writer](const std::string& s) {
    return writer.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
  };
  bool ok = writer.StartObject() && text("eventName") && text(eventName) && text("eventData") && writer.StartObject();
  // The first failure stops all further writing, since each later call stands behind the && and is
  // not made.
  for (const auto& [key, value] : data) ok = ok && text(key) && text(value);
  ok = ok && writer.EndObject() && writer.EndObject();
  if (!ok) {
    KX_LOGGER_ERROR(kTag + eventName + " JSON Serialize error");
    // The calling Report is not told, so it still clears its fields or keeps its sent mark.
    return;
  }
  const std::string json = buffer.GetString();
  // An error address or a page's parameters may carry a token in their query.
  KX_LOGGER_LOG(kTag + SecretMasker::Mask(json));
  SDKProxyManager::Send(json);
}

// On by default, and a change of the switch waits for the next construction, so one launch is
// reported by one setting.
StartupCollection::StartupCollection() : BaseCollection(CollectionPrefKeys::prefs_switch_report_startup, true, false) {}

void StartupCollection::ResetRecorded() { Recorded().reset(); }

bool StartupCollection::CheckIsNeedSendAndRecordEvents(int eventId) {
  std::optional<std::vector<std::string>>& recorded = Recorded();
  const std::string& version = engine::Application::Version();
  const char* key = CollectionPrefKeys::prefs_record_collection_step;
  if (!recorded) {
    // Set before the preferences are looked at, so a missing key or another version's record also
    // counts as read and is not read again.
    recorded.emplace();
    if (engine::PlayerPrefs::HasKey(key)) {
      const std::string stored = engine::PlayerPrefs::GetString(key);
      KX_LOGGER_LOG(std::string(kTag) + "StartupCollection Recorded Events:" + stored);
      // With "1.2.0|1000|2000" stored, version 1.2.0 recovers 1000 and 2000, while version 1.3.0
      // starts with an empty list.
      const std::vector<std::string> parts = SplitBars(stored);
      // A record of another version is ignored, and overwritten by the next step.
      if (!parts.empty() && parts.front() == version) recorded->assign(parts.begin() + 1, parts.end());
    }
  }
  const std::string id = std::to_string(eventId);
  for (const std::string& done : *recorded) {
    if (done == id) return false;
  }
  // Step ids come from scripts too: the record (one preference, rewritten whole at every new step)
  // is bounded, and a step beyond the bound is not sent, so none goes out twice in a version.
  if (recorded->size() >= StartupCollection::MaxRecordedSteps) {
    KX_LOGGER_WARNING(std::string(kTag) + "StartupCollection record full, report skipped:" + id);
    return false;
  }
  recorded->push_back(id);
  // The whole record is rebuilt from the list, with the version in front for the comparison at the
  // next start.
  std::string value = version;
  for (const std::string& done : *recorded) value += "|" + done;
  // Saved with the other preferences (at the latest when the application ends): a step may go out
  // again after a crash, which costs less than a synced write per step.
  engine::PlayerPrefs::SetString(key, value);
  return true;
}

void StartupCollection::Report(int eventId) {
  // The observer hears of each call, including repeats and those made with the switch off.
  LaunchObserver::Step(eventId);
  if (!bSwitch) {
    SkipLog("StartupCollection switch off, report skipped:" + std::to_string(eventId));
    return;
  }
  // The check also records, so it must come after the switch test: a step skipped while the switch
  // is off stays unrecorded and can still be sent later.
  if (!CheckIsNeedSendAndRecordEvents(eventId)) {
    // A step dropped because the record is full was logged as such.
    const std::string id = std::to_string(eventId);
    // A false result has two causes: a step found in the list is a repeat, and one not found was
    // refused by the full record.
    if (std::find(Recorded()->begin(), Recorded()->end(), id) != Recorded()->end()) {
      SkipLog("StartupCollection already sended, report skipped:" + id);
    }
    return;
  }
  Send(CollectionEvents::SDK_COLLECT_STARTUP, {{"eventId", std::to_string(eventId)}});
}

PatchCollection::PatchCollection() : BaseCollection(CollectionPrefKeys::prefs_switch_report_patch, false, true) {}

void PatchCollection::Report(int processState) {
  if (!bSwitch) {
    SkipLog("PatchCollection switch off, report skipped:" + std::to_string(processState));
    return;
  }
  Send(CollectionEvents::SDK_COLLECT_PATCH, {{"eventType", std::to_string(EventType)},
                                             {"processState", std::to_string(processState)},
                                             {"patchId", PatchId},
                                             {"url", PatchUrl},
                                             {"extraParams", ExtraParam}});
  // Only the extra text belongs to a single report; the type, id and url remain for the next one.
  // With the switch off the early return leaves it in place.
  ExtraParam.clear();
}

ExceptionCollection::ExceptionCollection()
    : BaseCollection(CollectionPrefKeys::prefs_switch_report_exception, true, true) {}

void ExceptionCollection::Report() {
  if (!bSwitch) {
    SkipLog("ExceptionCollection switch off, report skipped");
    return;
  }
  // The fields are copied into the message here, so clearing them afterwards does not touch what
  // was sent.
  Send(CollectionEvents::SDK_COLLECT_EXCEPTION, {{"errorCode", ErrorCode}, {"errorInfo", ErrorInfo}, {"errorUrl", ErrorUrl}});
  ErrorCode.clear();
  ErrorInfo.clear();
  ErrorUrl.clear();
}

PageEventCollection::PageEventCollection()
    : BaseCollection(CollectionPrefKeys::prefs_switch_report_pageevent, false, true) {}

void PageEventCollection::Report() {
  if (!bSwitch) {
    SkipLog("PageEventCollection switch off, report skipped");
    return;
  }
  Send(CollectionEvents::SDK_COLLECT_PAGE, {{"modleID", "game"},
                                            {"pagesID", PageId},
                                            {"buttonID", ButtonId},
                                            {"extraParams", ExtraParam},
                                            {"ppi", PPI},
                                            {"au", Url}});
  PageId.clear();
  ButtonId.clear();
}

FullCollection::FullCollection() : BaseCollection(CollectionPrefKeys::prefs_switch_report_behaviour_full, false, true) {}

void FullCollection::Report() {
  if (!bSwitch) {
    SkipLog("FullCollection switch off, report skipped");
    return;
  }
  Send(CollectionEvents::SDK_COLLECT_FULL,
       {{"moduleId", ModuleId}, {"pageId", PageId}, {"buttonId", ButtonId}, {"extraParams", ExtraParam}});
  ModuleId.clear();
  PageId.clear();
  ButtonId.clear();
  ExtraParam.clear();
}

GameAFCollection::GameAFCollection() : BaseCollection(CollectionPrefKeys::prefs_af_collection, true, true) {}

void GameAFCollection::Report(const std::string& event_name, const std::string& event_args) {
  // Each event_args has its own mark: "update_1" is kept under "prefs_af_collectionupdate_1".
  const std::string key = std::string(CollectionPrefKeys::prefs_af_collection) + event_args;
  // Only the presence of the key counts, not its value.
  if (engine::PlayerPrefs::HasKey(key)) return;
  Send(event_name, {{"selfEventName", event_args}});
  engine::PlayerPrefs::SetInt(key, 1);
  // Written out at once, because a lost mark would let an event meant for once per installation go
  // out again.
  engine::PlayerPrefs::Save();
}

}  // namespace kx
