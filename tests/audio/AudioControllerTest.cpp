// The audio controller, the bank loader and the bank path: how the sound engine is started,
// suspended and stopped, where it is told the banks lie, and banks kept by reference count.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioBankLoader.h"
#include "audio/AudioController.h"
#include "audio/AudioManager.h"
#include "audio/AudioPathGetter.h"
#include "engine/core/Application.h"
#include "launch/AppConfig.h"
#include "native/sound/ShortIDGenerator.h"
#include "native/sound/SoundEngineBinding.h"
#include "platform/SDKProxyManager.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using kx::AudioBankLoader;
using kx::AudioController;
using kx::AudioControllerSettings;
using kx::AudioPathGetter;
using native::sound::CallRecord;
using native::sound::Operation;
using native::sound::Result;
using native::sound::ShortIDGenerator;
using native::sound::SoundEngineBinding;

// An SDK that answers "ObbPath" and remembers what it was asked.
class RecordingSdk : public kx::ISDKProxy {
 public:
  bool InitializeHandler() override { return true; }
  void FinalizeHandler() override {}
  // Every key is recorded, also the ones it has no answer for, so a test can check both that
  // "ObbPath" was asked once and that nothing was asked at all. An unknown key gets an empty
  // string.
  std::string Get(const std::string& key) override {
    asked.push_back(key);
    return key == "ObbPath" ? "/sdcard/obb/main.obb" : "";
  }
  void Set(const std::string&, const std::string&) override {}
  void Send(const std::string&) override {}
  std::vector<std::string> asked;
};

// The sound engine binding, the bank table, the package source and the controller are reached
// through statics and outlive a test. The fixture therefore resets the first three on both sides
// of each test; a test that changes the controller's basePath puts it back itself.
class AudioControllerTest : public kxtest::EngineTest {
 protected:
  // The base fixture goes first. The resets repeat those of TearDown, so a test begins with a
  // stopped engine, an empty bank table and no package source even when something earlier in the
  // process left them set.
  void SetUp() override {
    EngineTest::SetUp();
    SoundEngineBinding::Shutdown();
    AudioBankLoader::Reset();
    AudioController::SetPackagePathsSource(nullptr);
    // The test's own name is part of the folder, for example kx_audio_AFailedStepStopsTheEngine,
    // so tests do not share files. Removing it here clears what an aborted run left behind, and a
    // folder that does not exist is no error. Nothing creates it at this point; Touch makes the
    // folders it needs.
    root = fs::path(::testing::TempDir()) /
           ("kx_audio_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root);
    engine::Application::SetRootPath(root.string());
    // The fixture keeps its own reference to the proxy, so a test can read the recorded keys after
    // the controller has used it.
    sdk = std::make_shared<RecordingSdk>();
    kx::SDKProxyManager::SetProxy(sdk);
    UseObb(false);
  }
  // The engine and the tables are cleared before the base fixture is torn down, and the files go
  // last, when the engine that was pointed at them is already shut down.
  void TearDown() override {
    SoundEngineBinding::Shutdown();
    AudioBankLoader::Reset();
    AudioController::SetPackagePathsSource(nullptr);
    kx::AppConfig::SetInstance(nullptr);
    kx::SDKProxyManager::SetProxy(nullptr);
    EngineTest::TearDown();
    fs::remove_all(root);
  }

  // Has to be called before Init, because the "ObbPath" question and the expansion file's
  // AddBasePath are part of the start. Everything but UseOBB stays as a default AppConfig has it.
  static void UseObb(bool on) {
    kx::AppConfig config;
    config.UseOBB = on;
    kx::AppConfig::SetInstance(&config);
  }
  // Can be asked while the engine is stopped too: the tests read IsInitialized and the call log
  // through it after Term.
  static native::sound::SoundEngine& Sound() { return SoundEngineBinding::Engine(); }
  static AudioController* Controller() { return AudioController::Instance(); }

  // Starts with the defaults and forgets the start's calls.
  void Start() {
    // The call log is emptied at the end, so a test that begins with Start sees just its own calls
    // and can compare whole lists. ASSERT_TRUE returns from this helper alone; a failed start is
    // recorded as a failure, but the calling test goes on.
    Controller()->Init(AudioControllerSettings::Defaults());
    ASSERT_TRUE(Sound().IsInitialized());
    Sound().ClearCallLog();
  }

  // Gives the argument strings of one operation in the order of the calls. Comparing the result
  // with a full list checks the number of calls, their order and their arguments at once, and an
  // empty result means the operation was not called.
  std::vector<std::string> Calls(Operation op) const {
    std::vector<std::string> out;
    for (const CallRecord& r : Sound().CallLog()) {
      if (r.op == op) out.push_back(r.args);
    }
    return out;
  }
  // Names of the operations of all kinds in call order, for tests where the sequence across
  // different operations matters.
  std::vector<std::string> Ops() const {
    std::vector<std::string> out;
    for (const CallRecord& r : Sound().CallLog()) out.emplace_back(native::sound::OperationName(r.op));
    return out;
  }
  // Messages of one log type in the order they were written; other types are left out, so an exact
  // comparison is not upset by them.
  std::vector<std::string> Lines(engine::LogType type) const {
    std::vector<std::string> out;
    for (const engine::LogEntry& e : log.Entries()) {
      if (e.type == type) out.push_back(e.message);
    }
    return out;
  }
  // Makes the missing parent folders first, since a file stream does not. The temporary stream is
  // closed at the end of its statement, so the file is on disk when this returns.
  static void Touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
  }

