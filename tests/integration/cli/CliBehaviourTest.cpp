// pressbolt-cli as scripts drive it: time-out, signals and thresholds with their exit statuses,
// the settings file, credentials, the output directory, and bad input refused before anything
// starts.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <tuple>

#include "CliProcess.h"
#include "settings/StoredSettings.h"
#include "support/TargetServer.h"

namespace {

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

nlohmann::json json(const TTempDir& dir, const std::string& name) {
  return nlohmann::json::parse(readfile(dir.file(name)));
}

}  // namespace

TEST(CliLimits, TimeoutAbortsAHangingTestCountingEveryRequestOnce) {
  TTargetServer target;
  TTempDir dir;
  TCliResult r = clirun(
      dir, "--users 7 --runs 3 --timeout 0.5 --output-dir . --json r.json " + target.url("/hang"));
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_NE(r.err.find("--timeout"), std::string::npos);
  EXPECT_NE(r.out.find("Test aborted"), std::string::npos);
  std::string log = readfile(dir.file("Pressbolt Detailed Results.log"));
  EXPECT_EQ(count(log, " Done: "), 7u);
  EXPECT_NE(log.find("Test aborted"), std::string::npos);
  auto j = json(dir, "r.json");
  EXPECT_TRUE(j["aborted"].get<bool>());
  ASSERT_EQ(j["runs"].size(), 1u);
  EXPECT_EQ(j["runs"][0]["completed"], 7);
  EXPECT_TRUE(j["runs"][0]["aborted"].get<bool>());
  // The server made no error: the abort ended the requests.
  EXPECT_EQ(j["runs"][0]["aborted_requests"], 7);
  EXPECT_EQ(j["runs"][0]["errors"], 0);
  EXPECT_EQ(j["runs"][0]["error_rate_percent"], 0.0);
  EXPECT_TRUE(j["runs"][0]["ttfb_ms"]["median"].is_null());
}

TEST(CliLimits, ThresholdsGiveStatusThreeAfterEverythingIsWritten) {
  TTargetServer target;
  TTempDir dir;
  const std::string notfound = target.url("/status/404");
  TCliResult r =
      clirun(dir, "-q --users 4 --max-error-rate 50 --output-dir . --json r.json " + notfound);
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("run 1: error rate 100 % exceeds --max-error-rate 50"), std::string::npos);
  EXPECT_EQ(json(dir, "r.json")["runs"][0]["errors"], 4);
  EXPECT_FALSE(readfile(dir.file("Pressbolt Results.log")).empty());
  EXPECT_EQ(clirun(dir, "-q --users 4 --max-error-rate 100 " + notfound).status, 0);
  EXPECT_EQ(
      clirun(dir, "-q --users 4 --max-avg-wait 0 " + quoted(target.url("/trickle?bytes=20&ms=2")))
          .status,
      3);
  EXPECT_EQ(clirun(dir, "-q --users 4 --max-p99-wait 60000 --max-avg-wait 60000 " +
                            target.url("/size/10"))
                .status,
            0);
}

TEST(CliLimits, SigtermOrSighupDuringARunWritesEverything) {
  for (auto [sig, status, name] : {std::tuple{SIGTERM, 143, "SIGTERM"}, {SIGHUP, 129, "SIGHUP"}}) {
    TTempDir dir;
    TTargetServer hang({"--log"}, dir.file("target.log"));
    TCliProcess p(dir, "--users 5 --output-dir . --json r.json " + hang.url("/hang"));
    // Every request reached the server: the run is out, and the handlers are in place.
    ASSERT_TRUE(p.waitfor(dir.file("target.log"), "GET /hang", 20, 5));
    p.signal(sig);
    EXPECT_EQ(p.wait(), status);
    EXPECT_NE(p.out().find("Test aborted"), std::string::npos);
    EXPECT_NE(p.err().find(name), std::string::npos);
    EXPECT_EQ(count(readfile(dir.file("Pressbolt Detailed Results.log")), " Done: "), 5u);
    EXPECT_EQ(json(dir, "r.json")["runs"][0]["completed"], 5);
  }
}

