// The Lua host: one host object however often it is reset, the per-frame tick and `update`, the
// teardown with and without held callbacks, the native modules, the extensions offered to scripts,
// and C++ failures as the Lua errors that a script's pcall sees.

#include <memory>
#include <string>
#include <vector>

#include "HostTestSupport.h"
#include "engine/core/GameObject.h"
#include "engine/assets/SceneManager.h"
#include "engine/core/Task.h"
#include "native/lualib/LuaModules.h"
#include "script/LuaExtension.h"
#include "script/LuaConfigManager.h"
#include "script/binding/VmCore.h"
#include "vfs/PhysFSException.h"
#include "vfs/PhysFSFileStream.h"

namespace {

using hosttest::HostTest;
using kx::LuaManager;
using kx::lua::LuaRef;

// Both the name and the component are checked, so an unrelated object of the same name is not
// counted. Searching the persistent scene's roots also proves that the host object was moved
// there.
int HostObjects() {
  int count = 0;
  for (engine::GameObject* go : engine::SceneManager::GetDontDestroyOnLoadScene().GetRootGameObjects()) {
    if (go->GetName() == LuaManager::HolderName && go->GetComponent<LuaManager>() != nullptr) ++count;
  }
  return count;
}

// The fixture does not start the host. Each test calls StartHost itself, after adding the bundles
// or files that its scripts will need.
class LuaHostTest : public HostTest {};

TEST_F(LuaHostTest, InitializeMakesTheEnvironmentAndOnePersistentHostObject) {
  EXPECT_EQ(LuaManager::GetLuaEnv(), nullptr);
  StartHost();
  ASSERT_NE(LuaManager::GetLuaEnv(), nullptr);
  ASSERT_NE(LuaManager::GetInstance(), nullptr);
  EXPECT_EQ(LuaManager::GetInstance()->GetGameObject()->GetName(), "LuaManager");
  EXPECT_EQ(HostObjects(), 1);
  EXPECT_EQ(Eval<bool>("LuaManager.instance == LuaManager.instance and LuaManager.instance ~= nil"), true);
  EXPECT_EQ(Eval<std::string>("LuaManager.defaultLuaPath"), "assets/lua/");
  Run("LuaManager.defaultLuaPath = 'content/lua/'");
  EXPECT_EQ(LuaManager::defaultLuaPath, "content/lua/");
  // The path is static and outlives this test's host, so it is put back for the tests that follow.
  // The checks above do not stop the test when they fail, so this line is still reached.
  LuaManager::defaultLuaPath = "assets/lua/";
}

// The host object is kept across resets, so `update` is raised once per frame whatever happened
// before; the environment is a fresh one each time.
TEST_F(LuaHostTest, AScriptSubscribedOnceIsCalledOncePerFrameAfterAnyNumberOfResets) {
  struct Case {
    const char* name;
    void (*reset)();
  };
  const Case cases[] = {
      {"Deinitialize + Initialize", [] {
         LuaManager::Deinitialize();
         LuaManager::Initialize();
       }},
      {"Reset", [] { LuaManager::Reset(); }},
      {"Initialize again", [] { LuaManager::Initialize(); }},
  };
  StartHost();
  LuaManager* host = LuaManager::GetInstance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run("marker = true");
    // Three rounds make anything left behind add up: if each reset left one more host ticking, the
    // four frames below would give 16 ticks instead of 4.
    for (int i = 0; i < 3; ++i) c.reset();
    EXPECT_EQ(LuaManager::GetInstance(), host);
    EXPECT_EQ(HostObjects(), 1);
    // `marker` was set before the resets, so finding it would mean that the old machine was still
    // in use.
    EXPECT_EQ(Eval<bool>("marker == nil"), true);  // a new machine

    Run("ticks = 0 LuaManager.update:Add(function() ticks = ticks + 1 end)");
    Frames(4);
    EXPECT_EQ(Eval<int>("ticks"), 4);
  }
}

TEST_F(LuaHostTest, DeinitializeDropsTheSubscribersAndDisposesTheEnvironment) {
  StartHost();
  Run("LuaManager.update:Add(function() end)");
  // The core is taken before the teardown because the environment can no longer be asked for it
  // afterwards. Holding it does not keep the machine open.
  const std::shared_ptr<kx::lua::VmCore> core = Env().Core();
  EXPECT_EQ(LuaManager::update.Count(), 1);
  LuaManager::Deinitialize();
  EXPECT_EQ(LuaManager::update.Count(), 0);
  EXPECT_EQ(LuaManager::GetLuaEnv(), nullptr);
  EXPECT_TRUE(core->IsClosed());
  EXPECT_EQ(LuaManager::AbandonedCount(), 0u);
  Frames(2);  // the host ticks nothing and raises nothing
  // Reset and InitLuaFramework need a running environment and throw without one; after
  // Deinitialize the way back is Initialize.
  EXPECT_THROW(LuaManager::Reset(), kx::InvalidOperationException);
  EXPECT_THROW(LuaManager::InitLuaFramework(), kx::InvalidOperationException);
}

