// The checks that refuse a start: text that would change the request header, key numbers that
// would overflow.

#include "engine/StartChecks.h"

#include <gtest/gtest.h>

#include <limits>

#include "common/OutputText.h"
#include "results/RunLines.h"

namespace {

TestSettings single(const std::string& url) {
  TestSettings s;
  s.url = url;
  return s;
}

TEST(StartChecks, HeaderBreaksAreCrLfAndNul) {
  EXPECT_FALSE(hasheaderbreak("http://h/a b?c=%0D%0A"));
  EXPECT_TRUE(hasheaderbreak("a\rb"));
  EXPECT_TRUE(hasheaderbreak("a\nb"));
  EXPECT_TRUE(hasheaderbreak(std::string("a\0b", 3)));
}

TEST(StartChecks, EveryFieldThatReachesTheHeaderIsChecked) {
  EXPECT_EQ(startrefusal(single("http://127.0.0.1/a"), {}), "");
  std::string smuggle = "http://127.0.0.1/a HTTP/1.0\r\n\r\nGET /smuggled";
  EXPECT_NE(startrefusal(single(smuggle), {}).find("The URL contains a line break"),
            std::string::npos);

  TestSettings s = single("http://127.0.0.1/");
  s.agent = "Mozilla\r\nX-Evil: 1";
  EXPECT_EQ(startrefusal(s, {}), "") << "an agent that is not sent is harmless";
  s.useagent = true;
  EXPECT_NE(startrefusal(s, {}).find("The user agent contains"), std::string::npos);

  s = single("http://127.0.0.1/");
  s.useproxy = true;
  s.proxy = "127.0.0.1";
  s.proxyport = std::string("80\0", 3);
  EXPECT_NE(startrefusal(s, {}).find("The proxy contains"), std::string::npos);

  // The list's lines are checked, not the single URL field.
  s = single("http://127.0.0.1/\r\n");
  s.multipleurls = true;
  EXPECT_EQ(startrefusal(s, {"http://127.0.0.1/a"}), "");
  EXPECT_NE(startrefusal(s, {"http://127.0.0.1/a", "http://127.0.0.1/b\r"}).find("URL#2 contains"),
            std::string::npos);
}

// A test that could only fail in every name lookup is refused with the reason, not run.
TEST(StartChecks, TheSingleUrlNamesAServerAndTheProxyIsGiven) {
  for (const char* empty : {"", "   "}) {
    EXPECT_NE(startrefusal(single(empty), {}).find("Please enter the URL to test"),
              std::string::npos)
        << '"' << empty << '"';
  }
  for (const char* hostless : {"http:///index.html", "/index.html", "http://:8080/"}) {
    EXPECT_NE(startrefusal(single(hostless), {}).find("names no server"), std::string::npos)
        << hostless;
  }
  EXPECT_NE(startrefusal(single("http://joe:pw@/x"), {}).find("\"http://joe:***@/x\""),
            std::string::npos)
      << "the password stays out of the message";
  for (const char* fine : {"http://127.0.0.1/", "127.0.0.1:8080/a", "http://localhost"}) {
    EXPECT_EQ(startrefusal(single(fine), {}), "") << fine;
  }
  // With the multiple-URL list the single field is not used; an empty line of the list fails
  // its own requests.
  TestSettings s = single("");
  s.multipleurls = true;
  EXPECT_EQ(startrefusal(s, {"http://127.0.0.1/", ""}), "");

  s = single("http://127.0.0.1/");
  s.useproxy = true;
  s.proxyport = "18888";
  EXPECT_NE(startrefusal(s, {}).find("\"Use Proxy\" is on, but no proxy is given"),
            std::string::npos);
  s.proxy = "127.0.0.2";
  EXPECT_EQ(startrefusal(s, {}), "");
  s.proxy.clear();
  s.useproxy = false;
  EXPECT_EQ(startrefusal(s, {}), "") << "an empty proxy that is not used is harmless";
}

TEST(StartChecks, Ipv6AddressesInTheUrlFieldsAndTheProxy) {
  for (const char* fine : {"http://[::1]:8080/a", "http://[::1]/", "[::1]:81/x", "http://[::1]"}) {
    EXPECT_EQ(startrefusal(single(fine), {}), "") << fine;
  }
  for (const char* damaged : {"http://[::1", "http://[::1]x/", "http://[zz]/"}) {
    EXPECT_NE(startrefusal(single(damaged), {}).find("no valid IPv6 address in brackets"),
              std::string::npos)
        << damaged;
  }
  EXPECT_NE(startrefusal(single("http://::1:8080/"), {}).find("without brackets"),
            std::string::npos);
  TestSettings s = single("");
  s.multipleurls = true;
  EXPECT_EQ(startrefusal(s, {"http://[::1]:81/", "http://127.0.0.1/"}), "");
  EXPECT_NE(startrefusal(s, {"http://[::1]:81/", "http://[::1/"}).find("URL#2 \"http://[::1/\""),
            std::string::npos);
  s = single("http://127.0.0.1/");
  s.useproxy = true;
  s.proxyport = "3128";
  for (const char* fine : {"[::1]", "[::1]:3128", "127.0.0.2:3128"}) {
    s.proxy = fine;
    EXPECT_EQ(startrefusal(s, {}), "") << fine;
  }
  for (const char* bad : {"::1", "[::1", "[zz]"}) {
    s.proxy = bad;
    EXPECT_NE(startrefusal(s, {}).find("The proxy \"" + std::string(bad) + "\" has"),
              std::string::npos)
        << bad;
  }
}

// A port past 65535 would fail every request with a socket error instead of refusing the start.
TEST(StartChecks, PortsAboveTheHighestAreRefused) {
  for (const char* fine : {"http://127.0.0.1:65535/", "127.0.0.1:080/a", "http://[::1]:1/"}) {
    EXPECT_EQ(startrefusal(single(fine), {}), "") << fine;
  }
  for (const char* high : {"http://127.0.0.1:65536/", "127.0.0.1:99999999999999999999/a"}) {
    EXPECT_NE(startrefusal(single(high), {}).find("above the highest port 65535"),
              std::string::npos)
        << high;
  }
  TestSettings s = single("");
  s.multipleurls = true;
  EXPECT_NE(startrefusal(s, {"http://127.0.0.1/", "http://[::1]:70000/x"})
                .find("URL#2 \"http://[::1]:70000/x\" names port 70000"),
            std::string::npos);
  s = single("http://127.0.0.1/");
  s.useproxy = true;
  s.proxy = "127.0.0.2";
  s.proxyport = "65536";
  EXPECT_NE(startrefusal(s, {}).find("The proxy port \"65536\" is above"), std::string::npos);
}

TEST(StartChecks, KeyOffsetMayReachButNotPassTheLargestNumber) {
  const int64_t max = std::numeric_limits<int64_t>::max();
  TestSettings s = single("http://127.0.0.1/?id=@@");
  s.usekey = true;
  s.users = 1000;
  s.keyoffset = max - 1000;
  EXPECT_EQ(startrefusal(s, {}), "");
  s.keyoffset = max - 999;
  std::string refusal = startrefusal(s, {});
  EXPECT_NE(refusal.find("The key offset 9223372036854774808 is too large"), std::string::npos);
  EXPECT_NE(refusal.find("at most 9223372036854774807"), std::string::npos);
  s.keyoffset = std::numeric_limits<int64_t>::min();
  EXPECT_EQ(startrefusal(s, {}), "") << "the smallest offset gives numbers that still fit";
  s.usekey = false;
  s.keyoffset = max;
  EXPECT_EQ(startrefusal(s, {}), "");
}

TEST(StartChecks, ZeroMeanHasNoRequestsPerHour) {
  EXPECT_EQ(perhour(0), "");
  EXPECT_EQ(perhour(250), " (equals ~14400 requests/h)");
}

}  // namespace

