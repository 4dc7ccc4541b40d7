-- The battle panel (asset "battle_panel" of code_lua.bundle): a function panel made from the
-- template "ui/battle_panel.template" of ui.bundle, with two buttons (focus on the last unit hit,
-- close), two toggles (sounds, damage numbers) and a list of the units, one row each, that follows
-- their health. The demo has no player at the screen: a short input script taps its buttons and
-- toggles at set moments of the battle, through the engine's input (ScriptedInput), so the clicks
-- and value changes come from the event system as a player's taps bring them.
local panel = {}

local log = kx.log

local PANEL_ID = 3100
local BUNDLE = "ui.bundle"
local TEMPLATE = "ui/battle_panel.template"
local FUNCTION_PANEL = 2
local ORDER = 10
local MAX_ROWS = 64  -- rows the list keeps, whatever the server adds
local OVERLAY = 0    -- a canvas drawn over the screen: its world space is in screen pixels

-- What the demo's player does, by the battle's moments: the hit of that number (after the hit is
-- shown) or the battle's end.
local INPUT = {
  {hit = 1, press = "btn_focus"},
  {hit = 2, flip = "tgl_sound"},
  {hit = 3, flip = "tgl_numbers"},
  {hit = 4, flip = "tgl_sound"},
  {hit = 4, flip = "tgl_numbers"},
  {hit = 5, press = "btn_focus"},
  {ending = true, press = "btn_close"},
}

local view = nil  -- the open panel

local function part(name, class)
  local t = view.root:Find(name)
  local c = t and t.gameObject:GetComponent(class)
  if not c then error(string.format("the battle panel has no %s %s", class, name)) end
  return c
end

-- Opens the panel; `options` are the battle's switches the toggles flip, `focus` names the unit the
-- focus button shows.
function panel.Open(options, focus)
  panel.Close()
  local ok, go, behaviour = pcall(UIManager.CreateUI, PANEL_ID, BUNDLE, TEMPLATE, FUNCTION_PANEL, 0, 0, ORDER, false)
  if not ok or not go then
    log.warn("battle", "the battle panel cannot be opened: %s", tostring(go))
    return false
  end
  view = {go = go, root = go.transform, behaviour = behaviour, rows = {}, count = 0, options = options}
  view.list = view.root:Find("UnitList")
  behaviour:AddClick(part("btn_focus", "Button"), function()
    log.info("battle", "panel: focus pressed: %s", focus())
  end)
  behaviour:AddClick(part("btn_close", "Button"), function()
    log.info("battle", "panel: close pressed: the battle panel closes with %d rows", view.count)
    panel.Close()
  end)
  for _, name in ipairs({"tgl_sound", "tgl_numbers"}) do
    local toggle = part(name, "UIToggle")
    local key = name == "tgl_sound" and "sound" or "numbers"
    options[key] = toggle.isOn
    toggle.onValueChanged = function(on)
      options[key] = on
      if key == "sound" then SoundKitManager.AudioEnable(on) end
      log.info("battle", "panel: %s %s", key == "sound" and "sounds" or "damage numbers", on and "on" or "off")
    end
  end
  log.info("battle", "panel: the battle panel opens (2 buttons, 2 toggles, a list)")
  return true
end

function panel.Close()
  if not view then return end
  view = nil
  UIManager.DestroyUI(PANEL_ID)
end

-- A unit's row in the list: made on its first showing, its text following its health.
function panel.Row(id, text)
  if not view then return end
  local row = view.rows[id]
  if not row then
    if view.count >= MAX_ROWS then return end
    row = GameObject.New(string.format("row_%d", id))
    row.transform:SetParent(view.list)
    view.rows[id] = row
    view.count = view.count + 1
  end
  row.name = text
end

function panel.RowCount()
  return view and view.list.childCount or 0
end

-- The screen point under a widget's middle: its rectangle's centre in world space, through the
-- camera of the canvas it is drawn on.
local function screenPoint(name)
  local image = part(name, "Image")
  local corners = image.rectTransform:GetWorldCorners()
  local centre = (corners[1] + corners[3]) * 0.5
  local canvas = image.canvas and image.canvas.rootCanvas
  local camera = canvas and canvas.renderMode ~= OVERLAY and canvas.worldCamera or nil
  if camera then
    local p = camera:WorldToScreenPoint(centre)
    return p.x, p.y
  end
  return centre.x, centre.y
end

-- The input script's taps for a moment of the battle, queued in order; the widgets answer them over
-- the next frames.
local cannotTap = false
local function play(matches)
  if not view then return end
  for _, step in ipairs(INPUT) do
    if matches(step) then
      local x, y = screenPoint(step.press or step.flip)
      if not ScriptedInput.Tap(x, y) and not cannotTap then
        cannotTap = true
        log.warn("battle", "the battle panel cannot be tapped at (%g, %g): no scripted input, or too many taps", x, y)
      end
    end
  end
end

function panel.OnHit(number)
  play(function(step) return step.hit == number end)
end

function panel.OnEnd()
  play(function(step) return step.ending end)
end

return panel