// Application end: the host object's destruction is the host's teardown, whether C++ or a script
// destroys it; a later Initialize starts afresh with a new host object.
TEST_F(LuaHostTest, DestroyingTheHostObjectDeinitializes) {
  const struct {
    const char* name;
    void (*destroy)();
  } cases[] = {
      {"at once from C++", [] { engine::Object::DestroyImmediate(LuaManager::GetInstance()->GetGameObject()); }},
      {"by a script, at the end of its frame", [] {
         // The handler asks for the destruction while its own Lua call is still running.
         // Object.Destroy waits until the end of the frame, so the machine is not closed
         // underneath that call, and the frame has to be run before the checks.
         Run("LuaManager.update:Add(function() Object.Destroy(LuaManager.instance.gameObject) end)");
         Frames(1);
       }},
  };
  StartHost();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Run("ticks = 0 LuaManager.update:Add(function() ticks = ticks + 1 end)");
    // The core is fetched anew in each round, since the Initialize at the end of the loop makes
    // another machine.
    const std::shared_ptr<kx::lua::VmCore> core = Env().Core();
    c.destroy();
    EXPECT_EQ(LuaManager::GetInstance(), nullptr);
    EXPECT_EQ(LuaManager::GetLuaEnv(), nullptr);
    EXPECT_EQ(LuaManager::update.Count(), 0);
    EXPECT_TRUE(core->IsClosed());
    Frames(1);
    EXPECT_EQ(HostObjects(), 0);

    LuaManager::Initialize();
    EXPECT_EQ(HostObjects(), 1);
    // `ticks` belonged to the closed machine, so nil shows that Initialize did not bring the old
    // state back.
    EXPECT_TRUE(Eval<bool>("ticks == nil"));
  }
}

TEST_F(LuaHostTest, TryDisposeKeepsAnEnvironmentWhoseCallbacksAreHeld) {
  StartHost();
  kx::LuaEnvEx& env = Env();
  Run("function f() return 7 end");
  // Counted turns the reference into one that the environment counts as a held callback, and a
  // positive count is what makes TryDispose refuse.
  LuaRef held = env.GetGlobal<LuaRef>("f").Counted();
  EXPECT_FALSE(env.TryDispose());
  EXPECT_FALSE(env.IsDisposed());
  EXPECT_EQ(held.Call<int>(), 7);
  // Assigning an empty LuaRef releases the callback, after which the same call to TryDispose
  // succeeds.
  held = {};
  EXPECT_TRUE(env.TryDispose());
  EXPECT_TRUE(env.IsDisposed());
  EXPECT_TRUE(env.TryDispose());  // already disposed
}

// Abandoned, not leaked: the machine stays open for the callback and closes with its release.
TEST_F(LuaHostTest, AnEnvironmentAbandonedWithCallbacksHeldClosesWhenTheLastIsReleased) {
  StartHost();
  Run("function f() return 'still here' end");
  LuaRef held = Env().GetGlobal<LuaRef>("f").Counted();
  const std::shared_ptr<kx::lua::VmCore> core = Env().Core();

  LuaManager::Deinitialize();
  EXPECT_EQ(LuaManager::GetLuaEnv(), nullptr);
  EXPECT_FALSE(core->IsClosed());
  EXPECT_EQ(LuaManager::AbandonedCount(), 1u);
  // The held function still runs although LuaManager no longer has an environment, because the
  // abandoned machine stays open for it.
  EXPECT_EQ(held.Call<std::string>(), "still here");

  // The release itself closes the machine and takes it off the abandoned count; no frame or later
  // call to LuaManager is needed.
  held = {};
  EXPECT_TRUE(core->IsClosed());
  EXPECT_EQ(LuaManager::AbandonedCount(), 0u);
}

