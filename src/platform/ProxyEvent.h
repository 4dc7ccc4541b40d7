/*
 * Defines the vocabulary of the SDK messages and the records they carry. A sender puts an event
 * name and one record into ProxyEventObject, whose field table, together with the record's own,
 * drives the conversion to JSON. Result records repeat a pattern of code, message and a nested
 * object.
 */
#pragma once
// The SDK message: the event names and result codes both sides agree on, and the records that go
// inside the JSON envelope {"eventName": ..., "eventData": {...}}. Every record field is a string,
// written in declared order; a field never set is written as "".

#include <string>

#include "engine/core/FieldTable.h"

namespace kx {

// These values travel in the messages, so changing one needs the same change on the Java side; the
// constant names are free to change.
struct ProxyEvent {
  static constexpr const char* SDK_CLOSE_SPLASH = "doCloseSplash";
  static constexpr const char* SDK_SET_LANGUAGE = "setLanguage";
  static constexpr const char* SDK_INIT = "doInit";
  static constexpr const char* SDK_UPDATE = "doCheckUpdate";
  static constexpr const char* SDK_LOGIN = "doLogin";
  static constexpr const char* SDK_REGISTER = "doRegister";
  static constexpr const char* SDK_LOGOUT = "doLogout";
  static constexpr const char* SDK_SHARE = "doShare";
  static constexpr const char* SDK_PAY = "doPay";
  static constexpr const char* SDK_EXIT = "doExit";
  static constexpr const char* SDK_CHECK_REQUISITE_PERMISSIONS = "doCheckRequisitePermissions";
  static constexpr const char* SDK_OPEN_PERMISSION_SETTING = "doOpenPermissionSetting";
  static constexpr const char* SDK_CHECK_OBB = "doCheckObb";
  static constexpr const char* SDK_SHOW_REALNAME_REGISTER = "doShowRealNameRegister";
  // The constant names are no guide to the values in this group: SDK_COLLECT_PATCH is
  // "collectGameDownload" and SDK_COLLECT_EXCEPTION is "doNetworkError".
  static constexpr const char* SDK_COLLECT_STARTUP = "collectGameStart";
  static constexpr const char* SDK_COLLECT_PATCH = "collectGameDownload";
  static constexpr const char* SDK_COLLECT_EXCEPTION = "doNetworkError";
  static constexpr const char* SDK_COLLECT_PAGE = "doPageEvent";
  static constexpr const char* SDK_COLLECT_FULL = "collectGameBehaviour";

  // Codes are texts, not numbers. Comparing a record's std::string code with one of them compares
  // characters, but == between two plain const char* values compares addresses.
  static constexpr const char* CODE_SUCCESS = "100";
  static constexpr const char* CODE_ERROR = "101";
  // The same text as CODE_ERROR: a receiver cannot tell a cancel from a failure.
  static constexpr const char* CODE_CANCEL = "101";
  // The real-name codes have their own range, so they cannot be confused with the general success
  // and error codes.
  static constexpr const char* CODE_REALNAME_ADULT = "200";
  static constexpr const char* CODE_REALNAME_NONAGE = "201";
  static constexpr const char* CODE_REALNAME_UNAUTHOR = "202";
};

// The envelope for one event. T needs a default constructor and a static Fields() like the records
// below; each T gets its own table. The member types fix the nesting: eventName is a plain text
// and eventData a record.
template <class T>
struct ProxyEventObject {
  std::string eventName;
  T eventData{};

  static const engine::FieldTable<ProxyEventObject>& Fields() {
    static const auto table = engine::FieldTable<ProxyEventObject>()
                                  .Add("eventName", &ProxyEventObject::eventName)
                                  .Add("eventData", &ProxyEventObject::eventData);
    return table;
  }
};

// For events that carry no data: the envelope keeps its "eventData" key.
struct EmptyEventData {
  static const engine::FieldTable<EmptyEventData>& Fields();
};

struct SDKSetLanguageEventData {
  std::string language;
  static const engine::FieldTable<SDKSetLanguageEventData>& Fields();
};

// The flags are strings as well, so one left unset goes out as "" rather than as a false value.
// Nothing here fixes how true and false are spelled; the sender has to use what the receiver
// expects.
struct SDKInitEventData {
  std::string is_use_https;
  std::string is_in_sh_state;
  std::string is_use_sh_url;
  std::string isMainLand;
  std::string is_preStatus;
  std::string is_showInitView;
  std::string twitter_redirect_url;
  std::string FBPermissions;
  static const engine::FieldTable<SDKInitEventData>& Fields();
};

// A shorter record with its own key names; see its field table before exchanging it with
// SDKInitEventData.
struct SDKInitEventDataObject {
  std::string is_use_https;
  std::string is_in_review_state;
  std::string is_use_review_url;
  static const engine::FieldTable<SDKInitEventDataObject>& Fields();
};

// The nested object is held by value, so it is always present and its keys are written even when
// only code and msg were set.
struct SDKCommonResult {
  // Sizes, speed and percent are texts and have to be converted before any arithmetic. The status
  // and code here are independent of the outer code.
  struct SDKCommonResultObj {
    std::string totalSize;
    std::string currentSize;
    std::string speed;
    std::string percent;
    std::string msg;
    std::string status;
    std::string code;
    std::string neverNotify;
    static const engine::FieldTable<SDKCommonResultObj>& Fields();
  };

  std::string code;
  std::string msg;
  SDKCommonResultObj obj;
  static const engine::FieldTable<SDKCommonResult>& Fields();
};

// The fields hold login data, so take care not to write the whole record to a log.
struct SDKLoginObject {
  std::string token;
  std::string pp;
  std::string uid;
  std::string passport;
  std::string pport;
  std::string pword;
  std::string userId;
  static const engine::FieldTable<SDKLoginObject>& Fields();
};

// The code tells the outcome; after a failure the login fields may all be empty, so check it
// before using obj.
struct SDKLoginResultObject {
  std::string code;
  std::string msg;
  SDKLoginObject obj;
  static const engine::FieldTable<SDKLoginResultObject>& Fields();
};

}  // namespace kx
