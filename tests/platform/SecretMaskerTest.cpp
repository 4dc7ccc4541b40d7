// The one masker of the SDK and launcher logs.

#include <gtest/gtest.h>

#include <string>

#include "platform/SecretMasker.h"

namespace {

using kx::SecretMasker;

TEST(SecretMasker, TheMaskTextIsFixed) { EXPECT_EQ(SecretMasker::kMask, "******"); }

TEST(SecretMasker, HidesSecretValuesInJsonAndQueriesAndKeepsTheRest) {
  struct Case {
    const char* text;
    const char* masked;
  };
  const Case cases[] = {
      // Every secret key, in a login object.
      {R"({"eventName":"doLogin","eventData":{"code":"100","obj":{"token":"t0k","uid":"42","pword":"t0k","pport":"ann"}}})",
       R"({"eventName":"doLogin","eventData":{"code":"100","obj":{"token":"******","uid":"42","pword":"******","pport":"ann"}}})"},
      {R"({"pwd":"a","password":"b","Password":"c","passport":"d"})",
       R"({"pwd":"******","password":"******","Password":"******","passport":"d"})"},
      // Blanks, escaped quotes and other kinds of value.
      {R"({ "token" : "a\"b\\" , "x":1})", R"({ "token" : "******" , "x":1})"},
      {R"({"token":12345,"pword":null,"password":{"a":"}"},"pwd":[1,"]"]})",
       R"({"token":"******","pword":"******","password":"******","pwd":"******"})"},
      // Keys that only look like secrets, and secrets as values, stay.
      {R"({"tokens":"a","xpwd":"b","TOKEN":"c","msg":"token"})", R"({"tokens":"a","xpwd":"b","TOKEN":"c","msg":"token"})"},
      // Queries: between '?' or '&' and the next '&', '#' or the end.
      {"https://h/kx/pp/sdk/login.do?version=1.0.0&pp=ann&pwd=s%26cret&mac=m",
       "https://h/kx/pp/sdk/login.do?version=1.0.0&pp=ann&pwd=******&mac=m"},
      {"http://h/login.do?pport=1&pword=abc#frag", "http://h/login.do?pport=1&pword=******#frag"},
      {"http://h/a?token=abc", "http://h/a?token=******"},
      {"http://h/a?password=&Password=x", "http://h/a?password=******&Password=******"},
      {"http://h/a?tokenx=1&xpwd=2", "http://h/a?tokenx=1&xpwd=2"},
      // An address inside a message, and text cut short.
      {R"({"url":"http://h/a?pwd=p&b=1"})", R"({"url":"http://h/a?pwd=******&b=1"})"},
      {R"({"token":"abc)", R"({"token":"******")"},
      {R"({"token":)", R"({"token":)"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SecretMasker::Mask(c.text), c.masked);
  }
}

}  // namespace