TEST_F(LuaHostTest, ResetAbandonsAMachineWithHeldCallbacksAndStartsAFreshOne) {
  StartHost();
  Run("function f() end");
  LuaRef held = Env().GetGlobal<LuaRef>("f").Counted();
  const std::shared_ptr<kx::lua::VmCore> old = Env().Core();
  LuaManager::Reset();
  // `old` is still held, so the new core cannot have been given the same address and the
  // comparison of pointers is reliable.
  EXPECT_NE(Env().Core(), old);
  EXPECT_FALSE(old->IsClosed());
  held = {};
  EXPECT_TRUE(old->IsClosed());
}

// Every native module opens under its name through require, and each one round-trips a value.
TEST_F(LuaHostTest, EveryNativeModuleOpensAndRoundTrips) {
  StartHost();
  // The names come from the module table, so a module added there is opened here without a change
  // to the test. Its round trip has to be added to the list below by hand.
  for (const auto& module : native::lualib::kLuaModules) {
    EXPECT_EQ(Eval<std::string>("type(require('" + std::string(module.name) + "'))"), "table") << module.name;
  }
  // Each entry is a whole chunk that returns one boolean. In the pack entry the third result of
  // unpack is the position after the data: 4 bytes for `i` and 2 for `H` make it 7. In the struct
  // entry the size 12 is 4 + 8, so `<iq` has no padding. The plain lz4 call needs the length of
  // the result, while the frame form does without it.
  const char* roundTrips[] = {
      "local z = require('zlib') local s = string.rep('kxrt ', 50) return z.decompress(z.compress(s)) == s",
      "local z = require('zlib') return z.crc32('b', z.crc32('a')) == z.crc32('ab')",
      "local l = require('lz4') local s = string.rep('abc', 99) return l.decompress(l.compress(s), #s) == s",
      "local l = require('lz4') local s = string.rep('xyz', 99) return l.decompress_frame(l.compress_frame(s)) == s",
      "local j = require('rapidjson') local t = j.decode(j.encode({a = {1, 2, 3}, b = 'x'}))"
      " return t.a[3] == 3 and t.b == 'x' and j.decode('null') == j.null",
      "local p = require('pack') return select(3, p.unpack('<iH', p.pack('<iH', -5, 65535))) == 7"
      " and p.unpack('<i', p.pack('<i', -5)) == -5 and string.pack ~= p.pack",
      "local s = require('struct') return s.unpack('>d', s.pack('>d', 1.5)) == 1.5 and s.size('<iq') == 12",
      "local c = require('pb.conv') return c.decode_sint32(c.encode_sint32(-3)) == -3",
      "local b = require('pb.buffer').new() b:tag(1, 0):varint(300):tag(2, 2):string('hi')"
      " local s = require('pb.slice').new(b:result())"
      " local f1, w1 = s:tag() local v = s:varint() local f2 = s:tag() return f1 == 1 and w1 == 0 and v == 300"
      " and f2 == 2 and s:string() == 'hi' and s:eof()",
      // A descriptor set written with pb.buffer: message t.M { int32 x = 1; string name = 2; }
      R"(local pb, buffer = require('pb'), require('pb.buffer')
         local function msg(fill) local b = buffer.new() fill(b) return b:result() end
         local function field(name, number, ftype) return msg(function(b)
           b:tag(1, 2):string(name):tag(3, 0):varint(number):tag(4, 0):varint(1):tag(5, 0):varint(ftype) end) end
         local message = msg(function(b) b:tag(1, 2):string('M'):tag(2, 2):bytes(field('x', 1, 5))
           :tag(2, 2):bytes(field('name', 2, 9)) end)
         local file = msg(function(b) b:tag(1, 2):string('t.proto'):tag(2, 2):string('t')
           :tag(4, 2):bytes(message):tag(12, 2):string('proto3') end)
         assert(pb.load(msg(function(b) b:tag(1, 2):bytes(file) end)))
         local t = pb.decode('t.M', pb.encode('t.M', {x = -9, name = 'kx'}))
         return t.x == -9 and t.name == 'kx')",
  };
  for (const char* code : roundTrips) {
    EXPECT_EQ(Env().Load(code, "roundtrip").Call<bool>(), true) << code;
  }
}

// require reaches only the preload table and the host's loaders.
TEST_F(LuaHostTest, PackageSearchersHoldOnlyThePreloadSearcherAndTheHostLoaders) {
  StartHost();
  EXPECT_EQ(Eval<int>("#package.searchers"), 2);
  // The concatenation would raise an error if either field were nil, so both must remain strings.
  EXPECT_EQ(Eval<std::string>("package.path .. package.cpath"), "");
  // The message holds one line from each searcher, so a further searcher with something to report
  // would change the text.
  EXPECT_EQ(ErrorOf("require('socket')"),
            "[string \"test\"]:1: module 'socket' not found:\n\tno field package.preload['socket']\n\tno host loader has 'socket'");
}

