// Protected storage: sealed secrets open again only under their own key, and nothing else opens.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Exceptions.h"
#include "engine/security/AesGcmProtector.h"
#include "engine/security/ProtectedStorage.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using engine::AesGcmProtector;
using engine::CryptographicException;
using engine::DataProtector;
using Bytes = std::vector<std::uint8_t>;

// Copies the characters without a terminator, so the size of the result is exactly the length of
// the text and the size sums below hold.
Bytes ToBytes(std::string_view s) { return {s.begin(), s.end()}; }

// A file that can't be opened reads as an empty string, so a missing key shows up as a failed
// comparison in the caller instead of an exception here.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

int ModeOf(const fs::path& path) {
  // Starting from a zeroed struct means a failed stat yields mode 0 as well as the recorded
  // failure. The mask drops the file type bits, which lets a folder and a file both be compared
  // with plain permission values.
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return static_cast<int>(st.st_mode & 07777);
}

// The text of the CryptographicException that opening `sealed` raises, or "opened".
std::string RefusalOf(DataProtector& protector, const Bytes& sealed) {
  // The opened bytes are discarded, since callers want to know just how the attempt ended. An
  // exception of another type passes through and fails the test.
  try {
    protector.Unprotect(sealed);
  } catch (const CryptographicException& e) {
    return e.what();
  }
  return "opened";
}

class ProtectedStorageTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    kxtest::EngineTest::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test name and process id keep tests that run at the same time out of one another's key
    // folders. Removing the path first clears what an earlier run with the same id may have left.
    m_root = fs::temp_directory_path() / ("kxrt-protect-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
    fs::remove_all(m_root);
    fs::create_directories(m_root);
  }
  void TearDown() override {
    // The engine is taken down while the folder still exists; deleting it comes last, in the
    // reverse order of SetUp.
    kxtest::EngineTest::TearDown();
    fs::remove_all(m_root);
  }
  fs::path m_root;
};

TEST_F(ProtectedStorageTest, BytesAndTextComeBackWholeUnderEitherForm) {
  Bytes large(200000);
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 131 + 7);
  // The empty payload is the lower limit, and the one with zeros, 10 and 13 would come back
  // changed if the bytes were handled as C strings or text lines.
  const std::vector<Bytes> payloads = {{}, ToBytes("hunter2"), {0, 0, 255, 0, 10, 13}, large};

  std::unique_ptr<DataProtector> memory = AesGcmProtector::WithRandomKey();
  std::unique_ptr<DataProtector> keyed = AesGcmProtector::FromKeyFolder((m_root / "keys").string());
  for (DataProtector* protector : {memory.get(), keyed.get()}) {
    for (const Bytes& plain : payloads) {
      const Bytes sealed = protector->Protect(plain);
      // The header takes 26 bytes: 4 of magic, version, algorithm, 8 of key id (6 to 13) and 12 of
      // nonce (14 to 25). The tag adds 16 at the end. The empty payload therefore seals to 42
      // bytes and "hunter2" to 49.
      ASSERT_EQ(sealed.size(), 26 + plain.size() + 16);
      EXPECT_EQ(std::string(sealed.begin(), sealed.begin() + 4), "KXPD");
      EXPECT_EQ(sealed[4], 1);  // format version
      EXPECT_EQ(sealed[5], 1);  // AES-256-GCM
      // Short payloads are left out because a few bytes could match by chance and an empty pattern
      // matches at once. Of the four payloads, the large one is searched.
      if (plain.size() >= 8) {
        // The data itself never shows in the sealed bytes.
        EXPECT_EQ(std::search(sealed.begin(), sealed.end(), plain.begin(), plain.end()), sealed.end());
      }
      EXPECT_EQ(protector->Unprotect(sealed), plain);
      // A fresh nonce each time: the same secret seals differently, and both open.
      const Bytes again = protector->Protect(plain);
      EXPECT_NE(again, sealed);
      // Compares the nonce by itself. GCM loses its protection when a nonce repeats under one key,
      // so differing output as a whole would not be enough.
      EXPECT_NE(Bytes(again.begin() + 14, again.begin() + 26), Bytes(sealed.begin() + 14, sealed.begin() + 26));
      EXPECT_EQ(protector->Unprotect(again), plain);
    }
    // Text in, printable text out, the same text back.
    for (const std::string text : {"", "p", "pa", "pas", "pa$$w0rd&token=é中"}) {
      // The lengths 0, 1, 2 and 3 step through the Base64 padding cases, which depend on the byte
      // count modulo 3. The last text adds characters of several UTF-8 bytes.
      const std::string sealed = protector->Protect(text);
      EXPECT_EQ(sealed.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                std::string::npos);
      EXPECT_EQ(protector->Unprotect(sealed), text);
    }
  }
}

