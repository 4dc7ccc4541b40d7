-- The demo's battle (asset "battle" of code_lua.bundle): a short skirmish that the server leads and
-- the client plays on its world managers. The server opens the battle, adds each camp's tower and
-- units as objects (their camp, health and place as attributes), orders marches, attacks and
-- deaths by custom messages, lowers health by attribute changes, and names the winner. The client
-- makes an entity per unit that walks the paths the level map finds, shows a warning marker where
-- an attack will land, flies the attack as a trajectory whose arrival sets off a hit effect, reads
-- each hit from the health it lost, lays the fallen down, and checks the winner against what it saw
-- (the camp whose tower still stands). Every unit carries an overhead bar that follows its health
-- and is taken away when it falls; every hit flies its damage as a number; casts and hits play
-- their sounds by audio id (audio_cfg). The battle panel (game/battle_panel) lists the units and
-- switches the sounds and the numbers.
local battle = {}
local battlePanel = require("game/battle_panel")

local log = kx.log
local value = log.value

local CMD_OPEN = 3001    -- title, number of camps
local CMD_MARCH = 3002   -- unit, x, z: walk there
local CMD_ATTACK = 3003  -- attacker, target, skill
local CMD_DEATH = 3004   -- unit
local CMD_END = 3009     -- the winning camp

local STEPS = {
  "open the battle",
  "spawn the camps",
  "march",
  "fly the attacks",
  "take the hits",
  "see the fallen",
  "hear the winner",
}