// Scripts come from content only: load compiles text and never a precompiled chunk, and nothing
// reaches the machine's files, processes or environment; the rest of the libraries stay.
TEST_F(LuaHostTest, TheScriptsLoadTextOnlyAndReachNoFilesOrProcesses) {
  StartHost();
  // Removing the global `io` is not enough. `package.loaded.io` would hand the library back
  // through require, and the two registry entries hold its default files, which scripts could
  // reach because debug.getregistry stays available.
  const char* const absent[] = {"loadfile",   "dofile",     "io",         "os.execute",
                                "os.remove",  "os.rename",  "os.tmpname", "os.exit",
                                "os.getenv",  "package.loadlib", "package.loaded.io",
                                "debug.getregistry()._IO_output", "debug.getregistry()._IO_input"};
  for (const char* name : absent) EXPECT_TRUE(Eval<bool>(std::string(name) + " == nil")) << name;
  // string.dump stays in the list, since the chunk it produces is refused by load, as the checks
  // further down show.
  const char* const present[] = {"os.time",      "os.clock",    "os.date",       "string.format", "string.dump",
                                 "table.concat", "math.floor",  "utf8.char",     "coroutine.wrap", "require",
                                 "load",         "pcall",       "debug.traceback"};
  for (const char* name : present) EXPECT_TRUE(Eval<bool>("type(" + std::string(name) + ") == 'function'")) << name;

  // Text chunks load as before, whatever mode is asked for, with or without an environment.
  EXPECT_EQ(Eval<int>("load('return 1 + 2')()"), 3);
  EXPECT_EQ(Eval<int>("load('return x', 'c', 't', {x = 5})()"), 5);
  // Standard Lua refuses text under mode 'b'; here the mode given by the script has no say, and
  // the text is compiled.
  EXPECT_EQ(Eval<int>("load('return 4', 'c', 'b')()"), 4);
  // load calls the function until it gets no further piece. The pieces 'return ' and '6' join to
  // `return 6`, and the coroutine's end, which returns nothing, finishes the chunk.
  EXPECT_EQ(Eval<int>("load(coroutine.wrap(function() coroutine.yield('return ') coroutine.yield('6') end))()"), 6);
  // A leading '=' makes Lua use the chunk name as it stands, so the position reads bad:1: and not
  // [string "bad"]:1:.
  EXPECT_EQ(Eval<std::string>("select(2, load('return +', '=bad'))"), "bad:1: unexpected symbol near '+'");
  // A precompiled chunk is refused, not run.
  const std::string binary = "local dumped = string.dump(function() return 1 end) ";
  EXPECT_EQ(Eval<std::string>("(function() " + binary + "return select(2, load(dumped)) end)()"),
            "attempt to load a binary chunk (mode is 't')");
  // Asking for 'b' gives the same message with mode 't', which shows that the script's mode is
  // replaced. The refusal is returned as load's second result, not raised.
  EXPECT_EQ(Eval<std::string>("(function() " + binary + "return select(2, load(dumped, 'd', 'b')) end)()"),
            "attempt to load a binary chunk (mode is 't')");
  // An argument of the wrong type is raised as an error, unlike a chunk that does not compile, for
  // which load returns nil and a message.
  EXPECT_EQ(ErrorOf("load(42)"),
            "[string \"test\"]:1: bad argument #1 to 'load' (string or function expected, got number)");
  EXPECT_NE(ErrorOf("require('io')").find("module 'io' not found"), std::string::npos);
}

// The launcher runs the framework twice; require answers the second time from its cache.
TEST_F(LuaHostTest, InitLuaFrameworkRequiresTheFrameworkModuleOnce) {
  engine::AssetBundleBuilder b("assets/framework/lua/kx/init.txt");
  // The module counts its own runs in a global, because the result of require would look the same
  // whether it ran once or twice. It returns nothing, in which case require stores true and still
  // does not run it again.
  b.AddText("assets/framework/lua/kx/init.txt", "framework_runs = (framework_runs or 0) + 1");
  AddBundle(b);
  StartHost();
  LuaManager::InitLuaFramework();
  LuaManager::InitLuaFramework();
  EXPECT_EQ(Eval<int>("framework_runs"), 1);
}

