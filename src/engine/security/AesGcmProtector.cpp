/*
 * Seals bytes with AES-256-GCM and opens them again, under a key that is passed in, random, or
 * kept in a key file. Sealed data is a header (magic, version, algorithm, key id, nonce),
 * ciphertext as long as the plain data, and a tag. ProtectBytes writes that layout and
 * UnprotectBytes reads it by the same offsets, so the two must change together. FromKeyFolder
 * reads the key file, creating it first when it is missing.
 */
#include "engine/security/AesGcmProtector.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include "engine/core/Exceptions.h"

namespace engine {
namespace {

constexpr std::uint8_t kMagic[4] = {'K', 'X', 'P', 'D'};
constexpr std::uint8_t kVersion = 1;
constexpr std::uint8_t kAlgorithmAesGcm = 1;
constexpr std::size_t kKeyIdSize = 8;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// Comes to 26 bytes, with the key id at offset 6 and the nonce at 14. With the tag, sealed data is
// 42 bytes longer than the plain data.
constexpr std::size_t kHeaderSize = 4 + 1 + 1 + kKeyIdSize + kNonceSize;
// EVP counts in int; longer data goes through in pieces.
constexpr std::size_t kPiece = std::size_t{1} << 30;

[[noreturn]] void Fail(const std::string& what) { throw CryptographicException("Protected data: " + what); }

[[noreturn]] void FailErrno(const std::string& what, const std::string& path) {
  Fail(what + " " + path + ": " + std::strerror(errno));
}

struct CipherContext {
  // Runs before the constructor body. When that throws, the destructor does not run, but there is
  // nothing to free.
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  CipherContext() {
    if (ctx == nullptr) Fail("cannot make a cipher context");
  }
  ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
  CipherContext(const CipherContext&) = delete;
  CipherContext& operator=(const CipherContext&) = delete;
};

void RandomBytes(std::uint8_t* out, std::size_t size) {
  if (RAND_bytes(out, static_cast<int>(size)) != 1) Fail("no random bytes available");
}

// In pieces, since EVP takes int lengths.
template <class Update>
void Stream(const std::uint8_t* in, std::size_t size, std::uint8_t* out, Update&& update) {
  // GCM gives out as many bytes as it takes in, so one offset serves both buffers and written is
  // not needed. 2.5 GiB goes through as 1, 1 and 0.5 GiB; empty input makes no call.
  for (std::size_t done = 0; done < size;) {
    const std::size_t piece = std::min(kPiece, size - done);
    int written = 0;
    if (update(out + done, &written, in + done, static_cast<int>(piece)) != 1) Fail("the cipher failed");
    done += piece;
  }
}

// Owns a descriptor and closes it on every way out, exceptions included. A negative one is
// ignored, so the result of open can be wrapped before it is checked.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// Flushing a file does not by itself make its directory entry durable, so the folder is flushed
// too. This is best effort: failures are not reported.
void FlushFolder(const std::filesystem::path& folder) {
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd >= 0) ::fsync(dir.fd);
}

void EnsureKeyFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return;
  // Parents get default permissions; only the key folder itself is made with 0700. An error here
  // is left for mkdir to report.
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ec);
  // EEXIST is accepted because another process may have made the folder since the first test. The
  // check after it catches a non-folder of that name.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) FailErrno("cannot create the key folder", folder);
  if (!std::filesystem::is_directory(folder, ec)) Fail("the key folder " + folder.string() + " is not a folder");
}

