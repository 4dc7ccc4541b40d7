// The HTTP layer over TLS against a server scripted by the test, with a certificate made for the
// run: verification is always on, the CA file is settable, and HTTPS never redirects to HTTP.

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/http/WebRequest.h"
#include "http/HttpTestSupport.h"
#include "support/HttpTestServer.h"

namespace {

namespace fs = std::filesystem;
using engine::WebRequest;
using kxtest::RunToEnd;

// A self-signed certificate for 127.0.0.1 (its own CA) and its key, as PEM files.
void MakeCertificate(const std::string& certPath, const std::string& keyPath) {
  // A P-256 key is quick to generate, so each test can afford a fresh certificate.
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  if (!key || !cert) throw std::runtime_error("cannot make a key");
  // X.509 versions count from zero, so 2 means version 3, the one that may carry the extensions
  // added below.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // The validity starts an hour in the past, so a certificate made this second is already valid,
  // and ends a day from now.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  // The name belongs to the certificate: the entry is added in place, and the pointer must not be
  // freed here.
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Issuer and subject are the same certificate, as the extension builder must see it for a
  // self-signed one.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  // The client connects by address, so the address has to stand in the alternative names as an IP
  // entry. CA:TRUE lets the same file serve as the trust anchor.
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("cannot make a certificate extension");
    // X509_add_ext stores a copy, so the local extension is freed right after.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  // The signature covers the names, dates, key and extensions, so signing has to follow all of
  // them.
  if (X509_sign(cert, key, EVP_sha256()) == 0) throw std::runtime_error("cannot sign the certificate");
  FILE* c = std::fopen(certPath.c_str(), "w");
  FILE* k = std::fopen(keyPath.c_str(), "w");
  // The outcome is kept in a flag so that the files are closed and the OpenSSL objects freed
  // before the throw.
  const bool ok = c && k && PEM_write_X509(c, cert) == 1 && PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  if (c) std::fclose(c);
  if (k) std::fclose(k);
  X509_free(cert);
  EVP_PKEY_free(key);
  if (!ok) throw std::runtime_error("cannot write the certificate");
}

class WebRequestTlsTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    kxtest::EngineTest::SetUp();
    std::string pattern = (fs::temp_directory_path() / "kxrt-tls-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs a mutable string, and m_dir
    // is taken from it only afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    m_cert = (m_dir / "cert.pem").string();
    MakeCertificate(m_cert, (m_dir / "key.pem").string());

    m_plain.Server().Get("/final", [this](const httplib::Request&, httplib::Response& res) {
      ++m_plainHits;
      res.set_content("plain", "text/plain");
    });
    ASSERT_TRUE(m_plain.Start());

    m_tls = std::make_unique<httplib::SSLServer>(m_cert.c_str(), (m_dir / "key.pem").c_str());
    ASSERT_TRUE(m_tls->is_valid());
    m_tls->Get("/secret", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
    // The target URL is built when the request arrives; the plain server has been started by then.
    m_tls->Get("/to-http", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(m_plain.Url("/final"));
    });
    // A path without a scheme or host resolves against the request's own URL, so this redirect
    // stays on HTTPS.
    m_tls->Get("/to-https", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/secret"); });
    // An idle kept-alive connection is dropped after one second, so it cannot hold up the shutdown
    // for long.
    m_tls->set_keep_alive_timeout(1);
    // Binding happens before the thread starts, so the chosen port is known to Secure() without
    // waiting for the listener.
    m_tlsPort = m_tls->bind_to_any_port("127.0.0.1");
    ASSERT_GT(m_tlsPort, 0);
    m_tlsThread = std::thread([this] { m_tls->listen_after_bind(); });
    ASSERT_TRUE(kxtest::WaitUntil([this] { return m_tls->is_running(); }));
  }

  // Runs even when an ASSERT ended SetUp early, hence the checks for a null server and a thread
  // that never started.
  void TearDown() override {
    // The default CA file is static and would outlive the fixture, while the file it names is
    // deleted below.
    WebRequest::SetDefaultCaFile("");
    if (m_tls) m_tls->stop();
    m_plain.Stop();
    // listen_after_bind returns only once the server is stopped, so joining before stop() would
    // wait forever.
    if (m_tlsThread.joinable()) m_tlsThread.join();
    std::error_code ec;
    // With an error code, a failed clean-up does not throw out of TearDown.
    fs::remove_all(m_dir, ec);
    kxtest::EngineTest::TearDown();
  }

  std::string Secure(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(m_tlsPort) + path; }

  fs::path m_dir;
  std::string m_cert;
  kxtest::HttpTestServer m_plain;
  std::unique_ptr<httplib::SSLServer> m_tls;
  std::thread m_tlsThread;
  // Incremented on the plain server's thread and read by the test, hence atomic.
  std::atomic<int> m_plainHits{0};
  int m_tlsPort = 0;
};

TEST_F(WebRequestTlsTest, TheServerIsVerifiedAgainstTheGivenCaFile) {
  auto trusted = WebRequest::Get(Secure("/secret"));
  trusted->SetCaFile(m_cert);
  ASSERT_TRUE(RunToEnd(*trusted));
  EXPECT_EQ(trusted->GetResult(), WebRequest::Result::Success) << trusted->Error();
  EXPECT_EQ(static_cast<engine::DownloadHandlerBuffer*>(trusted->GetDownloadHandler())->Text(), "secret");

  // The system's store does not know the certificate.
  auto unknown = WebRequest::Get(Secure("/secret"));
  ASSERT_TRUE(RunToEnd(*unknown));
  EXPECT_TRUE(unknown->IsNetworkError());
  // No HTTP response arrived, because the connection failed before a request could be answered.
  EXPECT_EQ(unknown->ResponseCode(), 0);

  // Applies to a request that gets no SetCaFile of its own, as the next one shows.
  WebRequest::SetDefaultCaFile(m_cert);
  auto byDefault = WebRequest::Get(Secure("/secret"));
  ASSERT_TRUE(RunToEnd(*byDefault));
  EXPECT_EQ(byDefault->GetResult(), WebRequest::Result::Success) << byDefault->Error();
}

TEST_F(WebRequestTlsTest, HttpsNeverRedirectsToHttp) {
  auto request = WebRequest::Get(Secure("/to-http"));
  request->SetCaFile(m_cert);
  ASSERT_TRUE(RunToEnd(*request));
  EXPECT_TRUE(request->IsNetworkError());
  EXPECT_EQ(request->Error(), WebRequest::kInsecureRedirectError);
  // Zero hits prove that the redirect was refused before anything was sent in the clear, not
  // merely reported afterwards.
  EXPECT_EQ(m_plainHits.load(), 0);

  // The counterpart: redirects are followed as such, so the failure above comes from the change of
  // scheme.
  auto staysSecure = WebRequest::Get(Secure("/to-https"));
  staysSecure->SetCaFile(m_cert);
  ASSERT_TRUE(RunToEnd(*staysSecure));
  EXPECT_EQ(staysSecure->GetResult(), WebRequest::Result::Success) << staysSecure->Error();
}

}  // namespace
