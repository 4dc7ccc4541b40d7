-- The table of config_lua/content_version.lua as the patch 0_1.pkg delivers it.
return {
  source = "patch 0_1",
  version = 1,
}