TEST_F(ProtectedStorageTest, TheKeyFileIsMadeOwnerOnlyOnceAndReusedByLaterInstances) {
  const fs::path folder = m_root / "settings" / "keys";
  // Neither "settings" nor "keys" exists yet, so the whole path has to be created. The protector
  // is a temporary that is gone after this statement, which leaves the key file as the link to the
  // later instance.
  const Bytes sealed = AesGcmProtector::FromKeyFolder(folder.string())->Protect(ToBytes("token-1"));
  const fs::path keyFile = folder / AesGcmProtector::kKeyFileName;
  EXPECT_EQ(ModeOf(folder), 0700);
  EXPECT_EQ(ModeOf(keyFile), 0600);
  const std::string key = ReadFile(keyFile);
  EXPECT_EQ(key.size(), 32u);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

  // A later instance (a later start of the app) reads the same key and opens what the first sealed.
  auto later = AesGcmProtector::FromKeyFolder(folder.string());
  EXPECT_EQ(later->Unprotect(sealed), ToBytes("token-1"));
  EXPECT_EQ(ReadFile(keyFile), key);

  // Instances started at the same moment on a fresh folder agree on one key.
  for (int round = 0; round < 5; ++round) {
    // A new folder per round makes both threads start without a key file, the one situation in
    // which they could each make a different key.
    const fs::path fresh = m_root / ("race" + std::to_string(round));
    std::unique_ptr<AesGcmProtector> a, b;
    std::thread ta([&] { a = AesGcmProtector::FromKeyFolder(fresh.string()); });
    std::thread tb([&] { b = AesGcmProtector::FromKeyFolder(fresh.string()); });
    // Both joins must come before a and b are read, because the threads write them without a lock.
    ta.join();
    tb.join();
    ASSERT_TRUE(a && b);
    // Opening with b what a sealed proves the keys are equal, whichever thread got to write the
    // file.
    EXPECT_EQ(b->Unprotect(a->Protect(ToBytes("same key"))), ToBytes("same key"));
  }
}

TEST_F(ProtectedStorageTest, ADamagedKeyFileIsRefusedAndKept) {
  const fs::path folder = m_root / "keys";
  fs::create_directories(folder);
  const fs::path keyFile = folder / AesGcmProtector::kKeyFileName;
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // five bytes are on disk before the key folder is opened.
  std::ofstream(keyFile, std::ios::binary) << "short";
  EXPECT_THROW(AesGcmProtector::FromKeyFolder(folder.string()), CryptographicException);
  EXPECT_EQ(ReadFile(keyFile), "short");  // replacing it would lose every secret sealed under it
}

TEST_F(ProtectedStorageTest, TamperedTruncatedForeignAndGarbageDataIsRefusedWithAReason) {
  auto protector = AesGcmProtector::WithRandomKey();
  const Bytes sealed = protector->Protect(ToBytes("the cached password"));

  // Any single changed bit anywhere: refused, never opened to something else.
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    Bytes bad = sealed;
    // The loop passes through magic, version, algorithm, key id, nonce, ciphertext and tag: 19
    // bytes of text plus 42, so 61 positions. Different parts give different messages, hence the
    // check for a refusal and not for its wording.
    bad[i] ^= 0x20;
    EXPECT_NE(RefusalOf(*protector, bad), "opened") << "byte " << i;
  }
  struct Case {
    const char* what;
    Bytes data;
    std::string refusal;
  };
  Bytes ciphertextChanged = sealed;
  // The header ends at byte 25, so index 30 is the fifth byte of ciphertext, while index 20 below
  // falls inside the nonce.
  ciphertextChanged[30] ^= 1;
  Bytes nonceChanged = sealed;
  nonceChanged[20] ^= 1;
  Bytes tagChanged = sealed;
  tagChanged.back() ^= 1;
  Bytes newerVersion = sealed;
  // An unknown version or algorithm has to be reported by its number. Both changes would otherwise
  // surface as a failed integrity check, which tells the user the data is damaged.
  newerVersion[4] = 2;
  Bytes otherAlgorithm = sealed;
  otherAlgorithm[5] = 9;
  Bytes longer = sealed;
  longer.push_back(0);
  // Sealed data has at least 42 bytes. Cut by one, the sample still has 60 and gets as far as the
  // integrity check; the 30-byte piece and the 38-byte clear text are too short to be sealed data.
  const std::vector<Case> cases = {
      {"ciphertext", ciphertextChanged, "Protected data: the integrity check failed (damaged or tampered)"},
      {"nonce", nonceChanged, "Protected data: the integrity check failed (damaged or tampered)"},
      {"tag", tagChanged, "Protected data: the integrity check failed (damaged or tampered)"},
      {"appended", longer, "Protected data: the integrity check failed (damaged or tampered)"},
      {"truncated", Bytes(sealed.begin(), sealed.end() - 1),
       "Protected data: the integrity check failed (damaged or tampered)"},
      {"header only", Bytes(sealed.begin(), sealed.begin() + 30), "Protected data: not sealed data"},
      {"empty", {}, "Protected data: not sealed data"},
      {"clear text", ToBytes("the cached password, not sealed at all"), "Protected data: not sealed data"},
      {"version", newerVersion, "Protected data: format version 2 is not supported"},
      {"algorithm", otherAlgorithm, "Protected data: algorithm 9 is not supported"},
  };
  for (const Case& c : cases) EXPECT_EQ(RefusalOf(*protector, c.data), c.refusal) << c.what;

  // Text that is not sealed text at all.
  EXPECT_THROW(protector->Unprotect(std::string_view("hunter2")), CryptographicException);
  // This text has a valid Base64 length of four but a character outside the alphabet; "hunter2"
  // above is the opposite, with valid characters and a length of seven.
  EXPECT_THROW(protector->Unprotect(std::string_view("a%b=")), CryptographicException);
  const std::string text = protector->Protect(std::string_view("secret"));
  // Four characters are one Base64 group, so the rest still decodes and the refusal has to come
  // from the shortened sealed data.
  EXPECT_THROW(protector->Unprotect(std::string_view(text).substr(0, text.size() - 4)), CryptographicException);
}