  fs::path root;
  std::shared_ptr<RecordingSdk> sdk;
};

// ---------------------------------------------------------------- the bank path

TEST(AudioPathGetterTest, FixSlashesTrimsTurnsBadSlashesAndEndsWithOneSeparator) {
  struct Case {
    std::string in;
    char separator;
    char bad;
    bool trailing;
    std::string out;
  };
  // The first row loses the blanks and the tab, has its backslashes turned and gains a final
  // slash. Leading backslashes are dropped where the backslash is the separator (third row), while
  // in the first row the leading one has become a slash and stays. A path that ends in the
  // separator gets no second one, and an empty path stays empty instead of becoming "/", so an
  // empty base path can still be recognised.
  const Case cases[] = {
      {"  \\Audio\\GeneratedSoundBanks \t", '/', '\\', true, "/Audio/GeneratedSoundBanks/"},
      {"Audio/GeneratedSoundBanks/", '/', '\\', true, "Audio/GeneratedSoundBanks/"},
      {"\\\\share\\banks", '\\', '/', true, "share\\banks\\"},
      {"a/b", '\\', '/', false, "a\\b"},
      {"", '/', '\\', true, ""},
  };
  for (const Case& c : cases) {
    std::string path = c.in;
    AudioPathGetter::FixSlashes(path, c.separator, c.bad, c.trailing);
    EXPECT_EQ(path, c.out) << "[" << c.in << "]";
  }
  // The short form takes the separators from the platform and adds the trailing one: blanks
  // trimmed, backslash turned, slash appended.
  std::string platform = " Audio\\GeneratedSoundBanks ";
  AudioPathGetter::FixSlashes(platform);
  EXPECT_EQ(platform, "Audio/GeneratedSoundBanks/");
}

TEST_F(AudioControllerTest, BankBasePathFromTheControllersBasePath) {
  EXPECT_EQ(AudioPathGetter::GetPlatformName(), "Android");
  // The path getter reads the field of the one controller instance, so setting it here is enough
  // and no engine has to be started.
  Controller()->basePath = AudioController::s_DefaultBasePath;
  EXPECT_EQ(AudioController::s_DefaultBasePath, "Audio/GeneratedSoundBanks");
  EXPECT_EQ(AudioPathGetter::GetSoundbankBasePath(), "Audio/GeneratedSoundBanks/");
  EXPECT_EQ(AudioPathGetter::GetFindPath(), "Audio/GeneratedSoundBanks/");
  EXPECT_TRUE(log.Entries().empty());

  // An empty base path is reported once as an error and comes back empty. The size is asserted
  // first because the next check indexes into the list.
  Controller()->basePath = "";
  EXPECT_EQ(AudioPathGetter::GetSoundbankBasePath(), "");
  ASSERT_EQ(Lines(engine::LogType::Error).size(), 1u);
  EXPECT_EQ(Lines(engine::LogType::Error)[0], "Sound banks not found: the sound bank base path is empty");
  // Put back by hand: the controller is shared by the tests and the fixture's SetUp does not reset
  // this field.
  Controller()->basePath = AudioController::s_DefaultBasePath;
}

// ---------------------------------------------------------------- start

