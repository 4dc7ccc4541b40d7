// The loader manager: registration, Get, the load-all passes (one loader per frame, progress,
// failing loaders) and the loader base's Load / Unload / Reload.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "config/ConfigManager.h"
#include "engine/core/Engine.h"
#include "support/TestSupport.h"

namespace configtest {

// Counts its calls; marks itself loaded unless told not to.
class CountingLoader : public kx::ConfigLoaderBase {
 public:
  // This counts attempts, including those that throw.
  int loads = 0;
  int unloads = 0;
  bool marksLoaded = true;
  // When this is false, the loader still counts as loaded after Unload, which is how Reload's
  // second half gets tested.
  bool unloadClears = true;
  bool throws = false;

  using ConfigLoaderBase::SetLoaded;

 protected:
  void OnLoad() override {
    // Counting comes before the throw, so a failing read still shows as one attempt. The throw
    // also skips SetLoaded, which leaves the loader not loaded.
    ++loads;
    if (throws) throw std::runtime_error("broken table");
    if (marksLoaded) SetLoaded(true);
  }
  void OnUnload() override {
    ++unloads;
    if (unloadClears) SetLoaded(false);
  }
};

struct LoaderA : CountingLoader {
  static constexpr std::string_view StaticClassName = "LoaderA";
};
struct LoaderB : CountingLoader {
  static constexpr std::string_view StaticClassName = "LoaderB";
};
struct LoaderC : CountingLoader {
  static constexpr std::string_view StaticClassName = "LoaderC";
};
// It has no StaticClassName on purpose, so its log name falls back to the qualified C++ name. That
// name includes the namespace, so moving the type changes what the Get test expects.
struct Rereading : CountingLoader {
  Rereading() { marksLoaded = false; }
};
struct Failing : CountingLoader {
  static constexpr std::string_view StaticClassName = "FailingLoader";
  Failing() { throws = true; }
};
// Get needs a valid loader type that no test registers.
struct NeverRegistered : CountingLoader {};

// This finds a loader by its dynamic type without going through ConfigManager::Get, which would
// load a loader that is not loaded yet and so disturb the counts being tested. A missing loader
// throws, so a test cannot go on with a null reference.
template <class T>
T& LoaderOf() {
  for (const auto& e : kx::ConfigManager::Loaders()) {
    if (auto* t = dynamic_cast<T*>(e.loader.get())) return *t;
  }
  throw std::logic_error("no such loader");
}

}  // namespace configtest

