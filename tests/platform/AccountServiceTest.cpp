// The fallback SDK against a scripted account service on loopback: the exact addresses and
// signatures (fixed clock, dummy keys), the configuration domains in turn, the replies' effects on
// the cache and the answers, the e-mail rule and the masked logs.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/MD5.h"
#include "engine/core/Date.h"
#include "engine/http/WebRequest.h"
#include "launch/AppConfigManager.h"
#include "platform/DeviceInfo.h"
#include "SdkTestSupport.h"
#include "support/HttpTestServer.h"

namespace {

using kx::MD5;
using kx::SDKProxyManager;
using kx::SimpleSDKObject;

constexpr std::int64_t kNow = 1700000000123;
constexpr const char* kT = "1700000000123";

// The account service: each page answers what the test put there (status and body) and every
// request's target is noted.
class AccountServer {
 public:
  AccountServer() {
    m_http.Server().Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_targets.push_back(req.target);
      m_params.push_back(req.params);
      std::string page = req.path;
      // The configuration domains carry a path of their own ("/a", "/b", ...).
      const auto version = page.find("/version/");
      if (version != std::string::npos) page = page.substr(0, version) + "/version";
      const auto it = m_pages.find(page);
      if (it == m_pages.end()) {
        res.status = 404;
        return;
      }
      res.status = it->second.first;
      res.set_content(it->second.second, "application/json");
    });
    m_ready = m_http.Start();
  }
  ~AccountServer() { m_http.Stop(); }
  bool Ready() const { return m_ready; }

  void Page(const std::string& path, int status, const std::string& body) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pages[path] = {status, body};
  }
  std::vector<std::string> Targets() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_targets;
  }
  std::multimap<std::string, std::string> Params(std::size_t index) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_params.at(index);
  }
  void Forget() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_targets.clear();
    m_params.clear();
  }
  std::string Host() const { return m_http.Host(); }

 private:
  kxtest::HttpTestServer m_http;
  bool m_ready = false;
  std::mutex m_mutex;
  std::map<std::string, std::pair<int, std::string>> m_pages;
  std::vector<std::string> m_targets;
  std::vector<std::multimap<std::string, std::string>> m_params;
};

class AccountServiceTest : public kxtest::SdkTest {
 protected:
  void SetUp() override {
    SdkTest::SetUp();
    ASSERT_TRUE(server.Ready());
    engine::Date::SetLocalOffsetMinutes(0);
    engine::Date::SetSource([] { return kNow; });
    kx::AppConfig config;
    config.ProductCode = "prod1";
    kx::AppConfig::SetInstance(&config);
    kx::DeviceInfo& device = kx::DeviceInfo::Current();
    device.deviceUniqueIdentifier = "dev id/1";
    device.deviceModel = "Pixel 7";
    device.operatingSystem = "Linux 6.1";
  }

  std::string Record(const std::string& domains) const {
    return R"({"PCUseParamType": 1,
      "paramAndroid": {"channelCode": "ch-9", "appID": "app-7", "appKey": "appkey-x", "ADCode": "ad_5"},
      "domainlist": [)" + domains + R"(], "SDKChannleCode": "PLQ_test", "platformFlag": "",
      "MD5Key": "dummy-md5-key-000000", "ZQ_MD5Key": "0123456789abcdef0123456789abcdef",
      "ZQDomain": ")" + server.Host() + R"("})";
  }
  std::string Domain(const char* name) const { return "\"" + server.Host() + "/" + name + "\""; }

  // Runs frames until `count` answers arrived. While a request is in flight only the HTTP layer is
  // pumped, so no engine time passes: the 15-second time-out never races a busy machine.
  bool AnswersReach(std::size_t count) {
    return kxtest::WaitUntil([&] {
      if (engine::WebRequest::ActiveCount() > 0) {
        engine::WebRequest::Pump();
      } else {
        kxtest::Frame();
      }
      return answers.size() >= count;
    });
  }

  // Start, with the service found and the device id u-1 cached.
  void StartInitialised() {
    WriteCache(R"({"uuid":"u-1"})");
    server.Page("/a/version", 200, R"({"service_sdk_domain":")" + server.Host() + R"("})");
    server.Page("/kx/app/sdk/init.do", 200, R"({"code":"0","msg":"","obj":{"uuid":"u-1"}})");
    Start(Record(Domain("a")));
    Send("doInit");
    ASSERT_TRUE(AnswersReach(1));
    ASSERT_EQ(answers[0].common.code, "100");
    answers.clear();
    server.Forget();
  }

  // A few more frames, to show that no second answer follows.
  void SettleFrames() {
    for (int i = 0; i < 10; ++i) {
      kxtest::WaitUntil([] {
        engine::WebRequest::Pump();
        return engine::WebRequest::ActiveCount() == 0;
      });
      kxtest::Frame();
    }
  }

  AccountServer server;
};