TEST_F(AudioControllerTest, StartsWithTheSettingsInBytesTheInstallationAndTheLanguage) {
  // The name has to be in place before Init, which hands it to the engine as gameName.
  engine::Application::SetProductName("Kestrix");
  Controller()->Init(AudioControllerSettings::Defaults());
  // Restored before the ASSERT below, which would leave the test on failure with the changed name
  // still set.
  engine::Application::SetProductName("kxrt");
  ASSERT_TRUE(Sound().IsInitialized());

  const native::sound::EngineSettings& s = Sound().Settings();
  EXPECT_EQ(s.memory.maxNumPools, 20u);
  // Pool sizes are given to the controller in kilobytes and reach the engine in bytes: 2048
  // becomes 2048 * 1024 = 2097152. The ratio, the propagation depth and the diffraction flags
  // further down are passed on unscaled.
  EXPECT_EQ(s.init.defaultPoolSize, 2u * 1024u * 1024u);
  EXPECT_EQ(s.platform.lowerEngineDefaultPoolSize, 2u * 1024u * 1024u);
  EXPECT_EQ(s.stream.memorySize, 100u * 1024u);
  EXPECT_EQ(s.preparePoolSize, 5u * 1024u * 1024u);
  EXPECT_EQ(s.init.monitorPoolSize, 128u * 1024u);
  EXPECT_EQ(s.init.monitorQueuePoolSize, 64u * 1024u);
  EXPECT_EQ(s.spatial.poolSize, 1024u * 1024u);
  EXPECT_EQ(s.platform.lowerEngineDefaultPoolRatioThreshold, 0.95f);
  EXPECT_EQ(s.spatial.maxSoundPropagationDepth, 8u);
  EXPECT_EQ(s.spatial.diffractionFlags, 11u);
  EXPECT_EQ(s.gameName, "Kestrix");

  // The log shows the sizes in the kilobytes of the settings, before the conversion, so 2048 here
  // is the 2 MB checked above. The comparison is exact: another Info line during the start would
  // fail it.
  EXPECT_EQ(Lines(engine::LogType::Info),
            (std::vector<std::string>{"Starting the sound engine", "streamingPoolSize 100",
                                      "defaultPoolSize 2048, monitorPoolSize 128, monitorQueuePoolSize 64",
                                      "lowerPoolSize 2048, memoryCutoffThreshold 0.95",
                                      "spatialAudioPoolSize 1024, maxSoundPropagationDepth 8, diffractionFlags 11",
                                      "preparePoolSize 5120", "The sound engine is started"}));
  // With the expansion file off, the SDK is not asked for it: the application package is the one place.
  EXPECT_TRUE(sdk->asked.empty());
  // One entry in the list means one place was registered. The find part is the controller's base
  // path after its slashes were fixed, hence the final slash that the setting lacks.
  EXPECT_EQ(Calls(Operation::AddBasePath),
            std::vector<std::string>{"path=" + engine::Application::DataPath() + " find=Audio/GeneratedSoundBanks/ flag=1"});
  // The language is held in two places, the engine and the controller, and both must agree after a
  // start.
  EXPECT_EQ(Sound().CurrentLanguage(), "English(US)");
  EXPECT_EQ(Controller()->language, "English(US)");
  EXPECT_TRUE(SoundEngineBinding::IsLogging());
}

TEST_F(AudioControllerTest, SettingsOfTheManagerWinAndARunningEngineOnlyChangesLogging) {
  // Three values that differ from the defaults, so a pass cannot come from defaults being used in
  // place of the argument.
  AudioControllerSettings settings = AudioControllerSettings::Defaults();
  settings.defaultPoolSize = 4096;
  settings.language = "Chinese";
  settings.engineLogging = false;
  Controller()->Init(settings);
  EXPECT_EQ(Sound().Settings().init.defaultPoolSize, 4u * 1024u * 1024u);
  EXPECT_EQ(Sound().CurrentLanguage(), "Chinese");
  EXPECT_FALSE(SoundEngineBinding::IsLogging());
  // The audio manager answers with what the controller was started with.
  EXPECT_EQ(kx::AudioManager::GetCurrentLanguage(), "Chinese");
  EXPECT_EQ(kx::AudioManager::GetBasePath(), settings.basePath);

  // The log and the line count are taken after the first start, so whatever the second Init sends
  // or writes would show up.
  Sound().ClearCallLog();
  const std::size_t lines = log.Entries().size();
  settings.language = "English(US)";
  settings.engineLogging = true;
  // With the engine running, Init takes over the logging switch and nothing else: no engine call,
  // no log line, and the language stays "Chinese" although the settings now say "English(US)".
  Controller()->Init(settings);
  EXPECT_TRUE(Sound().CallLog().empty());
  EXPECT_EQ(log.Entries().size(), lines);
  EXPECT_TRUE(SoundEngineBinding::IsLogging());
  EXPECT_EQ(Controller()->language, "Chinese");
}