namespace {

using namespace configtest;
using kx::ConfigManager;

class ConfigManagerTest : public kxtest::EngineTest {};

TEST_F(ConfigManagerTest, LoadAllReadsOneLoaderPerFramePublishingProgress) {
  ConfigManager::RegisterLoader<LoaderA>();
  ConfigManager::RegisterLoader<LoaderB>();
  ConfigManager::RegisterLoader<LoaderC>();
  ConfigManager::RegisterLoader<LoaderA>();  // again: still one instance
  ASSERT_TRUE(ConfigManager::CreateInstance());
  ASSERT_EQ(ConfigManager::Loaders().size(), 3u);
  // Creating the manager builds the loaders but reads nothing.
  EXPECT_EQ(ConfigManager::progress(), 0.0f);
  EXPECT_FALSE(ConfigManager::isDone());

  ConfigManager::LoadAllConfigAsync();
  // The first table is read within the call.
  EXPECT_EQ(LoaderOf<LoaderA>().loads, 1);
  EXPECT_EQ(LoaderOf<LoaderB>().loads, 0);
  // Progress is the number of loaders handled over the total, here 1 of 3. Exact comparison works
  // because the expected value is the same float division.
  EXPECT_EQ(ConfigManager::progress(), 1.0f / 3.0f);
  EXPECT_FALSE(ConfigManager::isDone());
  kxtest::Frame();
  EXPECT_EQ(LoaderOf<LoaderB>().loads, 1);
  EXPECT_EQ(LoaderOf<LoaderC>().loads, 0);
  EXPECT_EQ(ConfigManager::progress(), 2.0f / 3.0f);
  kxtest::Frame();
  EXPECT_EQ(LoaderOf<LoaderC>().loads, 1);
  EXPECT_EQ(ConfigManager::progress(), 1.0f);
  // Progress reaches 1 with the last table, but the pass finishes one frame later. Code that waits
  // for the end must use isDone, not progress.
  EXPECT_FALSE(ConfigManager::isDone());
  kxtest::Frame();
  EXPECT_TRUE(ConfigManager::isDone());

  // A second pass skips the loaded tables but counts them, and resets the progress first.
  ConfigManager::LoadAllConfigAsync();
  // LoaderA is already loaded, yet it takes its turn in the pass and counts as 1 of 3.
  EXPECT_EQ(ConfigManager::progress(), 1.0f / 3.0f);
  EXPECT_FALSE(ConfigManager::isDone());
  // One frame each goes to LoaderB and LoaderC, and the third ends the pass.
  for (int i = 0; i < 3; ++i) kxtest::Frame();
  EXPECT_TRUE(ConfigManager::isDone());
  // Two passes over three loaders still give three reads in all, one for each.
  EXPECT_EQ(LoaderOf<LoaderA>().loads + LoaderOf<LoaderB>().loads + LoaderOf<LoaderC>().loads, 3);
}

TEST_F(ConfigManagerTest, WithoutLoadersTheAsyncPassIsDoneWhenTheCallReturns) {
  ConfigManager::LoadAllConfigAsync();  // creates the manager
  EXPECT_NE(engine::GameObject::Find("_ConfigManager"), nullptr);
  // With no loaders there is nothing to divide by, so progress must come out as 1 rather than stay
  // at 0.
  EXPECT_EQ(ConfigManager::progress(), 1.0f);
  EXPECT_TRUE(ConfigManager::isDone());
}

TEST_F(ConfigManagerTest, AFailingLoaderIsLoggedWithItsNameAndDoesNotStallTheAsyncPass) {
  ConfigManager::RegisterLoader<LoaderA>();
  ConfigManager::RegisterLoader<Failing>();
  ConfigManager::RegisterLoader<LoaderC>();
  ConfigManager::LoadAllConfigAsync();
  ASSERT_TRUE(kxtest::FramesUntil([] { return ConfigManager::isDone(); }));
  // The failed loader counts as handled, giving 3 of 3; otherwise progress would stop at two
  // thirds.
  EXPECT_EQ(ConfigManager::progress(), 1.0f);
  EXPECT_EQ(LoaderOf<Failing>().loads, 1);
  EXPECT_EQ(LoaderOf<LoaderC>().loads, 1);
  // The line joins the loader's StaticClassName with the exception's text and must appear exactly
  // once.
  EXPECT_EQ(log.Count(engine::LogType::Error, "[ConfigManager] Failed to load FailingLoader: broken table"), 1);
}

TEST_F(ConfigManagerTest, TheSyncPassLetsAnErrorThroughAndStopsThere) {
  ConfigManager::RegisterLoader<LoaderA>();
  ConfigManager::RegisterLoader<LoaderB>();
  ConfigManager::CreateInstance();
  ConfigManager::LoadAllConfigSync();
  EXPECT_TRUE(ConfigManager::isDone());
  EXPECT_EQ(ConfigManager::progress(), 1.0f);
  EXPECT_EQ(LoaderOf<LoaderA>().loads, 1);
  EXPECT_EQ(LoaderOf<LoaderB>().loads, 1);

  // Registered after creation: its instance exists at once.
  ConfigManager::RegisterLoader<Failing>();
  ConfigManager::RegisterLoader<LoaderC>();
  // LoaderA and LoaderB are skipped as loaded, then Failing throws. Unlike the async pass, nothing
  // catches it, so LoaderC, registered after it, is never reached.
  EXPECT_THROW(ConfigManager::LoadAllConfigSync(), std::runtime_error);
  EXPECT_FALSE(ConfigManager::isDone());
  // The pass reset progress at its start, and the two skipped loaders did not raise it before the
  // error.
  EXPECT_EQ(ConfigManager::progress(), 0.0f);
  EXPECT_EQ(LoaderOf<LoaderC>().loads, 0);
  EXPECT_EQ(LoaderOf<LoaderA>().loads, 1);  // loaded tables are not read again
}

TEST_F(ConfigManagerTest, GetHandsOutTheLoaderLoadingItWhileItIsNotLoaded) {
  ConfigManager::RegisterLoader<LoaderA>();
  ConfigManager::RegisterLoader<Rereading>();
  // No manager yet: no loaders.
  EXPECT_EQ(ConfigManager::Get<LoaderA>(), nullptr);
  ConfigManager::CreateInstance();
  // An unknown type gives null even when a manager exists, so null does not tell a caller which of
  // the two is missing.
  EXPECT_EQ(ConfigManager::Get<NeverRegistered>(), nullptr);
  // Loaders are named for the logs by their StaticClassName, else by their C++ name.
  ASSERT_EQ(ConfigManager::Loaders().size(), 2u);
  EXPECT_EQ(ConfigManager::Loaders()[0].name, "LoaderA");
  EXPECT_EQ(ConfigManager::Loaders()[1].name, "configtest::Rereading");

  LoaderA* a = ConfigManager::Get<LoaderA>();
  ASSERT_NE(a, nullptr);
  // The second Get returns the same instance and, as the count below shows, does not read the
  // table again.
  EXPECT_EQ(ConfigManager::Get<LoaderA>(), a);
  EXPECT_EQ(a->loads, 1);
  EXPECT_TRUE(a->isLoaded());

  // A loader that leaves its flag false reads its table on every Get.
  Rereading* r = ConfigManager::Get<Rereading>();
  ConfigManager::Get<Rereading>();
  ConfigManager::Get<Rereading>();
  // The Get that fetched the pointer counts too, which makes three reads.
  EXPECT_EQ(r->loads, 3);
}

// A plain TEST is enough, because the flag logic belongs to the loader alone and needs neither
// engine nor manager.
TEST(ConfigLoaderBase, LoadUnloadAndReloadFollowTheFlag) {
  struct Case {
    const char* label;
    bool loaded;        // the flag before the call
    bool unloadClears;  // OnUnload clears it
    // Lambdas without captures convert to this plain function pointer, so each row can carry its
    // own call.
    void (*call)(CountingLoader&);
    int loads, unloads;
    bool loadedAfter;
  };
  // Reload acts as Unload followed by Load, each guarded by the flag, and does nothing when the
  // loader is not loaded. When the unload keeps the flag set, the Load half sees a loaded loader
  // and skips, giving 0 loads and 1 unload.
  const Case cases[] = {
      {"Load when not loaded", false, true, [](CountingLoader& l) { l.Load(); }, 1, 0, true},
      {"Load when loaded", true, true, [](CountingLoader& l) { l.Load(); }, 0, 0, true},
      {"Unload when loaded", true, true, [](CountingLoader& l) { l.Unload(); }, 0, 1, false},
      {"Unload when not loaded", false, true, [](CountingLoader& l) { l.Unload(); }, 0, 0, false},
      {"Reload when loaded", true, true, [](CountingLoader& l) { l.Reload(); }, 1, 1, true},
      {"Reload when not loaded", false, true, [](CountingLoader& l) { l.Reload(); }, 0, 0, false},
      {"Reload whose unload keeps the flag", true, false, [](CountingLoader& l) { l.Reload(); }, 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new loader for each row starts its counts at zero.
    LoaderA loader;
    // Setting the flag directly puts the loader in its starting state without a Load call, which
    // would add to the count.
    loader.SetLoaded(c.loaded);
    loader.unloadClears = c.unloadClears;
    c.call(loader);
    EXPECT_EQ(loader.loads, c.loads);
    EXPECT_EQ(loader.unloads, c.unloads);
    EXPECT_EQ(loader.isLoaded(), c.loadedAfter);
  }
}

}  // namespace