TEST(CliLimits, TheSameSignalTwiceInARowStillWritesEverything) {
  // GNU timeout, Ctrl-C on a process group and kill run twice deliver one signal twice; the
  // moments after the first request reach the runs, the waits and the save.
  for (int delayms : {0, 3, 15, 60, 200}) {
    TTempDir dir;
    TTargetServer target({"--log"}, dir.file("target.log"));
    TCliProcess p(dir, "-q --users 1000 --runs 3 --wait 1 --output-dir . --json r.json " +
                           target.url("/size/100"));
    ASSERT_TRUE(p.waitfor(dir.file("target.log"), "GET /size/100"));
    std::this_thread::sleep_for(std::chrono::milliseconds(delayms));
    p.signal(SIGTERM);
    // Two kills in one breath may merge into one pending signal; a moment between them makes
    // the repeat a delivery of its own, which arrives while the first is being handled.
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait(), 143) << delayms;
    auto j = nlohmann::json::parse(readfile(dir.file("r.json")), nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << delayms << " ms: no JSON";
    EXPECT_TRUE(j["aborted"].get<bool>());
    EXPECT_NE(readfile(dir.file("Pressbolt Results.log")).find("Test aborted"), std::string::npos)
        << delayms;
    EXPECT_NE(readfile(dir.file("Pressbolt Detailed Results.log")).find("Test aborted"),
              std::string::npos)
        << delayms;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "r.json" || name == "temp.htm" || name.rfind("Pressbolt ", 0) == 0 ||
                  name[0] == '.' || name == "target.log")
          << name;
      EXPECT_EQ(name.find(".log."), std::string::npos) << "left behind: " << name;
      EXPECT_EQ(name.find(".r.json."), std::string::npos) << "left behind: " << name;
    }
  }
}

TEST(CliLimits, ADifferentSignalEndsTheProgramAtOnce) {
  TTargetServer target;
  TTempDir dir;
  // stdout is a pipe nobody reads: writing the JSON there blocks once the pipe is full.
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
  int reader = open(dir.file("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  TCliProcess p(dir, "-q --users 3000 --output-dir . --json - " + target.url("/size/1"), "",
                quoted(dir.file("pipe")));
  // The log files are saved before the JSON is written.
  ASSERT_TRUE(p.waitfor(dir.file("Pressbolt Results.log"), "Glossary"));
  p.signal(SIGINT);
  p.signal(SIGINT);  // a repeat: ignored, the save goes on
  p.signal(SIGTERM);
  EXPECT_EQ(p.wait(), 143);
  close(reader);
}

TEST(CliLimits, CtrlCDuringTheWaitWritesTheCompletedRunsAndExits130) {
  TTargetServer target;
  TTempDir dir;
  TCliProcess p(
      dir, "--users 3 --runs 4 --wait 60 --output-dir . --json r.json " + target.url("/size/10"));
  // The program says when run 1 is over; it then waits 60 s.
  ASSERT_TRUE(p.waitfor(dir.file(".stderr"), "run 1 of 4 done"));
  p.signal(SIGINT);
  EXPECT_EQ(p.wait(), 130);
  EXPECT_NE(p.out().find("Resulting statuscodes: 3x\"200\""), std::string::npos);
  EXPECT_NE(p.out().find("Test aborted"), std::string::npos);
  auto j = json(dir, "r.json");
  ASSERT_EQ(j["runs"].size(), 1u);
  EXPECT_FALSE(j["runs"][0]["aborted"].get<bool>());
  EXPECT_TRUE(j["aborted"].get<bool>());
  EXPECT_NE(readfile(dir.file("Pressbolt Results.log")).find("Test aborted"), std::string::npos);
}

TEST(CliLimits, LogFilesThatCannotBeSavedWinOverTheSignal) {
  TTargetServer target;
  TTempDir dir;
  TCliProcess p(dir, "--users 2 --output-dir out " + target.url("/hang"));
  ASSERT_TRUE(p.waitfor(dir.file("out/temp.htm"), ""));
  std::filesystem::remove_all(dir.file("out"));  // nowhere left to put the log files
  p.signal(SIGTERM);
  EXPECT_EQ(p.wait(), 5);
  EXPECT_NE(p.err().find("Pressbolt Results.log"), std::string::npos);
}

TEST(CliBadInput, AnOutputDirectoryTheEngineCannotWriteIsRefusedLikeBadInput) {
  // sysfs lets root pass the permission check but takes no new file.
  if (!std::filesystem::is_directory("/sys/kernel")) GTEST_SKIP() << "no /sys/kernel";
  TTempDir dir;
  TCliResult r = clirun(dir, "--output-dir /sys/kernel http://127.0.0.1:1/");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("/sys/kernel"), std::string::npos);
}