TEST_F(AudioControllerTest, ExpansionFileAndDownloadedPackagesAreRegisteredInOrder) {
  UseObb(true);
  // main2.zip gets a path but no file. It is passed over without stopping the start, and the
  // packages after it are still registered.
  const fs::path main1 = root / "pkgs" / "main1.zip", patch1 = root / "pkgs" / "patch1.zip",
                 missing = root / "pkgs" / "main2.zip";
  Touch(main1);
  Touch(patch1);
  // The lambda refers to locals of this test and is called during Init, while they live. TearDown
  // removes it from the controller before another test can start.
  AudioController::SetPackagePathsSource([&] {
    return std::vector<std::string>{main1.string(), missing.string(), patch1.string()};
  });
  Controller()->Init(AudioControllerSettings::Defaults());
  ASSERT_TRUE(Sound().IsInitialized());
  EXPECT_EQ(sdk->asked, std::vector<std::string>{"ObbPath"});
  const std::string find = " find=Audio/GeneratedSoundBanks/";
  // Order of registration: the expansion file, the application package, then the downloaded
  // packages in the order the source listed them. Three paths went in and two came out, as the
  // missing one is dropped.
  EXPECT_EQ(Calls(Operation::AddBasePath),
            (std::vector<std::string>{"path=/sdcard/obb/main.obb" + find + " flag=1",
                                      "path=" + engine::Application::DataPath() + find + " flag=1",
                                      "path=" + main1.string() + find + " flag=0",
                                      "path=" + patch1.string() + find + " flag=0"}));

  // Every package is a place to search, so a later package's banks win.
  std::vector<std::string> order;
  // The engine lists its places with the newest first. patch1 was registered last, so it stands at
  // the front and is searched before main1 and the application package.
  for (const native::sound::BasePathEntry& e : Sound().BasePaths()) order.push_back(e.path);
  EXPECT_EQ(order.front(), patch1.string());
}