-- Entity models by object configuration; towers stand, the others walk.
local MODELS = {[2101] = "tower", [4001] = "soldier", [4002] = "archer"}
local TOWERS = {[2101] = true}
-- Each skill's trajectory (trajectory_cfg) and its warning marker's shape and reach.
local SKILLS = {
  [1] = {name = "arrow", trajectory = 2, shape = 1, range = 1.5},
  [2] = {name = "blade", trajectory = 1, shape = 2, range = 1.0},
}
local HIT_EFFECT = "hit_spark"
local MARCH_SPEED = 4.0        -- world units a second
local SKILL_OWNER = 1          -- owner id of the battle's trajectories and effects
local MARKER_LIFETIME = 600    -- ms
local MAX_WAITING = 256        -- camp objects kept for a battle that has not opened yet
-- Overhead bars: height above the unit's feet, and a building's or a monster's bar.
local BAR_HEIGHT = {tower = 3.0, unit = 2.0}
local DAMAGE_HEIGHT = 1.5      -- where a damage number starts above the unit
-- Sounds by audio id (audio_cfg's events).
local SOUND_CAST = 3002
local SOUND_HIT = 3003
-- The main camera's shake presets (its CameraShake on the start scene), by script id from 1.
local SHAKES = {hit = 1, tower_fall = 2}

local state = nil  -- the running battle
battle.level = nil  -- the level loaded, whose map is the battle's field (set by game/main)
-- Objects of a camp that arrived before the battle opened (the messages of the two kinds need not
-- come in the order the server sent them): they join when it opens.
local waiting = {}

local function number(v)
  return tonumber(value(v)) or 0
end

local function unitName(unit)
  return string.format("%s %d", unit.name, unit.id)
end

-- The audio ids the demo plays, from audio_cfg; read once.
local audioReady = false
local audioEvents = {}
local function loadAudio()
  if audioReady then return end
  audioReady = true
  local ok, cfg = pcall(LuaConfigManager.LoadLuaTable, "audio_cfg")
  if not ok or type(cfg) ~= "table" or type(cfg.events) ~= "table" then
    log.warn("battle", "no audio table audio_cfg: the battle plays no sounds")
    return
  end
  for id, event in pairs(cfg.events) do
    if type(id) == "number" and type(event) == "string" then
      SoundKitManager.InitConfig(id, event)
      audioEvents[id] = event
    end
  end
end

local function sound(audioID, what)
  local event = audioEvents[audioID]
  if not event or not state.options.sound then return end
  SoundKitManager.PlayAudio(audioID, nil)
  log.info("battle", "sound %d %s: %s", audioID, event, what)
end

-- A unit's overhead bar: following its transform again updates the fraction of health it shows.
local function showBar(unit)
  local fraction = unit.maxHP > 0 and math.max(0, math.min(1, unit.hp / unit.maxHP)) or 0
  local direction = unit.camp == 1 and 1 or 2
  local follow = unit.entity:GetContainer()
  if unit.tower then
    MUDManager.AddFollowBuilding(follow, BAR_HEIGHT.tower, direction, fraction, 0, 1, 1, unit.hp, 0)
  else
    MUDManager.AddFollowMonster(follow, BAR_HEIGHT.unit, direction, fraction, 0, 1, 1, 0, direction)
  end
  return fraction
end

local function loadTemplate(bundle, asset)
  local ok, template = pcall(ResourceManager.LoadAsset, bundle, asset, "GameObject")
  if ok and template then return template end
  log.warn("battle", "no template %s in %s", asset, bundle)
  return nil
end

-- The main camera shakes through its manager; a content without the shake or its presets only
-- loses the shake, not the battle.
local shakeMissing = false
local function shake(preset, what)
  local ok, err = pcall(CameraManager.Shake, SHAKES[preset])
  if not ok then
    if not shakeMissing then log.warn("battle", "the main camera cannot shake (%s): %s", preset, value(err)) end
    shakeMissing = true
    return
  end
  log.info("battle", "the camera shakes (%s): %s", preset, what)
end

-- ---- units ---------------------------------------------------------------------------------------

local function spawn(objID, configID, obj)
  local model = MODELS[configID]
  local camp = number(LuaVoManager.GetProperty(obj, "Camp"))
  if not model or camp == 0 then return false end
  local template = loadTemplate("entities.bundle", "entities/" .. model .. ".template")
  if not template then
    state.road:fail(string.format("the unit model %s cannot be loaded", model))
    return true
  end
  local unit = {
    id = objID,
    obj = obj,
    camp = camp,
    name = value(LuaVoManager.GetProperty(obj, "Name")),
    hp = number(LuaVoManager.GetProperty(obj, "HP")),
    maxHP = number(LuaVoManager.GetProperty(obj, "MaxHP")),
    tower = TOWERS[configID] == true,
    entity = EntityManager.Get(objID),
  }
  local x, z = number(LuaVoManager.GetProperty(obj, "X")), number(LuaVoManager.GetProperty(obj, "Z"))
  unit.entity:SetEntityModel(Object.Instantiate(template), model, camp == 1 and 1 or 2)
  unit.entity:SetPosition(x, z)
  unit.entity.MoveSpeed = MARCH_SPEED
  unit.entity:PlayIdle()
  state.units[objID] = unit
  state.spawned = state.spawned + 1
  log.info("battle", "%s joins camp %d at (%g, %g) with %d/%d HP", unitName(unit), camp, x, z, unit.hp, unit.maxHP)
  showBar(unit)
  log.info("battle", "%s carries a %s bar at %d%%", unitName(unit), unit.tower and "building" or "monster",
           math.floor(unit.hp * 100 / math.max(1, unit.maxHP)))
  LuaVoManager.RegisterPropertyChange(obj, function(_, name, old, new)
    if name == "HP" then battle.OnHealth(unit, number(old), number(new)) end
  end)
  battlePanel.Row(objID, string.format("%s %d/%d", unitName(unit), unit.hp, unit.maxHP))
  if state.spawned == state.expected then
    log.info("battle", "panel: the list shows %d units", battlePanel.RowCount())
    state.road:done("spawn the camps")
  end
  return true
end

-- The walk ends when the entity stands at the target (its cell), checked each frame.
local function arrived(unit)
  local x, _, z = unit.entity:GetXYZ()
  return math.abs(x - unit.goal.x) < 0.05 and math.abs(z - unit.goal.z) < 0.05
end

local function march(unit, x, z)
  if unit.tower or unit.dead then
    log.warn("battle", "%s cannot march", unitName(unit))
    return
  end
  local sx, _, sz = unit.entity:GetXYZ()
  local found, path, count = MapManager.CalculatePath(sx, sz, x + 0.0, z + 0.0, {})
  if not found then
    state.road:fail(string.format("no path for %s from (%g, %g) to (%g, %g)", unitName(unit), sx, sz, x, z))
    return
  end
  local length = 0
  local px, pz = sx, sz
  for i = 1, #path do
    local p = path[i]
    length = length + math.sqrt((p.x - px) ^ 2 + (p.z - pz) ^ 2)
    px, pz = p.x, p.z
  end
  log.info("battle", "%s marches from (%g, %g) to (%g, %g): a path of %d points, %.1f units", unitName(unit), sx, sz,
           x, z, count, length)
  -- The walk ends on the path's last point (the target's cell as the map places it).
  local last = path[#path]
  unit.goal = last and {x = last.x, z = last.z} or {x = sx, z = sz}
  unit.entity:StartRunMovement()
  unit.entity:PlayMoveAction()
  unit.entity:MoveTo(x, 0, z, math.max(1, math.floor(length / MARCH_SPEED * 1000)))
  state.marching = state.marching + 1
end

-- ---- attacks -------------------------------------------------------------------------------------

local function attack(attacker, target, skillID)
  local skill = SKILLS[skillID]
  if not skill then
    state.road:fail(string.format("the server used skill %d, which the battle does not know", skillID))
    return
  end
  local ax, ay, az = attacker.entity:GetXYZ()
  local tx, ty, tz = target.entity:GetXYZ()
  attacker.entity:SetAttackDir(Vector3(tx - ax, 0, tz - az))
  attacker.entity:PlayAttackAction()
  EffectWarningManager.ShowWarning(skill.shape, tx, ty, tz, skill.range, skill.range, MARKER_LIFETIME)
  state.shotID = state.shotID + 1
  local shotID = state.shotID
  local missile = GameObject.New(string.format("%s_%d", skill.name, shotID))
  missile.transform.position = Vector3(ax, ay + 1, az)
  local flight = TrajectoryManager.Play(SKILL_OWNER, shotID, missile, skill.trajectory, tx, ty + 1, tz)
  if not flight then
    state.road:fail(string.format("skill %d has no trajectory %d", skillID, skill.trajectory))
    return
  end
  flight:UpdateTotleTime(tx, ty + 1, tz)
  state.flights[shotID] = {attacker = attacker, target = target, skill = skill, missile = missile}
  log.info("battle", "%s casts %s at %s", unitName(attacker), skill.name, unitName(target))
  sound(SOUND_CAST, string.format("%s casts", unitName(attacker)))
end

-- A trajectory's arrival: the hit effect where it landed.
local function landed(ownerID, shotID)
  if ownerID ~= SKILL_OWNER then return end
  local shot = state and state.flights[shotID]
  if not shot then return end
  state.flights[shotID] = nil
  local x, y, z = shot.target.entity:GetXYZ()
  local template = loadTemplate("effects/" .. HIT_EFFECT .. ".bundle", HIT_EFFECT)
  if template then
    local effect = EffectManager.GetEffectObject(SKILL_OWNER, shotID)
    effect:SetModel(Object.Instantiate(template), 0)
    effect:SetPosition(x, y + 1, z)
    effect:SetLifeTime(500)
  end
  Object.Destroy(shot.missile)
  state.landed = state.landed + 1
  log.info("battle", "%s's %s lands on %s", unitName(shot.attacker), shot.skill.name, unitName(shot.target))
  if state.landed == 1 then state.road:done("fly the attacks") end
end

function battle.OnHealth(unit, old, new)
  if not state or unit.dead then return end
  unit.hp = new
  if new < old then
    unit.entity:PlayHurtAction()
    state.hits = state.hits + 1
    log.info("battle", "%s takes %d damage: %d/%d HP", unitName(unit), old - new, new, unit.maxHP)
    state.lastHit = unit
    local fraction = showBar(unit)
    log.info("battle", "%s's bar shows %d%%", unitName(unit), math.floor(fraction * 100))
    if state.options.numbers then
      local x, y, z = unit.entity:GetXYZ()
      -- The two value types of digits: the blue camp's losses in the second.
      DamageManager.ShowDamage(old - new, x, y, z, DAMAGE_HEIGHT, state.hits % 2, unit.camp == 1 and 1 or 0, 1)
      log.info("battle", "a damage number %d flies up from %s", old - new, unitName(unit))
    end
    sound(SOUND_HIT, string.format("%s is hit", unitName(unit)))
    if unit.tower then shake("hit", string.format("%s is hit", unitName(unit))) end
    battlePanel.Row(unit.id, string.format("%s %d/%d", unitName(unit), new, unit.maxHP))
    battlePanel.OnHit(state.hits)
    state.road:done("take the hits")
  else
    log.info("battle", "%s heals %d: %d/%d HP", unitName(unit), new - old, new, unit.maxHP)
  end
end

local function fall(unit)
  if unit.dead then return end
  unit.dead = true
  unit.entity:StopMoveEx()
  unit.entity:PlayDeadAction()
  MUDManager.RemoveFollow(unit.entity:GetContainer())
  state.fallen[#state.fallen + 1] = unitName(unit)
  log.info("battle", "%s falls (%d HP left)", unitName(unit), unit.hp)
  log.info("battle", "%s's bar is taken away", unitName(unit))
  battlePanel.Row(unit.id, string.format("%s fallen", unitName(unit)))
  if unit.tower then shake("tower_fall", string.format("%s falls", unitName(unit))) end
  state.road:done("see the fallen")
end

-- The camps whose towers still stand.
local function standingCamps()
  local camps = {}
  for _, unit in pairs(state.units) do
    if unit.tower and not unit.dead then camps[unit.camp] = true end
  end
  local list = {}
  for camp in pairs(camps) do list[#list + 1] = camp end
  table.sort(list)
  return list
end

local function finish(winner)
  for _, unit in pairs(state.units) do
    if not unit.dead then unit.entity:StopMoveEx() end
  end
  local standing = standingCamps()
  if #standing ~= 1 or standing[1] ~= winner then
    state.road:fail(string.format("the server names camp %d the winner, but the towers standing are of camps: %s",
                                  winner, table.concat(standing, ", ")))
    return
  end
  local survivors = 0
  for _, unit in pairs(state.units) do
    if not unit.dead and unit.camp == winner then survivors = survivors + 1 end
  end
  log.info("battle", "camp %d wins with %d units standing; fallen: %s; %d hits, %d attacks landed", winner,
           survivors, table.concat(state.fallen, ", "), state.hits, state.landed)
  battlePanel.OnEnd()
  state.road:done("hear the winner")
end

-- ---- wiring --------------------------------------------------------------------------------------

local function unitOf(args, i)
  local id = number(args[i])
  local unit = state and state.units[id]
  if not unit then log.warn("battle", "no unit %s in the battle", value(args[i])) end
  return unit
end

local function open(args)
  if state and not state.road:complete() then
    log.warn("battle", "a battle is already running")
    return
  end
  state = {
    road = kx.Road.new("battle", STEPS),
    units = {},
    flights = {},
    fallen = {},
    spawned = 0,
    expected = number(args[2]),
    marching = 0,
    shotID = 0,
    landed = 0,
    hits = 0,
    lastHit = nil,
    options = {sound = true, numbers = true},  -- the panel's toggles
  }
  loadAudio()
  SoundKitManager.AudioEnable(state.options.sound)
  -- The field is the level the server entered us into; its map finds the marches' paths.
  local ok, err = pcall(MapManager.OpenMapData, battle.level or "")
  if not ok then
    state.road:fail(string.format("the battle's level map %s cannot be opened: %s", value(battle.level), value(err)))
    return
  end
  log.info("battle", "%s on the map of %s: %d units in two camps", value(args[1]), value(battle.level),
           state.expected)
  state.road:done("open the battle")
  battlePanel.Open(state.options, function()
    local unit = state.lastHit
    if not unit then return "no unit hit yet" end
    return string.format("%s at %d/%d HP", unitName(unit), unit.hp, unit.maxHP)
  end)
  local early = waiting
  waiting = {}
  for _, arrival in ipairs(early) do spawn(arrival.id, arrival.configID, arrival.obj) end
end

function battle.Wire()
  TrajectoryManager.OnTrajectoryComplete = landed
  kx.net.on(CMD_OPEN, open)
  kx.net.on(CMD_MARCH, function(args)
    local unit = unitOf(args, 1)
    if unit then march(unit, number(args[2]), number(args[3])) end
  end)
  kx.net.on(CMD_ATTACK, function(args)
    local attacker, target = unitOf(args, 1), unitOf(args, 2)
    if attacker and target then attack(attacker, target, number(args[3])) end
  end)
  kx.net.on(CMD_DEATH, function(args)
    local unit = unitOf(args, 1)
    if unit then fall(unit) end
  end)
  kx.net.on(CMD_END, function(args)
    if state then finish(number(args[1])) end
  end)
end

-- An object the server added: a unit when it belongs to a camp (it waits for the battle to open).
function battle.OnObjectArrives(objID, configID, obj)
  if not MODELS[configID] or number(LuaVoManager.GetProperty(obj, "Camp")) == 0 then return false end
  if not state or state.road:complete() then
    if #waiting >= MAX_WAITING then
      log.warn("battle", "object %d dropped: %d objects already wait for a battle", objID, MAX_WAITING)
      return true
    end
    waiting[#waiting + 1] = {id = objID, configID = configID, obj = obj}
    return true
  end
  return spawn(objID, configID, obj)
end

-- Each frame: marches that reached their goal.
function battle.Update()
  if not state then return end
  for _, unit in pairs(state.units) do
    if unit.goal and not unit.dead and arrived(unit) then
      log.info("battle", "%s reaches (%g, %g)", unitName(unit), unit.goal.x, unit.goal.z)
      unit.goal = nil
      unit.entity:PlayIdle()
      state.road:done("march")
    end
  end
end

-- Nil when no battle was opened or it is over; else the step it waits for.
function battle.Pending()
  if not state then return nil end
  return state.road:pending()
end

return battle