TEST_F(LuaHostTest, LoadLuaTableRunsADataScriptAndKeepsOnlyATable) {
  engine::AssetBundleBuilder b(kx::LuaConfigManager::ConfigBundle);
  // LoadLuaTable asks for the script by the name given last, "items", and not by its path in the
  // bundle.
  b.AddText("config/items.txt", "return { sword = 3 }", "items");
  b.AddText("config/count.txt", "return 5", "count");
  AddBundle(b);
  StartHost();
  const LuaRef items = kx::LuaConfigManager::LoadLuaTable("items");
  ASSERT_TRUE(items.IsTable());
  EXPECT_EQ(items.Get<int>("sword"), 3);
  // A script that returns something other than a table and a script that does not exist both give
  // an empty reference and no exception, so a caller cannot tell the two apart.
  EXPECT_TRUE(kx::LuaConfigManager::LoadLuaTable("count").IsEmpty());
  EXPECT_TRUE(kx::LuaConfigManager::LoadLuaTable("missing").IsEmpty());
  EXPECT_EQ(Eval<int>("LuaConfigManager.LoadLuaTable('items').sword"), 3);
}

TEST_F(LuaHostTest, IsNullIsTrueForADestroyedObjectAScriptStillHolds) {
  StartHost();
  engine::GameObject* go = engine::GameObject::Create("held");
  Env().SetGlobal("go", go);
  EXPECT_EQ(Eval<bool>("go:IsNull() or LuaExtension.IsNull(go)"), false);
  engine::Object::DestroyImmediate(go);
  // IsNull has to stay callable on a destroyed object, while other members raise an error, as
  // SetActive does below. For nil only the LuaExtension form works, since nil has no methods.
  EXPECT_EQ(Eval<bool>("go:IsNull() and LuaExtension.IsNull(go) and LuaExtension.IsNull(nil)"), true);
  EXPECT_EQ(ErrorOf("go:SetActive(true)"), "attempt to use a destroyed GameObject");
}

// The task waits for what it was given, then calls back.
class YieldAndCallbackTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    StartHost();
    // The object is already active, so the component awakes as it is added, with no script and
    // just its own table. That is enough, because it only has to run tasks.
    owner = engine::GameObject::Create("owner")->AddComponent<kx::LuaBehaviour>();
    Env().SetGlobal("owner", static_cast<kx::LuaBehaviour*>(owner));
    Run("called = 0 function done() called = called + 1 end");
  }
  int Called() { return Eval<int>("called"); }
  kx::LuaBehaviour* owner = nullptr;
};

TEST_F(YieldAndCallbackTest, WithNothingToWaitForTheCallbackComesOnTheNextFrame) {
  // With nil the callback still waits for a frame: it is never made inside the call itself, so the
  // caller can finish its own work first.
  Run("owner:YieldAndCallback(nil, done)");
  EXPECT_EQ(Called(), 0);
  Frames(1);
  EXPECT_EQ(Called(), 1);
  Frames(2);
  // Further frames leave the count at 1, so the finished task does not call back again.
  EXPECT_EQ(Called(), 1);
}

TEST_F(YieldAndCallbackTest, AWaitInstructionIsWaitedFor) {
  Run("owner:YieldAndCallback(WaitForSeconds(0.25), done)");
  // A frame lasts 1/30 s. Seven frames make 0.233 s, short of 0.25 s; nine make 0.3 s, which is
  // past it.
  Frames(7);  // 7/30 s
  EXPECT_EQ(Called(), 0);
  Frames(2);
  EXPECT_EQ(Called(), 1);
}