TEST_F(AudioControllerTest, AFailedStepStopsTheEngine) {
  struct Case {
    const char* what;
    Operation op;
    bool obb;
    std::string error;
  };
  // Two rows fail the same operation. Which place is hit depends on the expansion file: when it is
  // on, its AddBasePath is the first one; when it is off, the application package comes first.
  const Case cases[] = {
      {"start", Operation::Init, false, "The sound engine failed to start: Fail"},
      {"expansion file", Operation::AddBasePath, true, "AddBasePath failed: /sdcard/obb/main.obb, Fail"},
      {"application package", Operation::AddBasePath, false,
       "AddBasePath failed: " + engine::Application::DataPath() + ", Fail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this an error of the row before could satisfy the search below.
    log.Clear();
    UseObb(c.obb);
    Sound().InjectResult(c.op, Result::Fail);
    Controller()->Init(AudioControllerSettings::Defaults());
    EXPECT_FALSE(Sound().IsInitialized());
    bool found = false;
    // Looks for the text anywhere in the error lines, so other errors around it do no harm.
    for (const std::string& line : Lines(engine::LogType::Error)) found = found || line.find(c.error) != std::string::npos;
    EXPECT_TRUE(found) << c.error;
    // A row must not hand its injected failure on to the next one, nor to the empty path case
    // after the loop.
    Sound().ClearInjectedResults();
  }

  // An empty base path stops it too.
  log.Clear();
  UseObb(false);
  AudioControllerSettings noPath = AudioControllerSettings::Defaults();
  noPath.basePath = "";
  Controller()->Init(noPath);
  EXPECT_FALSE(Sound().IsInitialized());
  // The last line is taken because the path getter may write its own error about the empty path
  // before the controller gives up.
  EXPECT_EQ(Lines(engine::LogType::Error).back(), "The sound engine's base path was not found");
  // Init has stored the empty path in the shared controller, so the default is put back for the
  // tests that follow.
  Controller()->basePath = AudioController::s_DefaultBasePath;
}

// ---------------------------------------------------------------- suspend, late step, stop

TEST_F(AudioControllerTest, PauseAndFocusSuspendOrWakeAndRenderOnce) {
  // The two notices have opposite senses: pause true and focus false suspend, pause false and
  // focus true wake. Each of the four calls leaves a pair, the change of state and then one
  // RenderAudio, which makes the eight entries compared below.
  Start();
  Controller()->OnApplicationPause(true);
  EXPECT_TRUE(Sound().IsSuspended());
  Controller()->OnApplicationFocus(true);
  EXPECT_FALSE(Sound().IsSuspended());
  Controller()->OnApplicationFocus(false);
  Controller()->OnApplicationPause(false);
  EXPECT_EQ(Ops(), (std::vector<std::string>{"Suspend", "RenderAudio", "WakeupFromSuspend", "RenderAudio", "Suspend",
                                             "RenderAudio", "WakeupFromSuspend", "RenderAudio"}));
  // With the engine stopped the switch must not touch it. The log is cleared after Term, which may
  // write an entry of its own.
  SoundEngineBinding::Term();
  Sound().ClearCallLog();
  AudioController::ActivateAudio(false);
  EXPECT_TRUE(Sound().CallLog().empty());
}

TEST_F(AudioControllerTest, TerminateStopsClearsRendersAndForgetsTheBanks) {
  Start();
  AudioBankLoader::LoadBank("Ui", false, false);
  ASSERT_EQ(AudioBankLoader::RefCount("Ui"), 1);
  Sound().ClearCallLog();
  Controller()->Terminate();
  // The order is part of the contract: sounds are stopped before their banks are cleared, one
  // render follows, and the engine is terminated last.
  EXPECT_EQ(Ops(), (std::vector<std::string>{"StopAll", "ClearBanks", "RenderAudio", "Term"}));
  EXPECT_FALSE(Sound().IsInitialized());
  // A count of -1 means the name is not in the table at all, unlike 0, which is a bank waiting for
  // its late unload.
  EXPECT_EQ(AudioBankLoader::RefCount("Ui"), -1);
  Sound().ClearCallLog();
  // Terminating a stopped engine sends nothing, so it may be called twice.
  Controller()->Terminate();
  EXPECT_TRUE(Sound().CallLog().empty());
  // The folder of the decoded banks is worked out without the engine, so it can be asked for after
  // the stop.
  EXPECT_EQ(AudioController::GetDecodedBankFolder(), "DecodedBanks");
  EXPECT_EQ(AudioController::GetDecodedBankFullPath(),
            (fs::path(engine::Application::PersistentDataPath()) / "DecodedBanks").string());
}

// ---------------------------------------------------------------- banks by reference count

TEST_F(AudioControllerTest, BanksAreCountedAndUnloadedInTheLateStepOfTheFrameTheirCountFell) {
  Start();
  const std::uint32_t id = ShortIDGenerator::Hash32("Battle");
  AudioBankLoader::LoadBank("Battle", false, false);
  AudioBankLoader::LoadBank("Battle", false, false);
  // The second load finds the name in the table and raises the count to 2, so the engine hears of
  // the bank once.
  EXPECT_EQ(Calls(Operation::LoadBank), std::vector<std::string>{"name=Battle pool=-1"});
  // The count falls from 2 to 1, which queues nothing, and the late step leaves the bank alone.
  AudioBankLoader::UnloadBank("Battle");
  EXPECT_EQ(AudioBankLoader::RefCount("Battle"), 1);
  Controller()->LateUpdate();
  EXPECT_TRUE(Sound().IsBankLoaded(id));

  // Now the count reaches 0. The name is queued, and the engine is told in the late step, which
  // also takes the entry out of the table.
  AudioBankLoader::UnloadBank("Battle");
  EXPECT_EQ(AudioBankLoader::PendingUnloads(), std::vector<std::string>{"Battle"});
  EXPECT_TRUE(Sound().IsBankLoaded(id));  // not at once
  Controller()->LateUpdate();
  EXPECT_FALSE(Sound().IsBankLoaded(id));
  EXPECT_EQ(AudioBankLoader::RefCount("Battle"), -1);
  EXPECT_TRUE(AudioBankLoader::PendingUnloads().empty());
  // The bank was loaded by name but is unloaded by id, the hash of that name. One entry shows that
  // the earlier late step had not sent an unload as well.
  EXPECT_EQ(Calls(Operation::UnloadBank), std::vector<std::string>{"id=" + std::to_string(id)});

  // A name never loaded is ignored, in the table and in the engine.
  Sound().ClearCallLog();
  AudioBankLoader::UnloadBank("Never");
  Controller()->LateUpdate();
  EXPECT_EQ(Ops(), std::vector<std::string>{"RenderAudio"});
}

TEST_F(AudioControllerTest, UnloadThenReloadInOneFrameKeepsTheBank) {
  Start();
  AudioBankLoader::LoadBank("Battle", false, false);
  // Kept to compare later: the same handle after the reload proves that the old entry was revived
  // and not replaced by a new one.
  const auto handle = AudioBankLoader::Handle("Battle");
  AudioBankLoader::UnloadBank("Battle");
  EXPECT_EQ(AudioBankLoader::RefCount("Battle"), 0);  // kept, at count zero, until the late step
  // The count goes from 0 back to 1 and the name leaves the queue. If it stayed there, the late
  // step would unload a bank that is in use again.
  AudioBankLoader::LoadBank("Battle", false, false);
  EXPECT_EQ(AudioBankLoader::Handle("Battle"), handle);
  EXPECT_EQ(AudioBankLoader::RefCount("Battle"), 1);
  EXPECT_TRUE(AudioBankLoader::PendingUnloads().empty());
  Controller()->LateUpdate();
  EXPECT_TRUE(Sound().IsBankLoaded(ShortIDGenerator::Hash32("Battle")));
  EXPECT_EQ(Calls(Operation::LoadBank).size(), 1u);
  EXPECT_TRUE(Calls(Operation::UnloadBank).empty());
}

TEST_F(AudioControllerTest, AFailedLoadWarnsAndKeepsItsCountSoUnloadStillBalances) {
  Start();
  Sound().InjectResult(Operation::LoadBank, Result::InsufficientMemory);
  AudioBankLoader::LoadBank("Big", false, false);
  EXPECT_EQ(Lines(engine::LogType::Warning),
            std::vector<std::string>{"Failed to load the sound bank Big: InsufficientMemory"});
  // The failed load is counted like a good one. The caller's matching UnloadBank brings 1 to 0,
  // and the late step removes the entry.
  EXPECT_EQ(AudioBankLoader::RefCount("Big"), 1);
  AudioBankLoader::UnloadBank("Big");
  Controller()->LateUpdate();
  EXPECT_EQ(AudioBankLoader::RefCount("Big"), -1);

  // With the engine stopped a failure is silent.
  SoundEngineBinding::Term();
  log.Clear();
  AudioBankLoader::LoadBank("Quiet", false, false);
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(AudioControllerTest, AsyncLoadsAnswerOnTheMainThreadAtTheRenderStep) {
  Start();
  // The checks run after the callbacks, on the test's thread, so each answer also stores the
  // thread it arrived on.
  struct Answer {
    std::uint32_t id;
    Result result;
    void* cookie;
    std::thread::id thread;
  };
  std::vector<Answer> answers;
  auto callback = [&](std::uint32_t id, const void*, Result r, std::int32_t, void* cookie) {
    answers.push_back({id, r, cookie, std::this_thread::get_id()});
  };
  AudioBankLoader::LoadBankAsync("Music", callback);
  // The first load is finished before the failure is injected, so the failure falls on "Broken"
  // and not on "Music".
  Sound().WaitForPendingLoads();
  Sound().InjectResult(Operation::BankLoadCompletion, Result::Fail);
  AudioBankLoader::LoadBankAsync("Broken", callback);
  Sound().WaitForPendingLoads();
  // Both loads are done inside the engine, yet no caller has been told and the failed bank still
  // has its count. That changes in LateUpdate.
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(AudioBankLoader::RefCount("Broken"), 1);

  Controller()->LateUpdate();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].id, ShortIDGenerator::Hash32("Music"));
  EXPECT_EQ(answers[0].result, Result::Success);
  EXPECT_EQ(answers[1].result, Result::Fail);
  for (const Answer& a : answers) {
    // The callers gave no cookie and get null back. The loader's own use of the engine's cookie,
    // to find its handle, does not show through.
    EXPECT_EQ(a.cookie, nullptr);
    EXPECT_EQ(a.thread, std::this_thread::get_id());
  }
  // The failed one is dropped from the table (and warned about); the loaded one stays counted.
  EXPECT_EQ(AudioBankLoader::RefCount("Broken"), -1);
  EXPECT_EQ(AudioBankLoader::RefCount("Music"), 1);
  // The engine's own notice comes first, from the binding's logger, which the default settings turn on.
  EXPECT_EQ(Lines(engine::LogType::Warning), (std::vector<std::string>{"Sound engine: bank Broken failed to load: Fail",
                                                                       "Failed to load the sound bank Broken: Fail"}));
}

