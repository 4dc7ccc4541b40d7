-- Demo settings, read with LuaConfigManager.LoadLuaTable("demo_settings").
return {
  title = "kxrt demo",
  version = 1,
}