TEST_F(AccountServiceTest, InitFetchesTheConfigurationThenInitsWithASignedAddress) {
  WriteCache(R"({"uuid":"u-1","passport":"ann"})");
  server.Page("/a/version", 200, R"({"service_sdk_domain":"http://)" + server.Host() + R"("})");
  server.Page("/kx/app/sdk/init.do", 200,
              R"({"code":"0","msg":"","obj":{"uuid":"u-2","currAreaId":"7","areaList":[{"id":"7","name":"East"}]}})");
  Start(Record(Domain("a")));
  Send("doInit");
  EXPECT_TRUE(answers.empty());  // the service answers in a later frame
  ASSERT_TRUE(AnswersReach(1));
  EXPECT_EQ(answers[0].eventName, "doInit");
  EXPECT_EQ(answers[0].common.code, "100") << answers[0].text;

  const std::string initSign = MD5::MD5UTF8String(std::string("u-1") + "app-7" + kT + "appkey-x" + "dummy-md5-key-000000");
  const std::vector<std::string> expected = {
      std::string("/a/version/PLQ_test/client/sdk_android/1/clientConf.json?v=") + kT,
      "/kx/app/sdk/init.do?uuid=u-1&appid=app-7&platformid=ch-9&version=1.0.0&sign=" + initSign + "&vtime=" + kT,
  };
  EXPECT_EQ(server.Targets(), expected);
  EXPECT_TRUE(log.Contains("[SimpleSDKObject] SDKConfigUrl : http://" + server.Host() + expected[0]));
  EXPECT_TRUE(log.Contains("[SimpleSDKObject] SDKInitUrl : http://" + server.Host() + expected[1]));

  // A new device id is cached and saved; the area data is served.
  EXPECT_EQ(SimpleSDKObject::OmCode(), "u-2");
  EXPECT_NE(CacheText().find(R"("uuid":"u-2")"), std::string::npos);
  EXPECT_EQ(SDKProxyManager::Get("sendGameAreaData"), R"({"currAreaId":"7","areaList":[{"id":"7","name":"East"}]})");

  // The same device id and no area: nothing written, the area data kept.
  std::filesystem::remove(CacheFile());
  server.Page("/kx/app/sdk/init.do", 200, R"({"code":"0","obj":{"uuid":"","currAreaId":""}})");
  Send("doInit");
  ASSERT_TRUE(AnswersReach(2));
  EXPECT_EQ(answers[1].common.code, "100");
  EXPECT_FALSE(std::filesystem::exists(CacheFile()));
  EXPECT_EQ(SimpleSDKObject::OmCode(), "u-2");
  EXPECT_EQ(SDKProxyManager::Get("sendGameAreaData"), R"({"currAreaId":"7","areaList":[{"id":"7","name":"East"}]})");
}

TEST_F(AccountServiceTest, DeadDomainsAreTriedOnceEachPerPassAndTheLastErrorIsTheAnswer) {
  server.Page("/a/version", 503, "");
  server.Page("/b/version", 404, "");
  server.Page("/c/version", 500, "");
  Start(Record(Domain("a") + "," + Domain("b") + "," + Domain("c")));
  Send("doInit");
  ASSERT_TRUE(AnswersReach(1));
  SettleFrames();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].common.code, "101");
  EXPECT_EQ(answers[0].common.msg, "HTTP/1.1 500 Internal Server Error");
  const auto targets = server.Targets();
  ASSERT_EQ(targets.size(), 3u);
  EXPECT_EQ(targets[0].substr(0, 3), "/a/");
  EXPECT_EQ(targets[1].substr(0, 3), "/b/");
  EXPECT_EQ(targets[2].substr(0, 3), "/c/");

  // The index wrapped: the next pass starts at the first domain again, and after a success the
  // pass after that starts at the following one.
  server.Forget();
  server.Page("/a/version", 200, R"({"service_sdk_domain":")" + server.Host() + R"("})");
  server.Page("/kx/app/sdk/init.do", 200, R"({"code":"9","msg":"text_failed_4"})");
  Send("doInit");
  ASSERT_TRUE(AnswersReach(2));
  EXPECT_EQ(answers[1].common.code, "101");
  EXPECT_EQ(answers[1].common.msg, "text_failed_4");
  EXPECT_EQ(server.Targets().front().substr(0, 3), "/a/");
  server.Forget();
  Send("doInit");
  ASSERT_TRUE(AnswersReach(3));
  EXPECT_EQ(answers[2].common.msg, "HTTP/1.1 500 Internal Server Error");  // b, then c
  ASSERT_EQ(server.Targets().size(), 2u);
  EXPECT_EQ(server.Targets()[0].substr(0, 3), "/b/");

  // A configuration that is not JSON fails with an empty message.
  server.Forget();
  server.Page("/a/version", 200, "<html>");
  Send("doInit");
  ASSERT_TRUE(AnswersReach(4));
  EXPECT_EQ(server.Targets().size(), 1u);
  EXPECT_EQ(answers[3].common.code, "101");
  EXPECT_EQ(answers[3].common.msg, "");
}