TEST_F(AudioControllerTest, ACompletionFromAnotherThreadIsHandedToTheMainThread) {
  Start();
  std::vector<std::thread::id> heard;
  // The engine is made to answer nothing itself; the completion is fired by hand from another thread.
  Sound().InjectResult(Operation::LoadBankAsync, Result::Success);
  AudioBankLoader::LoadBankAsync("Voice", [&](std::uint32_t, const void*, Result r, std::int32_t, void*) {
    EXPECT_EQ(r, Result::Fail);
    heard.push_back(std::this_thread::get_id());
  });
  // Holding the handle keeps the object alive after the table has dropped it. Its raw pointer is
  // passed as the cookie here and again in the second completion below.
  const auto handle = AudioBankLoader::Handle("Voice");
  ASSERT_NE(handle, nullptr);
  std::thread engineThread([&] {
    // The last argument is what identifies the load. The id 1 is made up, and the entry for
    // "Voice" is still the one removed.
    AudioBankLoader::AsyncBankHandle::GlobalBankCallback(1u, nullptr, Result::Fail, -1, handle.get());
  });
  // Joined before the checks, so the completion is over and its changes are visible to this
  // thread.
  engineThread.join();
  // The table changed under the mutex at once; the caller hears it only at the render step.
  EXPECT_EQ(AudioBankLoader::RefCount("Voice"), -1);
  EXPECT_TRUE(heard.empty());
  Controller()->LateUpdate();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], std::this_thread::get_id());

  // A second answer for the same load, or one after Reset, finds nothing to call.
  AudioBankLoader::AsyncBankHandle::GlobalBankCallback(1u, nullptr, Result::Success, -1, handle.get());
  Controller()->LateUpdate();
  EXPECT_EQ(heard.size(), 1u);
}

