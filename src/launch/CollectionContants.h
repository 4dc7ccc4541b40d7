/*
 * Holds compile-time constants only, grouped in structs that are used as name scopes and need no
 * object. The preference keys tie a collection to its stored switch or record, the event names
 * select the SDK message, and the integers travel inside those messages as decimal text. The
 * values are shared with stored preferences and with receivers outside the program, so changing
 * one alters data and not just a name.
 */
#pragma once
// The telemetry's fixed values: the preference keys of the switches and records, the start-up step
// ids, the patch report values and the attribution events. Names as the reports' receivers know them.

namespace kx {

// The texts are the keys under which values already lie in the preference store. A changed text
// makes the stored switch or record unfindable, and the collection falls back to its default.
struct CollectionPrefKeys {
  static constexpr const char* prefs_switch_report_startup = "prefs_switch_report_startup";
  static constexpr const char* prefs_switch_report_patch = "prefs_switch_report_patch";
  static constexpr const char* prefs_switch_report_exception = "prefs_switch_report_exception";
  static constexpr const char* prefs_switch_report_pageevent = "prefs_switch_report_pageevent";
  static constexpr const char* prefs_switch_report_behaviour_full = "prefs_switch_report_behaviour_full";
  // Holds one text for all steps, the application version followed by the ids sent, such as
  // "1.2.0|1000|2000".
  static constexpr const char* prefs_record_collection_step = "prefs_record_collection_step";
  // Serves twice: as the switch key of GameAFCollection and as the prefix of its sent marks, as in
  // "prefs_af_collectionupdate_1".
  static constexpr const char* prefs_af_collection = "prefs_af_collection";
};

// The SDK events the collections send.
struct CollectionEvents {
  static constexpr const char* SDK_COLLECT_STARTUP = "collectGameStart";
  static constexpr const char* SDK_COLLECT_PATCH = "collectGameDownload";
  static constexpr const char* SDK_COLLECT_EXCEPTION = "doNetworkError";
  static constexpr const char* SDK_COLLECT_PAGE = "doPageEvent";
  static constexpr const char* SDK_COLLECT_FULL = "collectGameBehaviour";
};

// Start-up step ids; the scripts' own steps start at game_defined_step_min.
struct StartupContants {
  // The thousands mark the stages of a launch, and the numbers between 8000 and 9000 are sub-steps
  // of the resource update. Ids are compared as decimal text when repeats are filtered, so two
  // steps must not share a number.
  static constexpr int game_start = 1000;
  static constexpr int send_w001 = 2000;
  static constexpr int receive_w001 = 3000;
  static constexpr int parse_w001_success = 4000;
  static constexpr int before_show_bulletin = 5000;
  static constexpr int before_init_sdk = 6000;
  static constexpr int before_app_update = 7000;
  static constexpr int before_res_update = 8000;
  static constexpr int update_check_patches = 8010;
  static constexpr int update_check_patches_error = 8021;
  static constexpr int update_no_patch = 8030;
  static constexpr int update_breakpoint_download = 8040;
  static constexpr int update_download_patch = 8050;
  static constexpr int update_stop = 8060;
  static constexpr int update_download_success = 8070;
  static constexpr int update_download_error = 8071;
  static constexpr int update_check_crc_valid = 8080;
  static constexpr int update_check_crc_invalid = 8081;
  static constexpr int update_restart_download_patch = 8090;
  static constexpr int update_mount_patch_failed = 8101;
  static constexpr int update_success = 8110;
  static constexpr int before_serverlist_update = 9000;
  static constexpr int update_serverlist_success = 9010;
  static constexpr int update_no_serverlist = 9020;
  static constexpr int update_serverlist_error = 9031;
  static constexpr int wait_for_login_gui = 10000;
  static constexpr int game_defined_step_min = 20000;
};

// Two separate number sets: the type_event values go out as eventType, the others as processState.
// They overlap (1 is both a patch and a download start), so swapped arguments would still compile.
struct PatchCollectionContants {
  static constexpr int type_event_patch = 1;
  static constexpr int type_event_main_pkg = 2;
  static constexpr int patch_download_start = 1;
  static constexpr int patch_download_status = 2;
  static constexpr int patch_download_finsh = 3;
  static constexpr int patch_check_success = 4;
  static constexpr int patch_mount_success = 5;
  static constexpr int patch_breakpoint_start = 6;
  static constexpr int patch_line_switch = 7;
  static constexpr int patch_download_retry = 8;
  static constexpr int patch_download_failed = 9;
  static constexpr int patch_check_failed = 10;
  static constexpr int patch_code_11 = 11;
  static constexpr int patch_code_12 = 12;
  static constexpr int patch_mount_failed = 13;
};

// event_name is the SDK event; the type_event texts go inside it and also form the preference key
// that stops a second sending.
struct GameAFExceptionContants {
  static constexpr const char* event_name = "doAppflyerTrackSelfDefine";
  static constexpr const char* type_event_1 = "update_1";  // the first download of an update started
  static constexpr const char* type_event_2 = "update_2";  // an update succeeded
};

}  // namespace kx