TEST_F(AccountServiceTest, LoginSignsItsAddressMasksItsLogAndEndsWithTheSecondLogin) {
  StartInitialised();
  SDKProxyManager::Set("Passport", "ann");
  SDKProxyManager::Set("Password", "p&ss=w#rd");
  // A reply whose uid and token hold '&', '#' and '?' must not change which parameters go out.
  server.Page("/kx/pp/sdk/login.do", 200,
              R"({"code":"0","msg":"","obj":{"token":"tok&x=1#f?","uid":"u&id","pword":"other","userId":"x"}})");
  server.Page("/rest/ch-9/v1.0.0/prod1/login.do", 200,
              R"({"code":"0","obj":{"token":"final-token","uid":"final-uid","pport":"ann","pword":"stale"}})");
  Send("doLogin");
  ASSERT_TRUE(AnswersReach(1));
  EXPECT_EQ(answers[0].eventName, "doLogin");
  EXPECT_EQ(answers[0].login.code, "100");
  const kx::SDKLoginObject& obj = answers[0].login.obj;
  EXPECT_EQ(obj.token, "final-token");
  EXPECT_EQ(obj.pword, "final-token");  // the token, whatever the reply said
  EXPECT_EQ(obj.uid, "final-uid");
  EXPECT_EQ(obj.userId, "final-uid");
  EXPECT_EQ(obj.pport, "ann");

  const std::string sign = MD5::MD5UTF8String(std::string("u-1") + "app-7" + kT + "appkey-x" + "dummy-md5-key-000000");
  const std::string login = std::string("/kx/pp/sdk/login.do?version=1.0.0&uuid=u-1&appid=app-7&platformid=ch-9") +
                            "&pp=ann&pwd=p%26ss%3Dw%23rd&mac=dev%20id%2F1&device=dev%20id%2F1" +
                            "&model=Pixel%207%7CLinux%206.1&sign=" + sign + "&vtime=" + kT;
  const std::string zqSign =
      MD5::MD5UTF8String(std::string("ch-9") + "prod1" + "v1.0.0" + "u&id" + "tok&x=1#f?" + "0123456789abcdef0123456789abcdef");
  const std::string second = "/rest/ch-9/v1.0.0/prod1/login.do?pport=u%26id&pword=tok%26x%3D1%23f%3F&adId=ad_5"
                             "&mac=dev%20id%2F1&device=dev%20id%2F1&sysVersion=Linux%206.1&model=Pixel%207"
                             "&screen=&netType=WIFI&sid=&zqVersion=1.0.0&auditState=&sign=" + zqSign;
  const auto targets = server.Targets();
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0], login);
  // The server saw the uid and the token whole, and no parameter they seemed to hold.
  const auto params = server.Params(1);
  EXPECT_EQ(params.find("pport")->second, "u&id");
  EXPECT_EQ(params.find("pword")->second, "tok&x=1#f?");
  EXPECT_EQ(params.count("x"), 0u);
  EXPECT_EQ(params.count("sign"), 1u);
  EXPECT_EQ(targets[1], second);

  // The logs show neither the password nor the tokens.
  EXPECT_TRUE(log.Contains("[SimpleSDKObject] BuildSDKLoginUrl : http://" + server.Host() +
                           "/kx/pp/sdk/login.do?version=1.0.0&uuid=u-1&appid=app-7&platformid=ch-9&pp=ann&pwd=******&mac="));
  EXPECT_TRUE(log.Contains(R"(SDKLoginResult FromJson  {"code":"0","msg":"","obj":{"token":"******","uid":"u&id","pword":"******")"));
  for (const char* secret : {"p%26ss", "p&ss", "tok&x", "final-token", "stale"}) EXPECT_FALSE(log.Contains(secret)) << secret;

  // The account entered was cached, its password sealed.
  const kx::SDKCacheConfig cache = kx::SDKCacheConfig::Load();
  EXPECT_EQ(cache.passport, "ann");
  EXPECT_EQ(cache.password, "p&ss=w#rd");
  EXPECT_EQ(CacheText().find("p&ss"), std::string::npos);
}