TEST_F(AudioControllerTest, DecodedBanksDecodeUnlessANewerDecodedCopyExists) {
  Start();
  // No decoded copy: decoded when loaded, and unprepared when unloaded unless it was saved.
  AudioBankLoader::LoadBank("Voice", true, false);
  EXPECT_EQ(Calls(Operation::LoadAndDecodeBank), std::vector<std::string>{"name=Voice save=0 pool=-1"});
  AudioBankLoader::UnloadBank("Voice");
  Controller()->LateUpdate();
  // A bank that was decoded but not saved leaves through PrepareBank with its id, and not through
  // UnloadBank.
  EXPECT_EQ(Calls(Operation::PrepareBank),
            std::vector<std::string>{"type=1 id=" + std::to_string(ShortIDGenerator::Hash32("Voice"))});

  // A decoded copy in the language's folder is found; the bank's own time is looked up under the
  // (relative) base path, where there is none, so the doubt keeps it decoding.
  const fs::path decoded = fs::path(AudioController::GetDecodedBankFullPath()) / "English(US)" / "Music.bnk";
  Touch(decoded);
  Sound().ClearCallLog();
  // Built directly and not through LoadBank, so the table stays out of it and the choice made in
  // the constructor can be read and overridden.
  auto handle = std::make_shared<AudioBankLoader::DecodableBankHandle>("Music", true);
  EXPECT_EQ(handle->decodedBankPath, decoded.parent_path().string());
  EXPECT_TRUE(handle->decodeBank);
  // Not decoding, it loads from the decoded copy's folder and points the engine back.
  handle->decodeBank = false;
  EXPECT_EQ(handle->DoLoadBank(), Result::Success);
  // Two calls: the engine is pointed at the decoded copy's folder for the load, then back to the
  // normal base path. Without the second, later banks would be looked for in the decoded folder.
  EXPECT_EQ(Calls(Operation::SetBasePath),
            (std::vector<std::string>{"path=" + decoded.parent_path().string(), "path=Audio/GeneratedSoundBanks/"}));
  EXPECT_EQ(Calls(Operation::LoadBank), std::vector<std::string>{"name=Music pool=-1"});
}

}  // namespace
