-- The demo game's main module (asset "main" of code_lua.bundle): one session against the game
-- server named by the client's settings. It logs in, lets the client choose (or create) the role,
-- loads the level the server enters it into, meets the main player, follows its attributes, its
-- records and its backpack view, greets the server with custom messages, reads the server clock,
-- and ends when the server closes the session. A battle the server opens meanwhile is played by
-- game/battle; the session then completes only once the battle has.
local main = {}

local battle = require("game/battle")
local log = kx.log
local value = log.value

-- The steps of a session, in the order the server normally leads through them.
local STEPS = {
  "connect to the server",
  "log in",
  "load the level",
  "meet the main player",
  "follow the player's attributes",
  "follow the player's records",
  "open the backpack",
  "greet the server",
  "read the server clock",
}

-- Attributes shown when the main player arrives, in this order.
local PLAYER_ATTRIBUTES = {"Name", "Level", "HP", "Speed", "Gold", "Online", "Luck"}
-- Records followed on the main player.
local PLAYER_RECORDS = {"Bag", "Quests"}

local CMD_HELLO = 1001      -- ours: the answer to the server's greeting
local CMD_GREETING = 2001   -- the server's greeting
local CMD_REPLY = 2002      -- the server's reply to our hello
local CMD_SERVER_TIME = 999 -- the server clock's answer (the client's own clock reads it too)

local session = nil  -- the running session's state

function main.Title()
  return "kxrt demo"
end

local function settingsTable()
  local ok, t = pcall(LuaConfigManager.LoadLuaTable, "demo_settings")
  if ok and type(t) == "table" then return t end
  return {}
end

-- ---- the world ---------------------------------------------------------------------------------