TEST_F(AccountServiceTest, ARefusedOrBrokenLoginAnswers101AndStillRemembersTheAccount) {
  StartInitialised();
  SDKProxyManager::Set("Passport", "bob");
  SDKProxyManager::Set("Password", "pw");
  struct Case {
    int status;
    const char* body;
    const char* msg;
  };
  const Case cases[] = {
      {200, R"({"code":"12","msg":"wrong password"})", "wrong password"},
      {200, "not json", ""},
      {502, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    answers.clear();
    std::filesystem::remove(CacheFile());
    server.Page("/kx/pp/sdk/login.do", c.status, c.body);
    Send("doLogin");
    ASSERT_TRUE(AnswersReach(1));
    EXPECT_EQ(answers[0].eventName, "doLogin");
    EXPECT_EQ(answers[0].login.code, "101");
    EXPECT_EQ(answers[0].login.msg, c.msg);
    EXPECT_EQ(kx::SDKCacheConfig::Load().passport, "bob");
  }

  // A refused second login ends the same way.
  answers.clear();
  server.Page("/kx/pp/sdk/login.do", 200, R"({"code":"0","obj":{"token":"t","uid":"u"}})");
  server.Page("/rest/ch-9/v1.0.0/prod1/login.do", 200, R"({"code":"3","msg":"banned"})");
  Send("doLogin");
  ASSERT_TRUE(AnswersReach(1));
  SettleFrames();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].login.code, "101");
  EXPECT_EQ(answers[0].login.msg, "banned");
}

