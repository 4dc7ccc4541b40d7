-- The demo's sounds, read with LuaConfigManager.LoadLuaTable("audio_cfg"): the audio id each
-- script plays by number (SoundKitManager.InitConfig(id, event) for every entry, then
-- PlayAudio/PlayBGM by id) and the sound banks the demo loads by name.
return {
  banks = {
    "UI.bnk",
    "Battle.bnk",
    "Ambient.bnk",
  },
  -- audio id -> sound-engine event name; 1xxx interface, 2xxx music, 3xxx battle
  events = {
    [1001] = "Play_UI_Click",
    [1002] = "Play_UI_Open",
    [1003] = "Play_UI_Close",
    [2001] = "Play_BGM_Login",
    [2002] = "Play_BGM_Battle",
    [3001] = "Play_Move_Step",
    [3002] = "Play_Skill_Cast",
    [3003] = "Play_Hit",
  },
}