TEST(CliSettings, ProfileFileWrittenByTheWindowRunsWithOverrides) {
  TTargetServer target;
  TTempDir dir;
  TStoredSettings st;
  st.url = target.url("/echo");
  st.users = 3;
  st.runs = 4;
  st.useagent = true;
  st.agent = "Stored Agent";
  st.writedata = true;
  std::string error;
  ASSERT_TRUE(writestoredsettings(dir.file("pressbolt.ini"), st, error)) << error;
  TCliResult r = clirun(dir, "-q --settings pressbolt.ini --runs 1 --output-dir . --json r.json");
  ASSERT_EQ(r.status, 0) << r.err;
  auto j = json(dir, "r.json");
  EXPECT_EQ(j["settings"]["users"], 3);
  EXPECT_EQ(j["settings"]["runs"], 1);
  EXPECT_EQ(j["settings"]["agent"], "Stored Agent");
  EXPECT_EQ(j["settings"]["url"], target.url("/echo"));
  std::string log = readfile(dir.file("Pressbolt Detailed Results.log"));
  EXPECT_NE(log.find("User-Agent: Stored Agent\r\n"), std::string::npos);
  // A URL on the command line replaces the stored one.
  r = clirun(dir, "-q --settings pressbolt.ini --runs 1 --json r.json " + target.url("/size/5"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(json(dir, "r.json")["settings"]["url"], target.url("/size/5"));
}

TEST(CliCredentials, PasswordFromStdinReachesTheServerButNoOutput) {
  TTargetServer target;
  TTempDir dir;
  const std::string password = "pw-4711-secret";
  TCliResult r = clirun(dir,
                        "--users 2 --user ann --password-stdin --write-data --output-dir . "
                        "--json r.json --requests-csv r.csv --html r.html " +
                            target.url("/echo"),
                        password + "\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // base64("ann:pw-4711-secret")
  EXPECT_NE(readfile(dir.file("Pressbolt Detailed Results.log"))
                .find("Authorization: Basic YW5uOnB3LTQ3MTEtc2VjcmV0\r\n"),
            std::string::npos);
  for (const char* f : {"r.json", "r.csv", "r.html", "Pressbolt Results.log"}) {
    std::string bytes = readfile(dir.file(f));
    EXPECT_FALSE(bytes.empty()) << f;
    EXPECT_EQ(bytes.find(password), std::string::npos) << f;
  }
  EXPECT_EQ(r.out.find(password), std::string::npos);
  EXPECT_EQ(json(dir, "r.json")["settings"]["user"], "ann");
}

TEST(CliCredentials, ARelocationToHttpsIsFollowedWithoutTheCredentials) {
  TTempDir dir;
  TTargetServer origin;
  TTargetServer other({"--tls-self-signed", "--tls-write-cert", dir.file("other.pem")}, "");
  const std::string to = "https://localhost:" + std::to_string(other.port()) + "/echo";
  TCliResult r =
      clirun(dir,
             "-q --users 2 --user alice:s3cret --write-data --output-dir . --json r.json "
             "--ca-file other.pem " +
                 quoted(origin.url("/redirect?to=" + to)));
  ASSERT_EQ(r.status, 0) << r.err;
  std::string log = readfile(dir.file("Pressbolt Detailed Results.log"));
  // The echo of each relocated request: over TLS to the other port, with no credentials.
  EXPECT_EQ(count(log, "Host: localhost:" + std::to_string(other.port())), 2u) << log;
  EXPECT_EQ(log.find("Authorization"), std::string::npos) << log;
  EXPECT_EQ(json(dir, "r.json")["runs"][0]["status_codes"]["200"], 2);
  EXPECT_EQ(json(dir, "r.json")["settings"]["ca_file"], "other.pem");
  // Another scheme still ends the request without a connection.
  TCliResult ftp = clirun(dir, "-q --users 1 --output-dir . --json f.json " +
                                   quoted(origin.url("/redirect?to=ftp://127.0.0.1/x")));
  ASSERT_EQ(ftp.status, 0) << ftp.err;
  EXPECT_EQ(json(dir, "f.json")["runs"][0]["socket_codes"]["10043"], 1);
  EXPECT_NE(readfile(dir.file("Pressbolt Detailed Results.log"))
                .find("relocated to ftp://127.0.0.1/x, which is not followed"),
            std::string::npos);
}

TEST(CliCredentials, PasswordOnTheCommandLineLeavesTheProcessList) {
  TTargetServer target;
  TTempDir dir;
  TCliProcess p(dir, "--user ann:visible-pw --timeout 5 --output-dir . " + target.url("/hang"));
  ASSERT_TRUE(p.waitfor(dir.file("temp.htm"), ""));
  std::string cmdline = readfile("/proc/" + std::to_string(p.pid()) + "/cmdline");
  EXPECT_NE(cmdline.find("ann:"), std::string::npos);
  EXPECT_EQ(cmdline.find("visible-pw"), std::string::npos);
  p.signal(SIGTERM);
  EXPECT_EQ(p.wait(), 143);
}

TEST(CliOutputDir, MissingDirectoryIsCreatedWithItsParents) {
  TTargetServer target;
  TTempDir dir;
  TCliResult r = clirun(dir, "-q --users 2 --output-dir new/deeper " + target.url("/size/3"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readfile(dir.file("new/deeper/temp.htm")).size(), 3u);
  EXPECT_NE(readfile(dir.file("new/deeper/Pressbolt Results.log")).find("Glossary:"),
            std::string::npos);
}

TEST(CliBadInput, EachProblemIsOneLineAndStatusTwoWithNothingTouched) {
  TTempDir dir;
  writefile(dir.file("old.json"), "keep");
  writefile(dir.file("urls.txt"), "http://127.0.0.1/\n");
  writefile(dir.file("bad-urls.txt"), "https://127.0.0.1/\nftp://127.0.0.1/\n");
  writefile(dir.file("empty.txt"), "\n\n");
  std::filesystem::create_directory(dir.file("adir"));
  const std::string ok = " --json old.json http://127.0.0.1:1/";
  const std::pair<std::string, std::string> cases[] = {
      {"--json old.json http://", "has no host"},
      {"--json old.json '?'", "has no valid host"},
      {"--json old.json /index.html", "has no host"},
      {"--json old.json ftp://127.0.0.1/", "not an http://"},
      {"--json old.json http://127.0.0.1:99999/", "invalid port"},
      {"--users 0" + ok, "--users: 0 is out of range"},
      {"--users 20001" + ok, "out of range"},
      {"--users 0x10" + ok, "--users: \"0x10\" is not a decimal number"},
      {"--runs ten" + ok, "--runs"},
      {"--wait -1" + ok, "--wait"},
      {"--key-offset 99999999999999999999" + ok, "--key-offset"},
      {"--timeout 0" + ok, "--timeout"},
      {"--timeout 1e3" + ok, "--timeout"},
      {"--start-at 2099-01-01T00:00:00Z" + ok, "more than a day (24 h) ahead"},
      {"--max-error-rate 101" + ok, "--max-error-rate"},
      {"--no-such-option" + ok, "no-such-option"},
      {"--urls missing.txt --json old.json", "--urls: cannot read"},
      {"--urls adir --json old.json", "is a directory"},
      {"--urls empty.txt --json old.json", "holds no URL"},
      {"--urls bad-urls.txt --json old.json", "line 2"},
      {"--urls urls.txt" + ok, "not both"},
      {"--post a --post-file urls.txt" + ok, "--post-file"},
      {"--post-file adir" + ok, "is a directory"},
      {"--settings missing.ini" + ok, "--settings"},
      {"--agent \"$(printf 'a\\r\\nX-Evil: 1')\"" + ok, "--agent"},
      {"--proxy ':80'" + ok, "--proxy"},
      {"--password-stdin" + ok, "--password-stdin"},
      {"--user a:b --password-stdin" + ok, "--password-stdin"},
      {"--json adir http://127.0.0.1:1/", "is a directory"},
      {"--json nodir/r.json http://127.0.0.1:1/", "does not exist"},
      {"--html - http://127.0.0.1:1/", "--html"},
      {"--json - --requests-csv - http://127.0.0.1:1/", "only one"},
      {"--output-dir urls.txt" + ok, "is a file"},
      {"--demo http://127.0.0.1:1/", "--demo"},
      {"", "no URL"},
  };
  for (const auto& [args, problem] : cases) {
    TCliResult r = clirun(dir, args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(count(r.err, "\n"), 1u) << args << ": " << r.err;
    EXPECT_NE(r.err.find(problem), std::string::npos) << args << ": " << r.err;
    EXPECT_EQ(readfile(dir.file("old.json")), "keep") << args;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("temp.htm")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("cookies.txt")));
}

TEST(CliBadInput, OneFileUnderTwoSpellingsIsRefused) {
  TTempDir dir;
  std::filesystem::create_directory(dir.file("d"));
  writefile(dir.file("d/keep"), "keep");
  std::filesystem::create_symlink("keep", dir.file("d/link"));
  const std::string url = " http://127.0.0.1:1/";
  const std::pair<std::string, std::string> cases[] = {
      {"--json d/r.out --requests-csv d/./r.out",
       "--requests-csv: \"d/./r.out\" is the same file as --json"},
      {"--json d/r.out --html " + dir.file("d/r.out"), "--html"},
      {"--json d/r.out --html d/../d/r.out", "--html"},
      {"--json d/keep --html d/link", "--html: \"d/link\" is the same file as --json"},
      {"--output-dir d --json 'd/Pressbolt Results.log'",
       "--json: \"d/Pressbolt Results.log\" is the same file as \"Pressbolt Results.log\""},
      {"--output-dir d/ --requests-csv './d/Pressbolt Detailed Results.log'",
       "\"Pressbolt Detailed Results.log\""},
      {"--output-dir d --html d/temp.htm", "\"temp.htm\""},
  };
  for (const auto& [args, problem] : cases) {
    TCliResult r = clirun(dir, args + url);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find(problem), std::string::npos) << args << ": " << r.err;
  }
  EXPECT_EQ(readfile(dir.file("d/keep")), "keep");
  EXPECT_FALSE(std::filesystem::exists(dir.file("d/r.out")));
}

TEST(CliOutputDir, AnOutputThatIsALinkIsWrittenThroughIt) {
  TTargetServer target;
  TTempDir dir;
  writefile(dir.file("real.json"), "");
  std::filesystem::create_symlink("real.json", dir.file("r.json"));
  TCliResult r = clirun(dir, "-q --users 2 --output-dir . --json r.json " + target.url("/size/1"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("r.json")));
  EXPECT_EQ(json(dir, "real.json")["runs"][0]["completed"], 2);
}

TEST(CliBadInput, OddUrlFiles) {
  TTargetServer target;
  TTempDir dir;
  // A byte order mark is no part of the first URL.
  writefile(dir.file("bom.txt"), "\xEF\xBB\xBF" + target.url("/size/3") + "\r\n");
  TCliResult r = clirun(dir, "-q --urls bom.txt --users 2 --output-dir . --json r.json");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(json(dir, "r.json")["request_urls"][0], target.url("/size/3"));
  // Lines ended by CR alone are one line; the message shows the CRs, never sends them.
  writefile(dir.file("cr.txt"), "http://127.0.0.1:1/a\rhttps://127.0.0.1/b\r");
  r = clirun(dir, "--urls cr.txt");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\\r"), std::string::npos) << r.err;
}

TEST(CliBadInput, NumbersAreDecimal) {
  TTargetServer target;
  TTempDir dir;
  TCliResult r =
      clirun(dir, "-q --users 010 --wait 09 --runs 1 --json r.json " + target.url("/size/1"));
  ASSERT_EQ(r.status, 0) << r.err;
  auto j = json(dir, "r.json");
  EXPECT_EQ(j["settings"]["users"], 10);
  EXPECT_EQ(j["settings"]["wait_s"], 9);
  EXPECT_EQ(j["runs"][0]["completed"], 10);
}

TEST(CliOutputErrors, StdoutThatCannotBeWrittenIsAnError) {
  TTargetServer target;
  TTempDir dir;
  TCliProcess p(dir, "--users 2 " + target.url("/size/1"), "", "/dev/full");
  EXPECT_EQ(p.wait(), 5);
  EXPECT_NE(p.err().find("stdout"), std::string::npos);
  TCliProcess q(dir, "-q --users 2 --json - " + target.url("/size/1"), "", "/dev/full");
  EXPECT_EQ(q.wait(), 5);
}

namespace {

// Whether something accepts connections on the loopback port.
bool listening(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

}  // namespace

TEST(CliDemo, ItsServerEndsWhenTheDemoIsKilled) {
  TTempDir dir;
  TCliProcess p(dir, "--demo --output-dir .");
  const std::string serves = "pressbolt-target serves http://127.0.0.1:";
  ASSERT_TRUE(p.waitfor(dir.file(".stdout"), "/size/20000;"));
  const std::string out = p.out();
  const int port = std::atoi(out.c_str() + out.find(serves) + serves.size());
  ASSERT_GT(port, 0) << out;
  EXPECT_TRUE(listening(port));
  // Killed outright, the demo cannot stop its server itself.
  p.signal(SIGKILL);
  EXPECT_EQ(p.wait(), 128 + SIGKILL);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (listening(port) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(listening(port)) << "pressbolt-target outlived the demo";
}