TEST_F(AccountServiceTest, RegisterAndTheEmailLoginUseTheirOwnPages) {
  StartInitialised();
  server.Page("/kx/pp/sdk/register.do", 200, R"({"code":"0","obj":{"token":"t","uid":"u"}})");
  server.Page("/kx/pp/sdk/glologin.do", 200, R"({"code":"0","obj":{"token":"t","uid":"u"}})");
  server.Page("/rest/ch-9/v1.0.0/prod1/login.do", 200, R"({"code":"0","obj":{"token":"t2","uid":"u2"}})");
  SDKProxyManager::Set("Passport", " ann.lee@mail.example.com ");
  SDKProxyManager::Set("Password", "pw");
  Send("doRegister");
  ASSERT_TRUE(AnswersReach(1));
  EXPECT_EQ(answers[0].eventName, "doLogin");
  EXPECT_EQ(answers[0].login.obj.uid, "u2");
  const std::string sign = MD5::MD5UTF8String(std::string("u-1") + "app-7" + kT + "appkey-x" + "dummy-md5-key-000000");
  EXPECT_EQ(server.Targets().at(0),
            std::string("/kx/pp/sdk/register.do?version=1.0.0&uuid=u-1&appid=app-7&platformid=ch-9") +
                "&pp=%20ann.lee%40mail.example.com%20&pwd=pw&mac=dev%20id%2F1&device=dev%20id%2F1" +
                "&model=Pixel%207%7CLinux%206.1&sign=" + sign + "&email=&channel=ad_5&vtime=" + kT);
  EXPECT_TRUE(log.Contains("[SimpleSDKObject] BuildSDKRegisterUrl : "));

  server.Forget();
  Send("doLogin");
  ASSERT_TRUE(AnswersReach(2));
  EXPECT_EQ(server.Targets().at(0).substr(0, 23), "/kx/pp/sdk/glologin.do?");
}

TEST_F(AccountServiceTest, ALoginBeforeAnyInitAnswers101) {
  Start(Record(Domain("a")));
  Send("doLogin");
  ASSERT_TRUE(AnswersReach(1));
  EXPECT_EQ(answers[0].login.code, "101");
  EXPECT_TRUE(server.Targets().empty());
}

TEST(AccountServiceRules, TheEmailRule) {
  struct Case {
    const char* passport;
    bool email;
  };
  const Case cases[] = {
      {"ann@mail.com", true},
      {"  ann.lee@mail.example.co \t", true},
      {"a_b-c@x.io", true},
      {"ann@mail.abcde", true},
      {"ann@mail.abcdef", false},  // a last label of six letters
      {"ann@mail.c", false},
      {"annmail.com", false},
      {"ann@", false},
      {"@mail.com", false},
      {"ann@@mail.com", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SimpleSDKObject::IsEmail(c.passport), c.email) << c.passport;
  EXPECT_FALSE(SimpleSDKObject::IsEmail(std::string(5000, 'a') + "@mail.com"));
}

TEST(AccountServiceRules, Escaping) {
  EXPECT_EQ(SimpleSDKObject::EscapeDataString("aZ09-._~ /?#&=%+@|\xC3\xA9"), "aZ09-._~%20%2F%3F%23%26%3D%25%2B%40%7C%C3%A9");
}

TEST_F(AccountServiceTest, TheSchemeIsTheAppConfigurationsChoice) {
  // The domain's own scheme gives way to the configuration's: HTTPS here, which this plain server
  // cannot speak, so the one pass fails.
  kx::AppConfigManager::m_bUseHttps = true;
  Start(Record("\"http://" + server.Host() + "/a\""));
  Send("doInit");
  ASSERT_TRUE(AnswersReach(1));
  EXPECT_EQ(answers[0].common.code, "101");
  EXPECT_TRUE(log.Contains("[SimpleSDKObject] SDKConfigUrl : https://" + server.Host() + "/a/version/"));
}

}  // namespace
