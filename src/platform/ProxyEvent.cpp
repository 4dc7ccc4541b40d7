/*
 * Defines the field tables that map each SDK message record to its JSON keys. Each table is a
 * function-local static, built on first use and shared afterwards. The order of the Add calls is
 * the order in which the fields are written, and a member without an Add call takes no part in the
 * JSON.
 */
#include "platform/ProxyEvent.h"

namespace kx {

// The table has no entries, so the record contributes no keys to the envelope's "eventData".
const engine::FieldTable<EmptyEventData>& EmptyEventData::Fields() {
  static const engine::FieldTable<EmptyEventData> table;
  return table;
}

const engine::FieldTable<SDKSetLanguageEventData>& SDKSetLanguageEventData::Fields() {
  static const auto table =
      engine::FieldTable<SDKSetLanguageEventData>().Add("language", &SDKSetLanguageEventData::language);
  return table;
}

// The keys mix underscore and camel-case spellings; each has to stay exactly as the other side
// expects it, whatever the C++ member is called.
const engine::FieldTable<SDKInitEventData>& SDKInitEventData::Fields() {
  using R = SDKInitEventData;
  static const auto table = engine::FieldTable<R>()
                                .Add("is_use_https", &R::is_use_https)
                                .Add("is_in_sh_state", &R::is_in_sh_state)
                                .Add("is_use_sh_url", &R::is_use_sh_url)
                                .Add("isMainLand", &R::isMainLand)
                                .Add("is_preStatus", &R::is_preStatus)
                                .Add("is_showInitView", &R::is_showInitView)
                                .Add("twitter_redirect_url", &R::twitter_redirect_url)
                                .Add("FBPermissions", &R::FBPermissions);
  return table;
}

// Shares only "is_use_https" with SDKInitEventData. The state and address keys say "review" here
// and "sh" there, so one record cannot be read as the other.
const engine::FieldTable<SDKInitEventDataObject>& SDKInitEventDataObject::Fields() {
  using R = SDKInitEventDataObject;
  static const auto table = engine::FieldTable<R>()
                                .Add("is_use_https", &R::is_use_https)
                                .Add("is_in_review_state", &R::is_in_review_state)
                                .Add("is_use_review_url", &R::is_use_review_url);
  return table;
}

// Describes the inner "obj" of SDKCommonResult. Its "code" and "msg" are separate from the outer
// fields of the same names.
const engine::FieldTable<SDKCommonResult::SDKCommonResultObj>& SDKCommonResult::SDKCommonResultObj::Fields() {
  using R = SDKCommonResultObj;
  static const auto table = engine::FieldTable<R>()
                                .Add("totalSize", &R::totalSize)
                                .Add("currentSize", &R::currentSize)
                                .Add("speed", &R::speed)
                                .Add("percent", &R::percent)
                                .Add("msg", &R::msg)
                                .Add("status", &R::status)
                                .Add("code", &R::code)
                                .Add("neverNotify", &R::neverNotify);
  return table;
}

// "obj" is itself a record, so its fields are nested one level down rather than placed beside
// "code" and "msg".
const engine::FieldTable<SDKCommonResult>& SDKCommonResult::Fields() {
  using R = SDKCommonResult;
  static const auto table =
      engine::FieldTable<R>().Add("code", &R::code).Add("msg", &R::msg).Add("obj", &R::obj);
  return table;
}

// "passport", "pport" and "pp" are three separate keys, as are "uid" and "userId"; filling one
// does not fill another.
const engine::FieldTable<SDKLoginObject>& SDKLoginObject::Fields() {
  using R = SDKLoginObject;
  static const auto table = engine::FieldTable<R>()
                                .Add("token", &R::token)
                                .Add("pp", &R::pp)
                                .Add("uid", &R::uid)
                                .Add("passport", &R::passport)
                                .Add("pport", &R::pport)
                                .Add("pword", &R::pword)
                                .Add("userId", &R::userId);
  return table;
}

// The same outer shape as SDKCommonResult, but "obj" holds the login fields, so the receiver has
// to know the event before choosing the record type.
const engine::FieldTable<SDKLoginResultObject>& SDKLoginResultObject::Fields() {
  using R = SDKLoginResultObject;
  static const auto table =
      engine::FieldTable<R>().Add("code", &R::code).Add("msg", &R::msg).Add("obj", &R::obj);
  return table;
}

}  // namespace kx
