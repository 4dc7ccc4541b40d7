-- Demo settings, read with LuaConfigManager.LoadLuaTable("demo_settings").
return {
  title = "kxrt demo",
  version = 1,
  -- The level of each scene configuration id the server may enter the player into: the scene
  -- bundle "assets/arts/scenes/levels/<name>.scene".
  levels = {
    [1] = "training",
  },
}
