// https against servers on loopback: pressbolt-target with a certificate of the test's own CA,
// and one-connection peers for the failures a real server rarely shows on purpose.

#include <gtest/gtest.h>

#include <memory>

#include "ClientSession.h"
#include "TlsPeer.h"
#include "http/Stream.h"
#include "net/TlsContext.h"
#include "support/TargetServer.h"
#include "support/TestCerts.h"
#include "support/TestSupport.h"

namespace {

class ClientTls : public ::testing::Test {
 protected:
  TTempDir dir;
  TTestCa ca{dir.path()};
  TTestCert cert = ca.issue("server", "IP:127.0.0.1,IP:::1,DNS:localhost");
  TTlsContext trusting{TTlsOptions{ca.cafile(), false}};
  TTlsContext insecure{TTlsOptions{"", true}};

  std::unique_ptr<TTargetServer> target(const TTestCert& c) {
    return std::make_unique<TTargetServer>(
        std::vector<std::string>{"--tls-cert", c.cert, "--tls-key", c.key}, "");
  }
  static std::string https(const TTargetServer& t, const std::string& host,
                           const std::string& path) {
    return "https://" + host + ":" + std::to_string(t.port()) + path;
  }
  // Runs one GET of url with the context; the session keeps every event.
  void get(TClientSession& s, const std::string& url, const TTlsContext* context) {
    s.cli.URL = url;
    s.cli.TlsContext = context;
    s.cli.Get();
    ASSERT_TRUE(s.finish());
    EXPECT_EQ(s.log.Done, 1);
  }
};

TEST_F(ClientTls, GetReadsTheDocumentWithThePlainEventsAndTimesEachPhase) {
  auto t = target(cert);
  TClientSession s;
  s.cli.SetRxTimestamps(true);
  get(s, https(*t, "127.0.0.1", "/size/100000"), &trusting);
  EXPECT_EQ(s.cli.StatusCode, 200);
  EXPECT_EQ(s.cli.BytesReceived, 100000);
  EXPECT_EQ(s.log.Doc.size(), 100000u);
  // The same events as over plain HTTP; the port is named, as it is not https's default.
  EXPECT_EQ(s.log.Events.front(), "State hsStarting");
  EXPECT_NE(std::find(s.log.Events.begin(), s.log.Events.end(),
                      "Command Host: 127.0.0.1:" + std::to_string(t->port())),
            s.log.Events.end());
  EXPECT_EQ(s.log.Events.back(), "RequestDone 1 0");
  const THttpCli::TWireTimes& w = s.cli.WireTimes();
  EXPECT_GT(w.connectbegan, 0);
  EXPECT_GE(w.connected, w.connectbegan);
  EXPECT_GE(w.tlsdone, w.connected);
  if (w.stamping) {
    // The kernel's stamps come through the layer's reads.
    EXPECT_GT(w.firstrx, 0);
    EXPECT_GE(w.lastrx, w.firstrx);
    EXPECT_GE(w.sent, w.tlsdone);
  }
}

TEST_F(ClientTls, PostSendsItsBodyEncrypted) {
  auto t = target(cert);
  TClientSession s;
  const std::string body(20000, 'b');
  TMemoryStream post(body);
  s.cli.PostStream = &post;
  s.cli.URL = https(*t, "localhost", "/echo");
  s.cli.TlsContext = &trusting;
  s.cli.Post();
  ASSERT_TRUE(s.finish());
  EXPECT_EQ(s.log.Error, 0);
  EXPECT_EQ(s.cli.StatusCode, 200);
  EXPECT_NE(s.log.Doc.find("Host: localhost:" + std::to_string(t->port())), std::string::npos);
  ASSERT_GE(s.log.Doc.size(), body.size());
  EXPECT_EQ(s.log.Doc.substr(s.log.Doc.size() - body.size()), body);
}

TEST_F(ClientTls, CertificatesThatAreNotAcceptedFailTheirRequestOnceWithTheCause) {
  struct TCase {
    TTestCert cert;
    std::string host;
    const TTlsContext* context;
    uint16_t error;
    std::string reason;
  };
  const TCase cases[] = {
      {cert, "127.0.0.1", nullptr, 10121,
       "TLS handshake failed: certificate verify failed: unable to get local issuer certificate"},
      {ca.issue("other", "DNS:other.test"), "127.0.0.1", &trusting, 10121,
       "TLS handshake failed: certificate verify failed: IP address mismatch"},
      {ca.issue("other2", "DNS:other.test"), "localhost", &trusting, 10121,
       "TLS handshake failed: certificate verify failed: hostname mismatch"},
      {ca.issue("expired", "IP:127.0.0.1", -7200, -3600), "127.0.0.1", &trusting, 10121,
       "TLS handshake failed: certificate verify failed: certificate has expired"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.reason);
    auto t = target(c.cert);
    TClientSession s;
    get(s, https(*t, c.host, "/"), c.context);
    EXPECT_EQ(s.log.Error, c.error);
    EXPECT_EQ(s.cli.StatusCode, 404);
    EXPECT_EQ(s.cli.ReasonPhrase, c.reason);
    // Nothing of HTTP happened: no request went out.
    EXPECT_EQ(std::find(s.log.Events.begin(), s.log.Events.end(), "SessionConnected"),
              s.log.Events.end());

    // The same certificate is fine when nothing is checked.
    TClientSession anyway;
    get(anyway, https(*t, c.host, "/size/10"), &insecure);
    EXPECT_EQ(anyway.log.Error, 0);
    EXPECT_EQ(anyway.cli.StatusCode, 200);
    EXPECT_EQ(anyway.log.Doc.size(), 10u);
  }
}

TEST_F(ClientTls, ALargeCertificateChainIsReadAcrossRecordsAndOneOver100kBIsRefused) {
  // 60 kB: the server's flight spans many records and reads, and the request still succeeds.
  {
    auto t = target(ca.issue("large", "IP:127.0.0.1", -3600, 86400, 60 * 1024));
    TClientSession s;
    get(s, https(*t, "127.0.0.1", "/size/10"), &trusting);
    EXPECT_EQ(s.log.Error, 0) << s.cli.ReasonPhrase;
    EXPECT_EQ(s.log.Doc.size(), 10u);
  }
  // Past 100 kB no server has a reason to send it: one failure naming the cause.
  auto t = target(ca.issue("huge", "IP:127.0.0.1", -3600, 86400, 100 * 1024));
  TClientSession s;
  get(s, https(*t, "127.0.0.1", "/size/10"), &trusting);
  EXPECT_EQ(s.log.Error, 10120);
  EXPECT_EQ(s.cli.StatusCode, 404);
  EXPECT_EQ(s.cli.ReasonPhrase, "TLS handshake failed: excessive message size");
}

TEST_F(ClientTls, APlainHttpServerIsAWrongVersionNumber) {
  TTlsPeer peer(TTlsPeer::PlainAnswer, cert);
  TClientSession s;
  get(s, peer.url("/"), &trusting);
  EXPECT_EQ(s.log.Error, 10120);
  EXPECT_EQ(s.cli.StatusCode, 404);
  EXPECT_EQ(s.cli.ReasonPhrase, "TLS handshake failed: wrong version number");
}

TEST_F(ClientTls, AResetInTheHandshakeIsATlsFailureNamingTheReset) {
  TTlsPeer peer(TTlsPeer::ResetInHandshake, cert);
  TClientSession s;
  get(s, peer.url("/"), &trusting);
  EXPECT_EQ(s.log.Error, 10120);
  EXPECT_EQ(s.cli.ReasonPhrase, "TLS handshake failed: Connection reset by peer (Error #10054)");
}

TEST_F(ClientTls, AStalledHandshakeEndsWithAbort) {
  TTlsPeer peer(TTlsPeer::Stall, cert);
  TClientSession s;
  s.cli.URL = peer.url("/");
  s.cli.TlsContext = &trusting;
  s.cli.Get();
  // Connected, the ClientHello sent, and no answer: only Abort ends it.
  ASSERT_TRUE(s.rununtil([&] { return s.cli.WireTimes().connected != 0; }));
  for (int i = 0; i < 20; ++i) s.loop.RunOnce(false);
  EXPECT_EQ(s.log.Done, 0);
  s.cli.Abort();
  ASSERT_TRUE(s.finish());
  EXPECT_EQ(s.log.Done, 1);
  EXPECT_EQ(s.log.Error, 3);
  EXPECT_EQ(s.cli.ReasonPhrase, "Connection aborted on request");
}

TEST_F(ClientTls, ACloseWithoutCloseNotifyStillEndsTheBody) {
  const std::string body(30000, 'z');
  TTlsPeer peer(TTlsPeer::NoCloseNotify, cert, body);
  TClientSession s;
  get(s, peer.url("/"), &trusting);
  EXPECT_EQ(s.log.Error, 0);
  EXPECT_EQ(s.cli.StatusCode, 200);
  EXPECT_EQ(s.log.Doc, body);
}

TEST_F(ClientTls, RelocationsCrossSchemesWithoutCredentialsAndKeepSecureCookiesOffPlainHttp) {
  auto secure = target(cert);
  TTargetServer plain;
  const std::string auth = "Authorization: Basic YWxpY2U6czNjcmV0";  // alice:s3cret
  // http -> https: followed over TLS, the credentials and cookies stay behind.
  {
    TClientSession s;
    s.cli.Cookie = "a=1";
    get(s,
        "http://alice:s3cret@" + plain.hostport() +
            "/redirect?to=" + urlencode(https(*secure, "localhost", "/echo")),
        &trusting);
    EXPECT_EQ(s.log.Error, 0);
    EXPECT_EQ(s.cli.StatusCode, 200);
    EXPECT_NE(s.log.Doc.find("Host: localhost:" + std::to_string(secure->port())),
              std::string::npos)
        << s.log.Doc;
    EXPECT_EQ(s.log.Doc.find("Authorization"), std::string::npos) << s.log.Doc;
    EXPECT_EQ(s.log.Doc.find("Cookie"), std::string::npos) << s.log.Doc;
  }
  // https -> http on the same host name: another scheme and port, so no credentials either.
  {
    TClientSession s;
    get(s,
        "https://alice:s3cret@127.0.0.1:" + std::to_string(secure->port()) +
            "/redirect?to=" + urlencode(plain.url("/echo")),
        &trusting);
    EXPECT_EQ(s.cli.StatusCode, 200);
    EXPECT_NE(s.log.Doc.find("GET /echo HTTP/1.0"), std::string::npos) << s.log.Doc;
    EXPECT_EQ(s.log.Doc.find("Authorization"), std::string::npos) << s.log.Doc;
  }
  // At the origin the credentials go, over TLS; a Secure cookie only there.
  const std::string cookie = "a=1\r\nCookie: s=2; Path=/; Secure";
  {
    TClientSession s;
    s.cli.Cookie = cookie;
    get(s, "https://alice:s3cret@" + secure->hostport() + "/echo", &trusting);
    EXPECT_NE(s.log.Doc.find(auth), std::string::npos) << s.log.Doc;
    EXPECT_NE(s.log.Doc.find("Cookie: a=1\r\nCookie: s=2; Path=/; Secure\r\n"), std::string::npos)
        << s.log.Doc;
  }
  {
    TClientSession s;
    s.cli.Cookie = cookie;
    get(s, plain.url("/echo"), nullptr);
    EXPECT_NE(s.log.Doc.find("Cookie: a=1\r\n"), std::string::npos) << s.log.Doc;
    EXPECT_EQ(s.log.Doc.find("s=2"), std::string::npos) << s.log.Doc;
  }
  // An https URL without a port means 443 (closed on loopback here).
  {
    TClientSession s;
    get(s, plain.url("/redirect?to=" + urlencode("https://127.0.0.1/x")), &trusting);
    EXPECT_EQ(s.cli.ConnectPort, "443");
    EXPECT_EQ(s.log.Error, 10061);
  }
}

TEST_F(ClientTls, AResumingContextOffersTheUsersSessionOnlyToTheHostThatGaveIt) {
  auto t = target(cert);
  TTlsContext resuming{TTlsOptions{ca.cafile(), false, true}};
  TTlsSession session;
  auto resumed = [&](const std::string& host, const TTlsContext* context) {
    TClientSession s;
    s.cli.TlsSession = &session;
    get(s, https(*t, host, "/size/10"), context);
    EXPECT_EQ(s.log.Error, 0) << s.cli.ReasonPhrase;
    EXPECT_EQ(s.log.Doc.size(), 10u);
    return s.cli.WireTimes().tlsresumed;
  };
  EXPECT_FALSE(resumed("127.0.0.1", &resuming)) << "a new visitor";
  EXPECT_NE(session.For("127.0.0.1"), nullptr);
  EXPECT_TRUE(resumed("127.0.0.1", &resuming));
  // Another name is another host: a full handshake, whose session then replaces the first.
  EXPECT_FALSE(resumed("localhost", &resuming));
  EXPECT_EQ(session.For("127.0.0.1"), nullptr);
  EXPECT_TRUE(resumed("localhost", &resuming));
  // A context that does not resume neither offers the session nor replaces it.
  SSL_SESSION* kept = session.For("localhost");
  EXPECT_FALSE(resumed("localhost", &trusting));
  EXPECT_EQ(session.For("localhost"), kept);
}

TEST_F(ClientTls, AnUnreadableCaFileIsRefusedWithItsName) {
  try {
    TTlsContext bad(TTlsOptions{dir.file("missing.pem"), false});
    FAIL() << "a missing CA file was taken";
  } catch (const ETlsSetup& e) {
    EXPECT_EQ(std::string(e.what()).rfind(
                  "cannot read the CA file \"" + dir.file("missing.pem") + "\": ", 0),
              0u)
        << e.what();
  }
}

}  // namespace
