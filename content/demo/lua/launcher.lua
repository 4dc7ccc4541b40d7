-- The launcher script (asset "launcher" of code_lua.bundle). The start scene's launcher runs it in a
-- table of its own once the framework module has run, and calls these functions.

-- Once the client's managers exist: the game starts.
function GameReady()
  kx.log.info("launcher", "%s ready (framework %s)", kx.game.Title(), kx.version)
  kx.game.Start()
end

-- The game scene entered again after an account change: the game starts over.
function GameReadyReset()
  kx.log.info("launcher", "entering the game again")
  kx.game.Start()
end

-- Every frame.
function Update()
  kx.game.Update()
end

-- Data a previous run of the scripts left for this one.
function ResetLuaCache(key, value)
  kx.log.info("launcher", "cached %s: %d bytes", key, #value)
end

function ChangeAccount()
  kx.log.info("launcher", "the account changes")
end
