// The sound engine beyond banks and objects: places and packages, prepared banks and events, events
// with callbacks and external sources, actions on events, several positions, obstruction and
// occlusion, the volume threshold.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "native/sound/ShortIDGenerator.h"
#include "native/sound/SoundEngine.h"

namespace {

using namespace native::sound;
namespace fs = std::filesystem;

class SoundPlaybackTest : public ::testing::Test {
 protected:
  // A new engine for each test, with objects 10, 11 and 12 registered. The log is cleared
  // afterwards, so CallLog()[0] is the first call a test makes.
  void SetUp() override {
    ASSERT_EQ(engine.Init(EngineSettings{}), Result::Success);
    ASSERT_EQ(engine.RegisterGameObj(kObject, "object"), Result::Success);
    ASSERT_EQ(engine.RegisterGameObj(kOther, "other"), Result::Success);
    ASSERT_EQ(engine.RegisterGameObj(kListener, "listener"), Result::Success);
    engine.ClearCallLog();
  }

  // Copies the newest record, so it stays good after later calls. The log must hold at least one,
  // as back() on an empty container is undefined.
  CallRecord Last() const { return engine.CallLog().back(); }

  // These numbers appear in the expected log texts, such as object=10; 999 is used for an object
  // that is not registered.
  static constexpr GameObjectID kObject = 10;
  static constexpr GameObjectID kOther = 11;
  static constexpr GameObjectID kListener = 12;
  SoundEngine engine;
};

// A folder of its own under the system's temporary folder, removed afterwards.
struct TempFolder {
  TempFolder() {
    path = fs::temp_directory_path() /
           ("kx-sound-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  // Creates the folders on the way, so Audio/sfx.pck needs no preparation. The three bytes only
  // make the file exist; no test here reads them back.
  void Write(const fs::path& relative) const {
    fs::create_directories((path / relative).parent_path());
    std::ofstream(path / relative) << "pck";
  }
  fs::path path;
};

// ---------------------------------------------------------------- language, places, packages

TEST_F(SoundPlaybackTest, LanguageAndBasePathsInSearchOrder) {
  EXPECT_EQ(engine.SetCurrentLanguage("English(US)"), Result::Success);
  EXPECT_EQ(engine.CurrentLanguage(), "English(US)");
  EXPECT_EQ(engine.SetCurrentLanguage(""), Result::InvalidParameter);
  EXPECT_EQ(engine.CurrentLanguage(), "English(US)");

  // The last argument splits the places into two groups: those added with 0 are searched before
  // those added with 1, and within a group the latest comes first. Another value, such as 2 below,
  // is refused.
  ASSERT_EQ(engine.AddBasePath("/obb/main.obb", "Audio/GeneratedSoundBanks/", 1), Result::Success);
  ASSERT_EQ(engine.AddBasePath("/data/app", "Audio/GeneratedSoundBanks/", 1), Result::Success);
  ASSERT_EQ(engine.AddBasePath("/pkg/main1.zip", "Audio/GeneratedSoundBanks/", 0), Result::Success);
  ASSERT_EQ(engine.AddBasePath("/pkg/patch1.zip", "Audio/GeneratedSoundBanks/", 0), Result::Success);
  EXPECT_EQ(Last().args, "path=/pkg/patch1.zip find=Audio/GeneratedSoundBanks/ flag=0");
  EXPECT_EQ(engine.AddBasePath("", "x", 0), Result::InvalidParameter);
  EXPECT_EQ(engine.AddBasePath("/a", "x", 2), Result::InvalidParameter);

  auto order = [&] {
    std::vector<std::string> paths;
    for (const BasePathEntry& e : engine.BasePaths()) paths.push_back(e.path);
    return paths;
  };
  // Downloaded places first, latest first, so patches win over main packages and the installation.
  EXPECT_EQ(order(), (std::vector<std::string>{"/pkg/patch1.zip", "/pkg/main1.zip", "/data/app", "/obb/main.obb"}));
  // Registering again moves the place instead of doubling it.
  ASSERT_EQ(engine.AddBasePath("/pkg/main1.zip", "Audio/GeneratedSoundBanks/", 0), Result::Success);
  EXPECT_EQ(order(), (std::vector<std::string>{"/pkg/main1.zip", "/pkg/patch1.zip", "/data/app", "/obb/main.obb"}));

  // Starts from the 4 places already held, so the table ends exactly full. Each generated path is
  // new; a known one would move a place instead of adding one.
  for (std::size_t i = engine.BasePaths().size(); i < SoundEngine::kMaxBasePaths; ++i)
    ASSERT_EQ(engine.AddBasePath("/p" + std::to_string(i), "", 0), Result::Success);
  EXPECT_EQ(engine.AddBasePath("/one/more", "", 0), Result::InsufficientMemory);
  EXPECT_EQ(engine.AddBasePath("/data/app", "", 1), Result::Success);  // a known one still moves

  // Places and language belong to one run of the engine: Term followed by Init starts without
  // them.
  ASSERT_EQ(engine.Term(), Result::Success);
  ASSERT_EQ(engine.Init(EngineSettings{}), Result::Success);
  EXPECT_TRUE(engine.BasePaths().empty());
  EXPECT_EQ(engine.CurrentLanguage(), "");
}

TEST_F(SoundPlaybackTest, FilePackagesAreFoundThroughThePlacesOrRefused) {
  TempFolder install, download;
  install.Write("Audio/sfx.pck");
  install.Write("Audio/music.pck");
  download.Write("Audio/music.pck");
  ASSERT_EQ(engine.AddBasePath(install.path.string(), "Audio", 1), Result::Success);
  ASSERT_EQ(engine.AddBasePath(download.path.string(), "Audio", 0), Result::Success);

  std::uint32_t sfx = 0, music = 0, absolute = 0;
  // A bare name is joined to a place's path and its Audio folder, as the stored full paths below
  // show.
  ASSERT_EQ(engine.LoadFilePackage("sfx.pck", kDefaultPool, sfx), Result::Success);
  ASSERT_EQ(engine.LoadFilePackage("music.pck", kDefaultPool, music), Result::Success);
  ASSERT_EQ(engine.LoadFilePackage((install.path / "Audio/music.pck").string(), kDefaultPool, absolute),
            Result::Success);
  EXPECT_NE(sfx, 0u);
  EXPECT_NE(sfx, music);
  auto packages = engine.FilePackages();
  EXPECT_EQ(packages.at(sfx), (install.path / "Audio" / "sfx.pck").string());
  EXPECT_EQ(packages.at(music), (download.path / "Audio" / "music.pck").string());  // the download wins

  // Stays at 99 through the three failed loads: a refused load does not write its output.
  std::uint32_t untouched = 99;
  EXPECT_EQ(engine.LoadFilePackage("voice.pck", kDefaultPool, untouched), Result::FileNotFound);
  EXPECT_EQ(engine.LoadFilePackage((install.path / "Audio").string(), kDefaultPool, untouched),
            Result::FileNotFound);  // a folder is no package
  EXPECT_EQ(engine.LoadFilePackage("", kDefaultPool, untouched), Result::InvalidParameter);
  EXPECT_EQ(untouched, 99u);

  EXPECT_EQ(engine.UnloadFilePackage(sfx), Result::Success);
  EXPECT_EQ(engine.UnloadFilePackage(sfx), Result::IdNotFound);
  EXPECT_EQ(engine.UnloadAllFilePackages(), Result::Success);
  EXPECT_TRUE(engine.FilePackages().empty());
}

// ---------------------------------------------------------------- prepared banks and events

TEST_F(SoundPlaybackTest, DecodedAndPreparedBanks) {
  BankID id = 0;
  ASSERT_EQ(engine.LoadAndDecodeBank("Voice.bnk", true, kDefaultPool, id), Result::Success);
  // The id is the hash of the whole name, extension included. Letter case does not count:
  // voice.BNK gives the same id, so the second load meets the bank that is there.
  EXPECT_EQ(id, ShortIDGenerator::Hash32("Voice.bnk"));
  auto bank = engine.Bank(id);
  ASSERT_TRUE(bank);
  EXPECT_TRUE(bank->decoded);
  EXPECT_TRUE(bank->saveDecoded);
  EXPECT_EQ(Last().args, "name=Voice.bnk save=1 pool=-1");
  EXPECT_EQ(engine.LoadAndDecodeBank("voice.BNK", false, kDefaultPool, id), Result::BankAlreadyLoaded);
  EXPECT_EQ(engine.PrepareBank(PreparationType::Unload, id), Result::Success);
  EXPECT_FALSE(engine.IsBankLoaded(id));
  EXPECT_EQ(engine.PrepareBank(PreparationType::Unload, id), Result::BankNotLoaded);

  // Preparing a bank that is loaded already holds it as it is.
  BankID plain = 0;
  ASSERT_EQ(engine.LoadBank("Ui.bnk", kDefaultPool, plain), Result::Success);
  // Load on a bank already in memory answers Success, unlike LoadAndDecodeBank above, which
  // answers BankAlreadyLoaded, and it marks the bank as prepared.
  EXPECT_EQ(engine.PrepareBank(PreparationType::Load, "Ui.bnk"), Result::Success);
  EXPECT_TRUE(engine.Bank(plain)->prepared);
  EXPECT_EQ(engine.PrepareBank(PreparationType::Load, "Fresh.bnk"), Result::Success);
  EXPECT_TRUE(engine.IsBankLoaded(ShortIDGenerator::Hash32("Fresh.bnk")));
  EXPECT_EQ(engine.PrepareBank(PreparationType::Load, ""), Result::InvalidParameter);
  EXPECT_EQ(engine.PrepareBank(PreparationType::Unload, "Fresh.bnk"), Result::Success);
  EXPECT_FALSE(engine.IsBankLoaded(ShortIDGenerator::Hash32("Fresh.bnk")));
}

TEST_F(SoundPlaybackTest, PreparedEventsAreCountedAndBoundedAllOrNothing) {
  EXPECT_EQ(engine.PrepareEvent(PreparationType::Load, {5u, 6u}), Result::Success);
  EXPECT_EQ(Last().args, "type=0 events=5,6");
  // Counts go up per call: 5 has now been asked for twice and 6 once. The unload then takes one
  // from each, which leaves 5 with 1 and removes 6; 7 was not prepared, and that is no error.
  EXPECT_EQ(engine.PrepareEvent(PreparationType::Load, {5u}), Result::Success);
  EXPECT_EQ(engine.PreparedEvents(), (std::map<UniqueID, int>{{5u, 2}, {6u, 1}}));
  EXPECT_EQ(engine.PrepareEvent(PreparationType::Unload, {5u, 6u, 7u}), Result::Success);
  EXPECT_EQ(engine.PreparedEvents(), (std::map<UniqueID, int>{{5u, 1}}));
  EXPECT_EQ(engine.PrepareEvent(PreparationType::Load, {}), Result::InvalidParameter);
  // 0 is refused as an event id. One bad id refuses the whole list, so 8 is not left entered
  // although it comes first.
  EXPECT_EQ(engine.PrepareEvent(PreparationType::Load, {8u, 0u}), Result::InvalidParameter);
  EXPECT_EQ(engine.PreparedEvents().count(8u), 0u);

  std::vector<UniqueID> many;
  // Makes as many new ids as the engine allows in all. With 5 still prepared that is one too many,
  // so the call is refused whole and the size stays 1; with one id less the table is exactly full.
  for (UniqueID i = 100; i < 100 + SoundEngine::kMaxPreparedEvents; ++i) many.push_back(i);
  EXPECT_EQ(engine.PrepareEvent(PreparationType::Load, many), Result::InsufficientMemory);
  EXPECT_EQ(engine.PreparedEvents().size(), 1u);
  many.pop_back();
  EXPECT_EQ(engine.PrepareEvent(PreparationType::Load, many), Result::Success);
  EXPECT_EQ(engine.ClearPreparedEvents(), Result::Success);
  EXPECT_TRUE(engine.PreparedEvents().empty());
}

// ---------------------------------------------------------------- callbacks and external sources

struct Heard {
  std::string what;
  std::thread::id thread;
};

TEST_F(SoundPlaybackTest, EndOfEventCallbacksArriveAtTheRenderStepInTheOrderQueued) {
  std::vector<Heard> heard;
  int cookie = 0;
  auto onEvent = [&](CallbackType type, const EventCallbackInfo& info, void* c) {
    EXPECT_EQ(type, CallbackType::EndOfEvent);
    EXPECT_EQ(c, &cookie);
    heard.push_back({"end " + std::to_string(info.playingID) + " event " + std::to_string(info.eventID) +
                         " object " + std::to_string(info.gameObject),
                     std::this_thread::get_id()});
  };
  auto onBank = [&](BankID, const void*, Result r, MemPoolID, void*) {
    heard.push_back({"bank " + std::string(ResultName(r)), std::this_thread::get_id()});
  };

  const PlayingID a = engine.PostEvent(1u, kObject, kEndOfEventFlag, onEvent, &cookie);
  const PlayingID b = engine.PostEvent(2u, kOther, kEndOfEventFlag, onEvent, &cookie);
  const PlayingID quiet = engine.PostEvent(3u, kObject, 0, onEvent, &cookie);  // no flag: no callback
  ASSERT_NE(a, kInvalidPlayingID);
  // Flags are written to the log only when set: this post, made with 0, has no flags entry, while
  // the first one has flags=1.
  EXPECT_EQ(Last().args, "event=3 object=10 playing=" + std::to_string(quiet));
  EXPECT_EQ(engine.CallLog()[0].args, "event=1 object=10 flags=1 playing=" + std::to_string(a));

  // The order of the steps is the order expected back: b ends first, then the bank load completes,
  // then a ends with its object. Waiting for the load keeps it ahead of the last step; without the
  // wait the order would hang on timing.
  ASSERT_EQ(engine.StopPlayingID(b), Result::Success);
  BankID bank = 0;
  ASSERT_EQ(engine.LoadBankAsync("Late.bnk", onBank, nullptr, kDefaultPool, bank), Result::Success);
  engine.WaitForPendingLoads();
  ASSERT_EQ(engine.UnregisterGameObj(kObject), Result::Success);  // ends a and quiet
  // Nothing is delivered by the calls that cause it; callbacks wait for RenderAudio.
  EXPECT_TRUE(heard.empty());

  ASSERT_EQ(engine.RenderAudio(), Result::Success);
  std::vector<std::string> order;
  for (const Heard& h : heard) {
    order.push_back(h.what);
    EXPECT_EQ(h.thread, std::this_thread::get_id());
  }
  // a is reported with object 10 although that object is already unregistered, so the ids must be
  // kept with the waiting callback. The quiet instance ended too, but posted without the flag it
  // is not heard.
  EXPECT_EQ(order, (std::vector<std::string>{"end " + std::to_string(b) + " event 2 object 11", "bank Success",
                                             "end " + std::to_string(a) + " event 1 object 10"}));
  ASSERT_EQ(engine.RenderAudio(), Result::Success);
  EXPECT_EQ(heard.size(), 3u);  // each once
}

TEST_F(SoundPlaybackTest, CallbacksMayPostAgainAndTermEndsWhatStillPlays) {
  std::vector<std::string> heard;
  // Declared before it is assigned, so the lambda can capture it by reference and post with itself
  // again. Only event 1 posts another, which ends the chain at event 2.
  EventCallback onEvent;
  onEvent = [&](CallbackType, const EventCallbackInfo& info, void*) {
    heard.push_back("end " + std::to_string(info.eventID));
    if (info.eventID == 1u) {
      const PlayingID next = engine.PostEvent(2u, kOther, kEndOfEventFlag, onEvent, nullptr);
      EXPECT_NE(next, kInvalidPlayingID);
      EXPECT_EQ(engine.StopPlayingID(next), Result::Success);
    }
  };
  ASSERT_NE(engine.PostEvent(1u, kObject, kEndOfEventFlag, onEvent, nullptr), kInvalidPlayingID);
  ASSERT_EQ(engine.StopAll(kObject), Result::Success);
  ASSERT_EQ(engine.RenderAudio(), Result::Success);
  EXPECT_EQ(heard, std::vector<std::string>{"end 1"});  // the inner stop waits for the next frame
  ASSERT_EQ(engine.RenderAudio(), Result::Success);
  EXPECT_EQ(heard, (std::vector<std::string>{"end 1", "end 2"}));

  ASSERT_NE(engine.PostEvent(3u, kObject, kEndOfEventFlag, onEvent, nullptr), kInvalidPlayingID);
  // Term ends the playing instance and delivers its callback itself, with no render in between.
  // heard and onEvent are captured by reference, so this has to happen while both are alive.
  ASSERT_EQ(engine.Term(), Result::Success);
  EXPECT_EQ(heard, (std::vector<std::string>{"end 1", "end 2", "end 3"}));
}

TEST_F(SoundPlaybackTest, OwedCallbacksAreBoundedInTotal) {
  std::size_t ended = 0;
  auto onEvent = [&](CallbackType, const EventCallbackInfo&, void*) { ++ended; };
  std::vector<std::string> notices;
  engine.SetMessageHandler([&](std::string_view m) { notices.emplace_back(m); });
  // Past the instance bound the oldest instances end, so their callbacks wait in the queue.
  for (std::size_t i = 0; i < SoundEngine::kMaxOwedEventCallbacks; ++i)
    ASSERT_NE(engine.PostEvent(1u, kObject, kEndOfEventFlag, onEvent, nullptr), kInvalidPlayingID) << i;
  EXPECT_EQ(notices.size(), SoundEngine::kMaxOwedEventCallbacks - SoundEngine::kMaxPlayingInstances);
  EXPECT_EQ(notices.front(), "too many playing instances: playing id 1 stopped");
  // Playing instances and waiting callbacks together now fill the bound, so one more callback
  // cannot be promised. The post is refused, yet it still enters the log with its result.
  EXPECT_EQ(engine.PostEvent(1u, kObject, kEndOfEventFlag, onEvent, nullptr), kInvalidPlayingID);
  EXPECT_EQ(Last().result, Result::InsufficientMemory);
  // This post still pushes out the oldest instance, and that one's callback joins the queue: hence
  // the + 1 in the count after the render. The delivery then frees room for one more post with a
  // callback.
  EXPECT_NE(engine.PostEvent(1u, kObject), kInvalidPlayingID);  // without a callback it still plays
  engine.SetMessageHandler(nullptr);
  ASSERT_EQ(engine.RenderAudio(), Result::Success);
  EXPECT_EQ(ended, SoundEngine::kMaxOwedEventCallbacks - SoundEngine::kMaxPlayingInstances + 1);
  EXPECT_NE(engine.PostEvent(1u, kObject, kEndOfEventFlag, onEvent, nullptr), kInvalidPlayingID);
  ASSERT_EQ(engine.Term(), Result::Success);  // while the callbacks' counter still lives
}

TEST_F(SoundPlaybackTest, ExternalSourcesAreKeptWithTheInstanceOrRefused) {
  std::vector<ExternalSource> sources{{7u, "voice_01.wem", 4u}, {8u, "voice_02.wem", 1u}};
  const PlayingID p = engine.PostEvent(4u, kObject, 0, nullptr, nullptr, sources);
  ASSERT_NE(p, kInvalidPlayingID);
  EXPECT_EQ(Last().args, "event=4 object=10 externals=2 playing=" + std::to_string(p));
  const PlayingInstance instance = engine.PlayingInstances().at(p);
  ASSERT_EQ(instance.externalSources.size(), 2u);
  EXPECT_EQ(instance.externalSources[1].fileName, "voice_02.wem");
  EXPECT_EQ(instance.externalSources[0].codecID, 4u);

  // The limits, each just overstepped: an empty file name, a name one character over the longest
  // allowed, and a list one entry over the largest allowed. A bad list refuses the whole post, so
  // no instance is made.
  const std::vector<std::vector<ExternalSource>> refused = {
      {{1u, "", 1u}},
      {{1u, std::string(SoundEngine::kMaxNameLength + 1, 'x'), 1u}},
      std::vector<ExternalSource>(SoundEngine::kMaxExternalSources + 1, ExternalSource{1u, "a.wem", 1u}),
  };
  for (const auto& list : refused) {
    EXPECT_EQ(engine.PostEvent(4u, kObject, 0, nullptr, nullptr, list), kInvalidPlayingID);
    EXPECT_EQ(Last().result, Result::InvalidParameter);
  }
  EXPECT_EQ(engine.PlayingInstances().size(), 1u);
}

// ---------------------------------------------------------------- actions on events

TEST_F(SoundPlaybackTest, ActionsPauseResumeAndStopTheEventsInstancesOnTheObject) {
  // The same event on two objects, and a second event on the first object: an action on one object
  // must match both event and object to touch an instance.
  const PlayingID mine = engine.PostEvent(1u, kObject);
  const PlayingID theirs = engine.PostEvent(1u, kOther);
  const PlayingID otherEvent = engine.PostEvent(2u, kObject);

  ASSERT_EQ(engine.ExecuteActionOnEvent(1u, ActionOnEventType::Pause, kObject, 250, 4), Result::Success);
  EXPECT_EQ(Last().args, "event=1 action=1 object=10 transition=250 curve=4");
  auto playing = engine.PlayingInstances();
  EXPECT_TRUE(playing.at(mine).paused);
  EXPECT_EQ(playing.at(mine).lastAction, ActionOnEventType::Pause);
  EXPECT_EQ(playing.at(mine).lastTransitionMs, 250);
  EXPECT_EQ(playing.at(mine).lastCurve, 4);
  EXPECT_FALSE(playing.at(theirs).paused);
  EXPECT_FALSE(playing.at(otherEvent).paused);

  // kInvalidGameObject stands for all objects here, so the instances on 10 and 11 are both
  // resumed. 9 is the highest curve accepted, as 10 is refused below.
  ASSERT_EQ(engine.ExecuteActionOnEvent(1u, ActionOnEventType::Resume, kInvalidGameObject, 0, 9), Result::Success);
  EXPECT_FALSE(engine.PlayingInstances().at(mine).paused);
  EXPECT_EQ(engine.PlayingInstances().at(theirs).lastAction, ActionOnEventType::Resume);

  // A stop ends the instances at once, whatever its fade.
  ASSERT_EQ(engine.ExecuteActionOnEvent(1u, ActionOnEventType::Stop, kObject, 1000, 1), Result::Success);
  EXPECT_FALSE(engine.IsPlaying(mine));
  EXPECT_TRUE(engine.IsPlaying(theirs));
  EXPECT_TRUE(engine.IsPlaying(otherEvent));
  EXPECT_EQ(engine.ExecuteActionOnEvent(9u, ActionOnEventType::Stop, kObject, 0, 0), Result::Success);

  // action is a plain int so that a value outside the enum can be listed and cast.
  struct Bad {
    int action;
    GameObjectID object;
    std::int32_t transition;
    int curve;
    Result result;
  };
  // One fault per row: an action outside the enum, a negative transition, a curve above 9, a curve
  // below 0, an unregistered object.
  const Bad bad[] = {{3, kObject, 0, 0, Result::InvalidParameter},  {0, kObject, -1, 0, Result::InvalidParameter},
                     {0, kObject, 0, 10, Result::InvalidParameter}, {0, kObject, 0, -1, Result::InvalidParameter},
                     {0, 999, 0, 0, Result::UnknownObject}};
  for (const Bad& c : bad) {
    EXPECT_EQ(engine.ExecuteActionOnEvent(1u, static_cast<ActionOnEventType>(c.action), c.object, c.transition,
                                          c.curve),
              c.result)
        << c.action << " " << c.transition << " " << c.curve;
  }
  EXPECT_TRUE(engine.IsPlaying(theirs));
}

// ---------------------------------------------------------------- positions, obstruction, threshold

TEST_F(SoundPlaybackTest, MultiplePositionsReplaceTheOneUntilItIsSetAgain) {
  ObjectTransform a, b;
  a.position = {1.0f, 2.0f, 3.0f};
  b.position = {-4.0f, 0.0f, 8.0f};
  ASSERT_EQ(engine.SetMultiplePositions(kObject, {a, b}, MultiPositionType::MultiDirections), Result::Success);
  EXPECT_EQ(Last().args, "object=10 count=2 type=2");
  auto object = engine.GameObject(kObject);
  ASSERT_EQ(object->positions.size(), 2u);
  EXPECT_TRUE(object->positions[1].position.Equals(b.position));
  EXPECT_EQ(object->multiPositionType, MultiPositionType::MultiDirections);

  // Setting one position drops the list and puts the type back to SingleSource, so no old
  // positions linger beside it.
  ASSERT_EQ(engine.SetPosition(kObject, b), Result::Success);
  object = engine.GameObject(kObject);
  EXPECT_TRUE(object->positions.empty());
  EXPECT_EQ(object->multiPositionType, MultiPositionType::SingleSource);

  ObjectTransform nan;
  // Only the up vector is made NaN, so the orientation has to be checked as well as the position.
  nan.up.y = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(engine.SetMultiplePositions(kObject, {}, MultiPositionType::MultiSources), Result::InvalidParameter);
  EXPECT_EQ(engine.SetMultiplePositions(kObject, {a, nan}, MultiPositionType::MultiSources), Result::InvalidParameter);
  EXPECT_EQ(engine.SetMultiplePositions(kObject, {a}, static_cast<MultiPositionType>(3)), Result::InvalidParameter);
  EXPECT_EQ(engine.SetMultiplePositions(999, {a}, MultiPositionType::MultiSources), Result::UnknownObject);

  // The positions of all objects together are bounded; an unregistered object gives its back.
  const std::vector<ObjectTransform> full(0xFFFF, a);
  ASSERT_EQ(engine.SetMultiplePositions(kObject, full, MultiPositionType::MultiSources), Result::Success);
  EXPECT_EQ(engine.SetMultiplePositions(kObject, std::vector<ObjectTransform>(0x10000, a),
                                        MultiPositionType::MultiSources),
            Result::InvalidParameter);
  // A different limit, over all objects: 10 holds 65535, and two more would make 65537. It answers
  // InsufficientMemory, as the list itself is fine.
  EXPECT_EQ(engine.SetMultiplePositions(kOther, {a, b}, MultiPositionType::MultiSources), Result::InsufficientMemory);
  // Replacing a full list with a full one works, so the object's old positions are not counted
  // against the new ones; otherwise it would need room for 131070.
  ASSERT_EQ(engine.SetMultiplePositions(kObject, full, MultiPositionType::MultiSources), Result::Success);
  ASSERT_EQ(engine.UnregisterGameObj(kObject), Result::Success);
  EXPECT_EQ(engine.SetMultiplePositions(kOther, full, MultiPositionType::MultiSources), Result::Success);
}

TEST_F(SoundPlaybackTest, ObstructionAndOcclusionPerListenerClampedAndForgotten) {
  ASSERT_EQ(engine.SetObjectObstructionAndOcclusion(kObject, kListener, 0.25f, 1.5f), Result::Success);
  // The log holds the values as passed, 1.5 included, while the stored level is clamped to the
  // range 0 to 1.
  EXPECT_EQ(Last().args, "object=10 listener=12 obstruction=0.25 occlusion=1.5");
  auto levels = engine.GameObject(kObject)->obstruction.at(kListener);
  EXPECT_EQ(levels.obstruction, 0.25f);
  EXPECT_EQ(levels.occlusion, 1.0f);
  ASSERT_EQ(engine.SetObjectObstructionAndOcclusion(kObject, kListener, -1.0f, 0.5f), Result::Success);
  EXPECT_EQ(engine.GameObject(kObject)->obstruction.at(kListener).obstruction, 0.0f);

  EXPECT_EQ(engine.SetObjectObstructionAndOcclusion(kObject, kInvalidGameObject, 0.5f, 0.5f), Result::UnknownObject);
  EXPECT_EQ(engine.SetObjectObstructionAndOcclusion(999, kListener, 0.5f, 0.5f), Result::UnknownObject);
  // NaN is refused and not clamped: ordered comparisons with it are false, so it could slip
  // through a clamp unchanged.
  EXPECT_EQ(engine.SetObjectObstructionAndOcclusion(kObject, kListener, std::nanf(""), 0.5f),
            Result::InvalidParameter);

  // Levels are stored with the object under the listener's id, so a listener that goes must be
  // removed from the other objects too.
  ASSERT_EQ(engine.UnregisterGameObj(kListener), Result::Success);
  EXPECT_TRUE(engine.GameObject(kObject)->obstruction.empty());
}

TEST_F(SoundPlaybackTest, VolumeThreshold) {
  EXPECT_EQ(engine.VolumeThreshold(), -96.3f);
  EXPECT_EQ(engine.SetVolumeThreshold(-40.5f), Result::Success);
  EXPECT_EQ(engine.VolumeThreshold(), -40.5f);
  EXPECT_EQ(Last().args, "volume=-40.5");
  EXPECT_EQ(engine.SetVolumeThreshold(std::numeric_limits<float>::infinity()), Result::InvalidParameter);
  EXPECT_EQ(engine.VolumeThreshold(), -40.5f);
  // The injected result makes the next call fail, and a failed call must not store its value: the
  // threshold stays at -40.5 and does not become 0.
  engine.InjectResult(Operation::SetVolumeThreshold, Result::Fail);
  EXPECT_EQ(engine.SetVolumeThreshold(0.0f), Result::Fail);
  EXPECT_EQ(engine.VolumeThreshold(), -40.5f);
}

}  // namespace