TEST_F(ProtectedStorageTest, AnotherKeyCannotOpenIt) {
  auto mine = AesGcmProtector::FromKeyFolder((m_root / "a").string());
  auto other = AesGcmProtector::FromKeyFolder((m_root / "b").string());
  const Bytes sealed = mine->Protect(ToBytes("uid=1&token=abc"));
  EXPECT_EQ(RefusalOf(*other, sealed), "Protected data: sealed under another key");

  // Even with the other key's id written over the header, the data does not open.
  Bytes forged = sealed;
  // Sealed just to obtain the other protector's key id from its header.
  const Bytes theirs = other->Protect(ToBytes("x"));
  std::copy(theirs.begin() + 6, theirs.begin() + 14, forged.begin() + 6);
  // The id now matches, so the failure moves from the key comparison to the tag. The id tells
  // which key was used and proves nothing about the data.
  EXPECT_EQ(RefusalOf(*other, forged), "Protected data: the integrity check failed (damaged or tampered)");
  EXPECT_EQ(mine->Unprotect(sealed), ToBytes("uid=1&token=abc"));
}

TEST_F(ProtectedStorageTest, TheInstallationProtectorKeepsItsKeyWhereTheSettingsSay) {
  engine::Application::SetRootPath((m_root / "app").string());
  const std::string sealed = engine::ProtectedStorage::Get().Protect(std::string_view("pword"));
  // By default under the root, beside the data folders and not inside any of them.
  const fs::path defaultKey = m_root / "app" / "keys" / AesGcmProtector::kKeyFileName;
  EXPECT_TRUE(fs::exists(defaultKey));
  for (const std::string& data : {engine::Application::DataPath(), engine::Application::PersistentDataPath(),
                                  engine::Application::TemporaryCachePath()}) {
    // Searching backwards from position 0 can match at the start or not at all, which makes this a
    // prefix test.
    EXPECT_NE(defaultKey.string().rfind(data, 0), 0u) << data;
  }
  EXPECT_EQ(engine::ProtectedStorage::Get().Unprotect(sealed), "pword");

  // Another key folder is another key.
  engine::Application::SetKeyStorePath((m_root / "elsewhere").string());
  // The same call opened this text a moment ago, so changing the path must also replace the
  // protector already in use.
  EXPECT_THROW(engine::ProtectedStorage::Get().Unprotect(sealed), CryptographicException);
  EXPECT_TRUE(fs::exists(m_root / "elsewhere" / AesGcmProtector::kKeyFileName));

  // A test's own protector stands in until the engine is reset.
  std::shared_ptr<DataProtector> memory = AesGcmProtector::WithRandomKey();
  engine::ProtectedStorage::Override(memory);
  // The local pointer keeps the object alive past the reset, so its address can't be reused and
  // the later inequality check means something.
  EXPECT_EQ(&engine::ProtectedStorage::Get(), memory.get());
  engine::Engine::Reset();
  // The reset also drops the chosen key folder: with just the root given again, the key is back
  // under "app/keys" and the first sealed text opens.
  engine::Application::SetRootPath((m_root / "app").string());
  EXPECT_NE(&engine::ProtectedStorage::Get(), memory.get());
  EXPECT_EQ(engine::ProtectedStorage::Get().Unprotect(sealed), "pword");
}

}  // namespace