// A Lua coroutine is a nested task: the callback follows its end, and what it yields is waited for,
// another coroutine included.
TEST_F(YieldAndCallbackTest, WithANestedTaskTheCallbackFollowsItsEnd) {
  Run(R"(
    steps = {}
    local inner = coroutine.create(function() steps[#steps + 1] = 'inner' coroutine.yield() steps[#steps + 1] = 'inner end' end)
    local outer = coroutine.create(function()
      steps[#steps + 1] = 'outer'
      coroutine.yield()
      coroutine.yield(inner)
      steps[#steps + 1] = 'outer end'
    end)
    LuaExtension.YieldAndCallback(owner, outer, function() steps[#steps + 1] = 'callback' end)
  )");
  // The outer coroutine is started inside the call and runs up to its first yield before any
  // frame.
  EXPECT_EQ(Eval<std::string>("table.concat(steps, ',')"), "outer");
  Frames(1);
  // The bare yield costs one frame. The outer coroutine then yields `inner`, which is started in
  // that same frame.
  EXPECT_EQ(Eval<std::string>("table.concat(steps, ',')"), "outer,inner");
  // Four frames leave room for the inner coroutine's own yield and for both ends. The test fixes
  // the order of the steps, not the frame in which the callback comes.
  Frames(4);
  EXPECT_EQ(Eval<std::string>("table.concat(steps, ',')"), "outer,inner,inner end,outer end,callback");
}

// A failing coroutine ends like any failed task: logged, and the callback follows all the same.
TEST_F(YieldAndCallbackTest, ACoroutineThatFailsEndsAndTheCallbackFollows) {
  Run(R"(
    local failing = coroutine.create(function() coroutine.yield() error('coroutine failed') end)
    owner:YieldAndCallback(failing, done)
  )");
  Frames(1);
  EXPECT_EQ(log.Count(engine::LogType::Exception, "[string \"test\"]:2: coroutine failed"), 1);
  EXPECT_EQ(Called(), 1);
}

TEST_F(YieldAndCallbackTest, AnEngineTaskFromCxxIsANestedTaskToo) {
  int stage = 0;
  // `stage` is passed as a parameter because a coroutine keeps its parameters in its own frame,
  // whereas a capture would live in the lambda object and last only as long as that does.
  auto nested = [](int& s) -> engine::Task {
    s = 1;
    co_await engine::WaitForNextFrame();
    co_await engine::WaitForNextFrame();
    s = 2;
  };
  // The callback records the order: it writes 3 only if the nested task has already reached 2, and
  // a callback that came too early would write -1.
  kx::LuaExtension::YieldAndCallback(owner, nested(stage), [&stage] { stage = stage == 2 ? 3 : -1; });
  EXPECT_EQ(stage, 1);
  // The nested task waits for two frames, so three are enough for its end and the callback.
  Frames(3);
  EXPECT_EQ(stage, 3);
}

TEST_F(YieldAndCallbackTest, ACallbackHeldByAPendingTaskKeepsTheMachineUndisposed) {
  // Ten seconds never pass in this test, so the task is still pending, with `done` in its hands,
  // when the host is torn down.
  Run("owner:YieldAndCallback(WaitForSeconds(10), done)");
  const auto core = Env().Core();
  LuaManager::Deinitialize();
  EXPECT_FALSE(core->IsClosed());
  engine::Object::DestroyImmediate(owner->GetGameObject());  // stops the task, releasing the callback
  EXPECT_TRUE(core->IsClosed());
}

// A C++ exception inside a bound call is the Lua error that pcall returns, with the exception's text.
TEST_F(LuaHostTest, CxxExceptionsReachPcallWithTheirExactTexts) {
  AddEntry("files/notes.txt", {'h', 'i'});
  StartHost();
  std::string vfsText;
  try {
    kx::PhysFSFileStream stream("files/none.txt", kx::PhysFSFileMode::Read);
  } catch (const kx::PhysFSException& e) {
    vfsText = e.what();
  }
  // The text would be empty if opening the file had not thrown, and the comparison for
  // LoadFileFromVFS below would then have nothing to compare with.
  ASSERT_FALSE(vfsText.empty());
  // YieldAndCallback is a method called on a component, so the script needs an instance, and the
  // host's own component serves.
  Env().SetGlobal("host", LuaManager::GetInstance());
  const struct {
    const char* statements;
    std::string text;
  } cases[] = {
      {"LuaManager.AddLoader(42)", "AddLoader expects a function"},
      {"host:YieldAndCallback(42, nil)", "YieldAndCallback cannot wait for a number"},
      {"host:YieldAndCallback({}, nil)", "YieldAndCallback cannot wait for a table"},
      {"LuaExtension.LoadFileFromVFS('files/none.txt')", vfsText},
  };
  for (const auto& c : cases) {
    // The texts must match exactly, so the exception's message arrives without a position such as
    // [string "test"]:1: in front, which the error from load(42) does carry.
    EXPECT_EQ(ErrorOf(c.statements), c.text) << c.statements;
  }
  EXPECT_EQ(Eval<std::string>("LuaExtension.LoadFileFromVFS('files/notes.txt')"), "hi");
  // A nil or empty path is answered with nil, while a path to a file that does not exist raises an
  // error, as the last case above shows.
  EXPECT_EQ(Eval<bool>("LuaExtension.LoadFileFromVFS(nil) == nil and LuaExtension.LoadFileFromVFS('') == nil"), true);
}

}  // namespace