// False when there is no key file yet.
bool ReadKey(const std::filesystem::path& file, AesGcmProtector::Key& key) {
  // With O_NOFOLLOW a symbolic link at this name fails with an error other than ENOENT, so it is
  // reported and not taken for a missing key.
  Fd f(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (f.fd < 0) {
    if (errno == ENOENT) return false;
    FailErrno("cannot open the key file", file);
  }
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) FailErrno("cannot read the key file", file);
  // Tested on the open descriptor, so it describes the very file being read. A wrong size is an
  // error, not a reason to make a new key, which could not open data sealed under the old one.
  if (!S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(key.size())) {
    Fail("the key file " + file.string() + " is damaged (not " + std::to_string(key.size()) + " bytes)");
  }
  std::size_t got = 0;
  // read may return fewer bytes than asked, so it repeats from where it stopped; EINTR just
  // retries.
  while (got < key.size()) {
    const ssize_t n = ::read(f.fd, key.data() + got, key.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) FailErrno("cannot read the key file", file);
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// Written whole under a temporary name, then linked into place: a reader never sees half a key,
// and when another instance linked its key first, that one wins and is read back.
void CreateKey(const std::filesystem::path& file) {
  AesGcmProtector::Key key{};
  RandomBytes(key.data(), key.size());
  std::uint8_t suffix[8];
  RandomBytes(suffix, sizeof suffix);
  std::string tmpName = file.string() + ".tmp-";
  // Only the low four bits of each byte are used, so 8 bytes give 8 hex digits: 0x3f adds 'f'.
  // Should two instances pick the same name, O_EXCL makes the second open fail.
  for (std::uint8_t b : suffix) tmpName += "0123456789abcdef"[b & 15];
  {
    Fd f(::open(tmpName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (f.fd < 0) FailErrno("cannot create the key file", tmpName);
    ::fchmod(f.fd, 0600);  // exactly, whatever the umask
    std::size_t done = 0;
    while (done < key.size()) {
      const ssize_t n = ::write(f.fd, key.data() + done, key.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        OPENSSL_cleanse(key.data(), key.size());
        ::unlink(tmpName.c_str());
        FailErrno("cannot write the key file", tmpName);
      }
      done += static_cast<std::size_t>(n);
    }
    // Flushed before the link, so that after a crash the final name does not lead to a key that
    // was never written out.
    if (::fsync(f.fd) != 0) {
      ::unlink(tmpName.c_str());
      FailErrno("cannot write the key file", tmpName);
    }
  }
  OPENSSL_cleanse(key.data(), key.size());
  // link refuses an existing target, where rename would replace a key already in use.
  const int linked = ::link(tmpName.c_str(), file.c_str());
  // Saved because the unlink that follows may change errno.
  const int linkErrno = errno;
  ::unlink(tmpName.c_str());
  if (linked != 0 && linkErrno != EEXIST) {
    errno = linkErrno;
    FailErrno("cannot create the key file", file);
  }
  FlushFolder(file.parent_path());
}

}  // namespace

// The key id is the leading part of SHA-256 over the label and then the key. It is stored in clear
// in each header, so that opening can tell which key was used without revealing it. The label's
// closing zero byte is not hashed.
AesGcmProtector::AesGcmProtector(const Key& key) : m_key(key) {
  static constexpr char kLabel[] = "kxrt protected data key";
  std::uint8_t digest[SHA256_DIGEST_LENGTH];
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  const bool ok = md != nullptr && EVP_DigestInit_ex(md, EVP_sha256(), nullptr) == 1 &&
                  EVP_DigestUpdate(md, kLabel, sizeof kLabel - 1) == 1 &&
                  EVP_DigestUpdate(md, m_key.data(), m_key.size()) == 1 &&
                  EVP_DigestFinal_ex(md, digest, nullptr) == 1;
  EVP_MD_CTX_free(md);
  if (!ok) Fail("cannot derive the key id");
  std::memcpy(m_keyId.data(), digest, m_keyId.size());
}

// OPENSSL_cleanse is used because a compiler may drop a plain memset on memory about to die.
AesGcmProtector::~AesGcmProtector() { OPENSSL_cleanse(m_key.data(), m_key.size()); }

std::unique_ptr<AesGcmProtector> AesGcmProtector::WithRandomKey() {
  Key key{};
  RandomBytes(key.data(), key.size());
  auto protector = std::make_unique<AesGcmProtector>(key);
  OPENSSL_cleanse(key.data(), key.size());
  return protector;
}

std::unique_ptr<AesGcmProtector> AesGcmProtector::FromKeyFolder(const std::string& folder) {
  if (folder.empty()) throw ArgumentException("No key folder.", "folder");
  const std::filesystem::path dir(folder);
  EnsureKeyFolder(dir);
  const std::filesystem::path file = dir / kKeyFileName;
  Key key{};
  // A newly made key is read back from the file, so instances that start together end up with the
  // same one.
  if (!ReadKey(file, key)) {
    CreateKey(file);
    if (!ReadKey(file, key)) Fail("the key file " + file.string() + " vanished after it was made");
  }
  auto protector = std::make_unique<AesGcmProtector>(key);
  OPENSSL_cleanse(key.data(), key.size());
  return protector;
}

std::vector<std::uint8_t> AesGcmProtector::ProtectBytes(std::span<const std::uint8_t> plain) {
  // Keeps the size sum below from wrapping round to a small allocation.
  if (plain.size() > std::numeric_limits<std::size_t>::max() - kHeaderSize - kTagSize) Fail("the data is too long");
  std::vector<std::uint8_t> out(kHeaderSize + plain.size() + kTagSize);
  std::uint8_t* p = out.data();
  std::memcpy(p, kMagic, sizeof kMagic);
  p[4] = kVersion;
  p[5] = kAlgorithmAesGcm;
  std::memcpy(p + 6, m_keyId.data(), kKeyIdSize);
  std::uint8_t* nonce = p + 6 + kKeyIdSize;
  // Drawn anew for each call, since GCM loses its protection when a nonce repeats under one key.
  // Equal inputs therefore seal to different bytes.
  RandomBytes(nonce, kNonceSize);

  CipherContext c;
  int len = 0;
  // The order matters: cipher, nonce length, then key and nonce. The last call has no output
  // buffer, which feeds the header in as authenticated data: it stays readable, but changing it
  // breaks the tag.
  if (EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) != 1 ||
      EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, m_key.data(), nonce) != 1 ||
      EVP_EncryptUpdate(c.ctx, nullptr, &len, p, static_cast<int>(kHeaderSize)) != 1) {
    Fail("the cipher failed");
  }
  Stream(plain.data(), plain.size(), p + kHeaderSize, [&](std::uint8_t* o, int* w, const std::uint8_t* i, int n) {
    return EVP_EncryptUpdate(c.ctx, o, w, i, n);
  });
  // In GCM the final step writes no bytes, so the tag can go right behind the ciphertext.
  if (EVP_EncryptFinal_ex(c.ctx, p + kHeaderSize + plain.size(), &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                          p + kHeaderSize + plain.size()) != 1) {
    Fail("the cipher failed");
  }
  return out;
}

std::vector<std::uint8_t> AesGcmProtector::UnprotectBytes(std::span<const std::uint8_t> sealed) {
  const std::uint8_t* p = sealed.data();
  // The length is tested first, so the fixed offsets below stay in bounds. The minimum of 42 bytes
  // is an empty message.
  if (sealed.size() < kHeaderSize + kTagSize || std::memcmp(p, kMagic, sizeof kMagic) != 0) {
    Fail("not sealed data");
  }
  if (p[4] != kVersion) Fail("format version " + std::to_string(p[4]) + " is not supported");
  if (p[5] != kAlgorithmAesGcm) Fail("algorithm " + std::to_string(p[5]) + " is not supported");
  // Separates a wrong key from damaged data, which the tag check alone could not tell apart.
  if (std::memcmp(p + 6, m_keyId.data(), kKeyIdSize) != 0) Fail("sealed under another key");
  const std::uint8_t* nonce = p + 6 + kKeyIdSize;
  const std::size_t size = sealed.size() - kHeaderSize - kTagSize;
  std::vector<std::uint8_t> plain(size);

  CipherContext c;
  int len = 0;
  if (EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) != 1 ||
      EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, m_key.data(), nonce) != 1 ||
      EVP_DecryptUpdate(c.ctx, nullptr, &len, p, static_cast<int>(kHeaderSize)) != 1) {
    Fail("the cipher failed");
  }
  // The bytes written here are unverified until the tag check below and must not be used before
  // it.
  Stream(p + kHeaderSize, size, plain.data(), [&](std::uint8_t* o, int* w, const std::uint8_t* i, int n) {
    return EVP_DecryptUpdate(c.ctx, o, w, i, n);
  });
  // EVP takes the expected tag through a non-const pointer; it only reads it.
  std::array<std::uint8_t, kTagSize> tag{};
  std::memcpy(tag.data(), p + kHeaderSize + size, kTagSize);
  std::uint8_t tail[16];
  // The expected tag has to be set before the final step, which does the comparison and fails on a
  // mismatch.
  if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag.data()) != 1 ||
      EVP_DecryptFinal_ex(c.ctx, tail, &len) != 1) {
    // Wipes the unverified plain bytes before the exception frees their memory.
    OPENSSL_cleanse(plain.data(), plain.size());
    Fail("the integrity check failed (damaged or tampered)");
  }
  return plain;
}

}  // namespace engine