local function attributeLine(obj, names)
  local parts = {}
  for _, name in ipairs(names) do
    parts[#parts + 1] = name .. " " .. value(LuaVoManager.GetProperty(obj, name))
  end
  return table.concat(parts, ", ")
end

local function rowText(record, row)
  local columns = LuaVoManager.GetRecordColumnNum(record)
  local cells = {}
  for c = 0, columns - 1 do cells[#cells + 1] = value(LuaVoManager.GetRecordValue(record, row, c)) end
  return table.concat(cells, ", ")
end

local function onPlayerAttribute(obj, name, old, new)
  log.info("player", "%s: %s -> %s", name, value(old), value(new))
  session.road:done("follow the player's attributes")
end

-- Change types of a record change.
local ADD_ROW, REMOVE_ROW, SET_VALUE, CLEAR = 0, 1, 2, 4

local function onPlayerRecord(obj, record, change, row, column, old)
  if change == ADD_ROW then
    log.info("records", "%s row %d added: %s", record, row, rowText(record, row))
  elseif change == SET_VALUE then
    log.info("records", "%s row %d, column %d: %s -> %s", record, row, column, value(old),
             value(LuaVoManager.GetRecordValue(record, row, column)))
  elseif change == REMOVE_ROW then
    -- The row is gone from the record: its cells come with the notice.
    local cells = {}
    if old ~= nil then
      for c = 0, old.Count - 1 do cells[#cells + 1] = value(old:get_Item(c)) end
    end
    log.info("records", "%s row %d removed: %s", record, row, table.concat(cells, ", "))
  elseif change == CLEAR then
    log.info("records", "%s cleared", record)
  else
    return  -- the end of a batch, a client refresh: nothing new to show
  end
  session.road:done("follow the player's records")
end

local function onObjectArrives(objID, configID, obj)
  if objID ~= LuaVoManager.GetMainPlayerID() then
    log.info("world", "%s is here (object %d, config %d)", value(LuaVoManager.GetProperty(obj, "Name")), objID,
             configID)
    battle.OnObjectArrives(objID, configID, obj)
    return
  end
  log.info("world", "main player %s (object %d, config %d): %s", value(LuaVoManager.GetProperty(obj, "Name")),
           objID, configID, attributeLine(obj, PLAYER_ATTRIBUTES))
  for _, record in ipairs(PLAYER_RECORDS) do
    log.info("world", "record %s: %d columns, %d rows", record, LuaVoManager.GetRecordColumnNum(record),
             LuaVoManager.GetRecordRowNum(record))
  end
  LuaVoManager.RegisterMainPlayerPropertyChange(onPlayerAttribute)
  session.road:done("meet the main player")
end

local function viewItem(obj)
  return string.format("%s x%s", value(obj:GetProperty("Name")), value(obj:GetProperty("Amount")))
end

local function wireWorld()
  LuaVoManager.CreateMainPlayerCallBack = onObjectArrives
  -- Registered before the main player exists: they wait for it.
  for _, record in ipairs(PLAYER_RECORDS) do LuaVoManager.RegisterRecordChangeCallBack(record, onPlayerRecord) end
  LuaVoManager.OnAddViewCallback = function(viewID, view)
    log.info("view", "view %d opened: %d slots, %d in use", viewID, view.Capacity, view:CountViewObject())
  end
  LuaVoManager.OnViewAddValueCallback = function(viewID, slot, obj)
    log.info("view", "view %d slot %d: %s", viewID, slot, viewItem(obj))
    session.road:done("open the backpack")
  end
  LuaVoManager.OnViewRemoveValueCallback = function(viewID, slot, obj)
    log.info("view", "view %d slot %d emptied (%s)", viewID, slot, viewItem(obj))
  end
  LuaVoManager.OnViewUpdateValueCallback = function(viewID, slot, obj)
    log.info("view", "view %d slot %d now %s", viewID, slot, viewItem(obj))
  end
end

-- ---- the level ---------------------------------------------------------------------------------

local function wireScene(levels)
  local loading = nil
  kx.scene.wire({
    switch = function(sceneID)
      local level = levels[sceneID]
      if not level then
        session.road:fail(string.format("the server entered scene %d, which has no level in demo_settings", sceneID))
        return
      end
      session.road:done("log in")
      log.info("scene", "the server enters us into scene %d: loading level %s", sceneID, level)
      loading = level
      battle.level = level
      SceneManager.LoadLevel(level)
    end,
    exit = function() log.info("scene", "leaving the current level") end,
    progress = function(percent)
      if percent == 100 then log.info("scene", "level %s loaded", loading or "?") end
    end,
    enter = function()
      log.info("scene", "level %s ready; the server may go on", loading or "?")
      session.road:done("load the level")
    end,
    leave = function() log.info("scene", "the server takes us out of the scene") end,
    failed = function(name)
      session.road:fail(string.format("the level %s could not be loaded", value(name)))
    end,
  })
end

-- ---- custom messages and the clock ---------------------------------------------------------------

local function wireMessages()
  kx.net.on(CMD_GREETING, function(args)
    local items = {}
    for i = 1, #args do items[#items + 1] = value(args[i]) end
    log.info("chat", "the server greets us: %s", table.concat(items, ", "))
    kx.net.send(CMD_HELLO, {"string", "hello"}, {"int64", LuaVoManager.GetMainPlayerID()}, {"int", #args})
  end)
  kx.net.on(CMD_REPLY, function(args)
    log.info("chat", "the server replies: %s", value(args[1]))
    session.road:done("greet the server")
  end)
  kx.net.on(CMD_SERVER_TIME, function(args)
    local server = ServerTimeManager.GetServerTime()
    local offset = server - ServerTimeManager.GetClientTime()
    log.info("clock", "server time %s.%03d UTC (%+d ms from our clock)", os.date("!%Y-%m-%d %H:%M:%S", server // 1000),
             server % 1000, offset)
    session.road:done("read the server clock")
  end)
end

-- ---- the session -------------------------------------------------------------------------------

local function wireLogin(settings)
  local login = LoginLogic()
  login.socketConnected = function()
    log.info("login", "connected; logging in as %s", settings.account)
    session.road:done("connect to the server")
    login:Login(settings.account, settings.password or "")
  end
  login.socketFailed = function()
    session.road:fail(string.format("could not connect to %s", settings.server))
  end
  login.createRoleAct = function()
    log.info("login", "the account has no role yet: creating one")
  end
  login.loginFailed = function(code)
    if not session.road:isDone("log in") then
      session.road:fail(string.format("the server refused the login (error code %d)", code))
    end
  end
  LuaNetworkManager.RegisterServerErrorCode(function(code)
    log.warn("login", "the server reports error code %d", code)
  end)
  LuaNetworkManager.RegisterDisconnectedFromServer(function()
    local road = session.road
    local fighting = battle.Pending()
    if fighting then
      road:fail(string.format("lost the connection to the server during the battle, before: %s", fighting))
    elseif road:complete() then
      road:finish(0, string.format("the server closed the session; all %d steps done", #STEPS))
    else
      road:fail(string.format("lost the connection to the server before: %s", road:pending()))
    end
  end)
  login:Register()
  return login
end

function main.Start()
  local settings = kx.client.settings()
  if not settings then
    log.info("game", "no game server configured: nothing to play")
    return
  end
  local config = settingsTable()
  session = {road = kx.Road.new("game", STEPS)}
  wireWorld()
  wireScene(config.levels or {})
  wireMessages()
  battle.Wire()
  session.login = wireLogin(settings)  -- kept: the login flow lives as long as the session
  log.info("game", "%s %s: connecting to %s", main.Title(), kx.version, settings.server)
  session.login:Connect(settings.host, settings.port)
end

function main.Update()
  battle.Update()
end

return main
