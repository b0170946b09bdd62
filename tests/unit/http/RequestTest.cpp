#include "http/HttpRequest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> requestheaderlines(const TRequestHeaderFields& f) {
  TRequestHeaderLines h(f);
  std::vector<std::string> lines;
  for (int i = 0; i < h.Count(); ++i) lines.emplace_back(h.Line(i));
  return lines;
}

// The lines as a header block: each ended by CR LF, then the empty line.
std::string requestheadertext(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text + "\r\n";
}

TEST(RequestHeader, PlainGetIsRequestLineAndHost) {
  TRequestHeaderFields f;
  f.Method = "GET";
  f.RequestTarget = "/index.htm";
  f.TargetHost = "example.test";
  f.ContentTypePost = "application/x-www-form-urlencoded";  // never sent with a GET
  EXPECT_EQ(requestheadertext(requestheaderlines(f)),
            "GET /index.htm HTTP/1.0\r\n"
            "Host: example.test\r\n"
            "\r\n");
}

TEST(RequestHeader, EveryOptionalLineInOrder) {
  TRequestHeaderFields f;
  f.Method = "POST";
  f.RequestTarget = "http://h:8080/form?a=1";
  f.TargetHost = "h";
  f.Sender = "me@example.test";
  f.Reference = "http://h/prev";
  f.ContentTypePost = "application/x-www-form-urlencoded";
  f.Agent = "Agent/1.0";
  f.NoCache = true;
  f.PostSize = 12345;
  f.ModifiedSince = 36526.5;
  f.Username = "Aladdin";
  f.Password = "open sesame";
  f.Proxy = "proxy:3128";
  f.ProxyUsername = "pu";
  f.ProxyPassword = "pp";
  f.Cookie = "a=1; b=2; c=3";
  EXPECT_EQ(requestheadertext(requestheaderlines(f)),
            "POST http://h:8080/form?a=1 HTTP/1.0\r\n"
            "From: me@example.test\r\n"
            "Referer: http://h/prev\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n"
            "User-Agent: Agent/1.0\r\n"
            "Host: h\r\n"
            "Pragma: no-cache\r\n"
            "Content-Length: 12345\r\n"
            "If-Modified-Since: Sat, 01 Jan 2000 12:00:00 GMT\r\n"
            "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"
            "Proxy-Authorization: Basic cHU6cHA=\r\n"
            "Cookie: a=1; b=2; c=3\r\n"
            "\r\n");
}

TEST(RequestHeader, ConditionsOfTheOptionalLines) {
  TRequestHeaderFields f;
  f.Method = "POST";
  f.RequestTarget = "/p";
  f.TargetHost = "h";
  f.ContentTypePost = "";        // no Content-Type, but Content-Length still goes
  f.Password = "only-password";  // no user: no Authorization
  f.ProxyUsername = "pu";        // no proxy: no Proxy-Authorization
  f.PostSize = 0;
  EXPECT_EQ(requestheadertext(requestheaderlines(f)),
            "POST /p HTTP/1.0\r\nHost: h\r\nContent-Length: 0\r\n\r\n");

  TRequestHeaderFields h;
  h.Method = "HEAD";
  h.RequestTarget = "/";
  h.TargetHost = "h";
  h.Username = "u";  // an empty password still sends "u:"
  h.Proxy = "p";
  h.ProxyUsername = "";
  h.PostSize = 99;  // not a POST: no Content-Length
  EXPECT_EQ(requestheadertext(requestheaderlines(h)),
            "HEAD / HTTP/1.0\r\nHost: h\r\nAuthorization: Basic dTo=\r\n\r\n");
}

TEST(RequestHeader, MethodMustBeExactlyPostForBodyLines) {
  TRequestHeaderFields f;
  f.Method = "post";
  f.RequestTarget = "/";
  f.TargetHost = "h";
  f.ContentTypePost = "text/plain";
  auto lines = requestheaderlines(f);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "post / HTTP/1.0");
  EXPECT_EQ(lines[1], "Host: h");
}

// The lines kept for a thread are those of the fields asked for: a field that differs in any
// way (a user's password, a number) gives that user's lines, and lines still held stay intact
// when other ones are composed.
TEST(RequestHeader, ComposedLinesFollowEveryField) {
  TRequestHeaderFields f;
  f.Method = "GET";
  f.RequestTarget = "/a";
  f.TargetHost = "h";
  f.Username = "u";
  f.Password = "one";
  auto first = composedrequest(f);
  EXPECT_EQ(first->lines, requestheaderlines(f));
  EXPECT_EQ(composedrequest(f), first);  // the same fields: the same lines, not composed again
  size_t bytes = 0;
  for (const auto& line : first->lines) bytes += line.size();
  EXPECT_EQ(first->bytes, bytes);

  const std::vector<std::string> before = first->lines;
  f.Password = "two";
  EXPECT_EQ(composedrequest(f)->lines, requestheaderlines(f));
  EXPECT_EQ(first->lines, before);
  f.Password = "one";
  f.NoCache = true;
  EXPECT_EQ(composedrequest(f)->lines, requestheaderlines(f));
  f.Method = "POST";
  f.PostSize = 5;
  EXPECT_EQ(composedrequest(f)->lines, requestheaderlines(f));
  f.PostSize = 6;
  EXPECT_EQ(composedrequest(f)->lines, requestheaderlines(f));
}

}  // namespace
