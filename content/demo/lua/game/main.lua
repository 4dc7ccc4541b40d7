-- The demo game's main module (asset "main" of code_lua.bundle). A placeholder for the game flow.
local main = {}

function main.Title()
  return "kxrt demo"
end

return main