TEST(StartChecks, PasswordsInUrlsAreMaskedForTheLog) {
  EXPECT_EQ(maskedurl("http://joe:s3cret@127.0.0.1:81/a?b=c@d"),
            "http://joe:***@127.0.0.1:81/a?b=c@d");
  EXPECT_EQ(maskedurl("joe:p@ss@127.0.0.1/"), "joe:***@127.0.0.1/");
  for (const char* plain : {"http://joe@127.0.0.1/", "http://127.0.0.1:81/x@y:z", "", "http://"}) {
    EXPECT_EQ(maskedurl(plain), plain);
  }
}

namespace {

TEST(StartChecks, HttpsIsTestedDirectlyAndThroughAProxy) {
  EXPECT_EQ(startproblem(single("HTTPS://127.0.0.1:8443/"), {}), "");
  TestSettings s = single("https://127.0.0.1/");
  s.useproxy = true;
  s.proxy = "127.0.0.1";
  s.proxyport = "3128";
  EXPECT_EQ(startproblem(s, {}), "");
  s.multipleurls = true;
  EXPECT_EQ(startproblem(s, {"http://127.0.0.1/a", " https://127.0.0.1/b"}), "");
}

TEST(StartChecks, TheTrustInForceIsNamed) {
  TestSettings s;
  EXPECT_EQ(trusttext(s), "certificates checked against the system's store");
  s.cafile = "ca.pem";
  EXPECT_EQ(trusttext(s), "certificates checked against the system's store and ca.pem");
  s.insecure = true;
  EXPECT_EQ(trusttext(s), "certificates not checked (insecure)");
}

}  // namespace
