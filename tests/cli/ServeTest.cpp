#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>

#include "CliProcess.h"
#include "CliRun.h"
#include "cli/FarmServer.h"
#include "farm/Refresh.h"
#include "location/CurlFetcher.h"
#include "model/Password.h"
#include "model/SettingsFile.h"
#include "support/HttpTestServer.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;

constexpr char kPassword[] = "s3cret-pass";
constexpr char kToken[] = "t0ken";
const std::array<const char*, 4> kPaths{"/", "/status.json", "/metrics", "/healthz"};

// A farm of four machines: one working, one at speed 0 (so that the farm's
// end, unknown, does not follow the clock), one read over http with a user
// and password in its locations, and one whose files are missing.
class ServeTest : public ::testing::Test {
 protected:
  ServeTest() {
    dir_.write("a/QsvStatus.dat", "pmax=2000000000\npmin=1000000000 : 50 kp/s\n");
    dir_.write("a/fact.txt", "1000000007 | x\n1500000001 | y\n");
    dir_.write("a/nextrange.txt", "pmin=3000000000\npmax=4000000000\n");
    dir_.write("idle/QsvStatus.dat", "pmax=6000000000\npmin=5000000000 : 0 kp/s\n");
    dir_.write("idle/fact.txt", "");
    web_.serve("/QsvStatus.dat", "pmax=8000000000\npmin=7000000000 : 0 kp/s\n");
    web_.serve("/fact.txt", "7000000001 | z\n");
    const std::string web = "http://user:pass@127.0.0.1:" + std::to_string(web_.port());
    settings_ = dir_.write(
        "quillstrand.ini",
        "[Settings]\nMachines=4\nUsername=bob\nPassword=" + EncodePassword(kPassword) +
            "\n[Machine 0]\nName=alpha\nStatusPath=" + dir_.file("a/QsvStatus.dat") +
            "\nFactorPath=" + dir_.file("a/fact.txt") + "\n[Machine 1]\nName=idle\nStatusPath=" +
            dir_.file("idle/QsvStatus.dat") + "\nFactorPath=" + dir_.file("idle/fact.txt") +
            "\n[Machine 2]\nName=web\nStatusPath=" + web + "/QsvStatus.dat\nFactorPath=" + web +
            "/fact.txt\n[Machine 3]\nName=dead\n"
            "StatusPath=" +
            dir_.file("gone/QsvStatus.dat") + "\nFactorPath=" + dir_.file("gone/fact.txt") + "\n");
  }

  FarmReading Read() const {
    FarmReading reading;
    EXPECT_TRUE(LoadSettings(settings_, reading.Farm).ok());
    EXPECT_TRUE(RefreshAll(reading.Farm, CurlFetcher()));
    reading.Time = UnixNow();
    reading.RefreshSeconds = 0.5;
    reading.Refreshes = 1;
    return reading;
  }

  // A server of these limits on a free port, serving a reading of the farm.
  std::unique_ptr<FarmServer> Serve(ServerOptions options = {}) {
    options.port = 0;
    auto server = std::make_unique<FarmServer>(options);
    const Result<int> port = server->Start();
    EXPECT_TRUE(port.ok()) << port.error().message;
    port_ = port ? port.value() : 0;
    return server;
  }

  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(10s);
    return client;
  }

  TempDir dir_;
  HttpTestServer web_;
  std::string settings_;
  int port_ = 0;
};

TEST_F(ServeTest, StatusJsonIsTheStatusCommandsDocumentWithTheReadingsTime) {
  const CliRun status = RunWith({"--config", settings_, "status", "--json"});
  ASSERT_EQ(status.code, 0) << status.err;
  const FarmReading reading = Read();
  const auto server = Serve();
  server->Publish(reading);

  const httplib::Result answer = Client().Get("/status.json");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->get_header_value("Content-Type"), "application/json");
  std::string expected = status.out;
  expected.insert(expected.size() - 3, ",\n  \"readAt\": " + std::to_string(reading.Time));
  EXPECT_EQ(answer->body, expected);
}

TEST_F(ServeTest, AnswersFromTheReadingOnceThereIsOne) {
  const auto server = Serve();
  httplib::Client client = Client();
  for (const char* path : kPaths) {
    SCOPED_TRACE(path);
    const httplib::Result answer = client.Get(path);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 503);
  }
  server->Publish(Read());
  struct Case {
    const char* path;
    const char* type;
    const char* holds;
  };
  const std::array cases{
      Case{"/", "text/html; charset=utf-8", "</span> dead</th>"},
      Case{"/metrics", "text/plain; version=0.0.4; charset=utf-8",
           "quillstrand_machine_last_read_success{machine=\"web\"} 1\n"},
      Case{"/healthz", "text/plain; charset=utf-8", "ok\n"},
  };
  for (const auto& [path, type, holds] : cases) {
    SCOPED_TRACE(path);
    const httplib::Result answer = client.Get(path);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->get_header_value("Content-Type"), type);
    EXPECT_NE(answer->body.find(holds), std::string::npos) << answer->body;
  }
  const std::string page = client.Get("/")->body;
  for (const char* name : {"alpha", "idle", "web", "dead"})
    EXPECT_NE(page.find(std::string("</span> ") + name + "</th>"), std::string::npos) << name;
}

TEST_F(ServeTest, ASecondLookAtTheSameReadingIsNotSentAgain) {
  const auto server = Serve();
  server->Publish(Read());
  httplib::Client client = Client();
  const std::string etag = client.Get("/metrics")->get_header_value("ETag");
  ASSERT_FALSE(etag.empty());
  EXPECT_EQ(client.Get("/metrics", {{"If-None-Match", etag}})->status, 304);
  FarmReading next = Read();
  next.Refreshes = 2;
  server->Publish(next);
  const httplib::Result answer = client.Get("/metrics", {{"If-None-Match", etag}});
  EXPECT_EQ(answer->status, 200);
  EXPECT_NE(answer->body.find("quillstrand_refreshes_total 2\n"), std::string::npos);
}

TEST_F(ServeTest, WithATokenEveryRequestMustBearIt) {
  ServerOptions options;
  options.token = kToken;
  const auto server = Serve(options);
  server->Publish(Read());
  const std::array cases{
      std::pair{"", 401},
      std::pair{"Bearer t0ken", 200},
      std::pair{"Bearer t0ke", 401},
      std::pair{"Bearer t0ken2", 401},
      std::pair{"Bearer T0KEN", 401},
      std::pair{"Basic dDBrZW4=", 401},
      std::pair{"t0ken", 401},
  };
  httplib::Client client = Client();
  for (const auto& [authorization, status] : cases) {
    for (const char* path : kPaths) {
      SCOPED_TRACE(std::string(authorization) + " " + path);
      httplib::Headers headers;
      if (*authorization) headers.emplace("Authorization", authorization);
      const httplib::Result answer = client.Get(path, headers);
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->status, status);
      if (status == 401) {
        EXPECT_EQ(answer->get_header_value("WWW-Authenticate"), "Bearer realm=\"quillstrand\"");
        EXPECT_EQ(answer->body.find("alpha"), std::string::npos);
      }
    }
  }
}

TEST_F(ServeTest, ChangesNothing) {
  const auto server = Serve();
  server->Publish(Read());
  httplib::Client client = Client();
  for (const httplib::Result& answer :
       {client.Post("/", "x", "text/plain"), client.Put("/status.json", "{}", "application/json"),
        client.Delete("/metrics")}) {
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 405);
    EXPECT_EQ(answer->get_header_value("Allow"), "GET, HEAD");
  }
}

// A raw connection to the server, for clients that no HTTP library would be.
class RawClient {
 public:
  explicit RawClient(int port) : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;
  ~RawClient() { ::close(socket_); }

  bool Send(const std::string& text) {
    return ::send(socket_, text.data(), text.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(text.size());
  }
  // What the server sent until it closed the connection, or 10 seconds.
  std::string Answer() {
    std::string answer;
    char buffer[4096];
    pollfd watched{socket_, POLLIN, 0};
    while (::poll(&watched, 1, 10'000) > 0) {
      const ssize_t got = ::recv(socket_, buffer, sizeof buffer, 0);
      if (got <= 0) {
        closed_ = true;
        break;
      }
      answer.append(buffer, static_cast<size_t>(got));
    }
    return answer;
  }
  // True once the server has closed the connection (seen within `wait`).
  bool Closed(std::chrono::milliseconds wait) {
    pollfd watched{socket_, POLLIN, 0};
    if (::poll(&watched, 1, static_cast<int>(wait.count())) > 0) {
      char byte;
      closed_ = closed_ || ::recv(socket_, &byte, 1, MSG_DONTWAIT) <= 0;
    }
    return closed_;
  }
  bool Connected() const { return connected_; }

 private:
  int socket_;
  bool connected_ = false;
  bool closed_ = false;
};

// With a single thread, a client that holds it is what would keep every
// other one out.
TEST_F(ServeTest, ASlowClientIsCutOffAndTheOthersAreServed) {
  ServerOptions options;
  options.limits.threads = 1;
  options.limits.requestTime = 300ms;
  options.limits.idleTime = 300ms;
  const auto server = Serve(options);
  server->Publish(Read());
  for (const bool trickles : {false, true}) {
    SCOPED_TRACE(trickles ? "sends a byte now and then" : "sends half a request");
    RawClient slow(port_);
    ASSERT_TRUE(slow.Connected());
    ASSERT_TRUE(slow.Send("GET /metrics HTTP/1.1\r\nHost: x\r\n"));
    std::jthread trickle([&slow, trickles](std::stop_token stop) {
      for (int i = 0; trickles && i < 500 && !stop.stop_requested(); ++i)
        if (!slow.Send("X") || slow.Closed(20ms)) return;
    });
    const httplib::Result answer = Client().Get("/healthz");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    trickle.join();
    EXPECT_TRUE(slow.Closed(10s));
  }
}

TEST_F(ServeTest, AnOversizedRequestIsRefusedAndTheServerGoesOn) {
  const auto server = Serve();
  server->Publish(Read());
  std::string manyHeaders;
  for (int i = 0; i < 200; ++i) manyHeaders += "X-" + std::to_string(i) + ": 1\r\n";
  const std::array cases{
      std::pair{"a header of 40 kB", "X-Big: " + std::string(40'000, 'x') + "\r\n"},
      std::pair{"200 headers", manyHeaders},
  };
  for (const auto& [what, headers] : cases) {
    SCOPED_TRACE(what);
    RawClient client(port_);
    ASSERT_TRUE(client.Connected());
    client.Send("GET /metrics HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n");
    const std::string answer = client.Answer();
    EXPECT_TRUE(answer.empty() || answer.rfind("HTTP/1.1 400", 0) == 0) << answer.substr(0, 200);
    EXPECT_EQ(answer.find("quillstrand_"), std::string::npos);
    EXPECT_EQ(Client().Get("/metrics")->status, 200);
  }
}

// The command as it runs: it serves once it says so, shows no secret in
// any answer, and ends at either signal.
TEST_F(ServeTest, TheCommandServesAndEndsAtASignal) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    const std::string out = dir_.file("serve.out");
    CliProcess serve({"--config", settings_, "serve", "--listen", "127.0.0.1:0", "--every", "0.2"},
                     out);
    ASSERT_TRUE(serve.Started());
    const std::string said = "Serving the farm on http://127.0.0.1:";
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(out).find('\n') != std::string::npos; }));
    ASSERT_EQ(ReadFile(out).rfind(said, 0), 0u) << ReadFile(out);
    port_ = std::stoi(ReadFile(out).substr(said.size()));
    httplib::Client client = Client();
    ASSERT_TRUE(WaitUntil([&] {
      const httplib::Result answer = client.Get("/healthz");
      return answer && answer->status == 200;
    }));
    for (const char* path : kPaths) {
      SCOPED_TRACE(path);
      const std::string body = client.Get(path)->body;
      for (const std::string& secret :
           {std::string(kPassword), std::string("user:pass"), std::string("pass@"), settings_})
        EXPECT_EQ(body.find(secret), std::string::npos) << secret;
    }
    serve.Signal(signal);
    const int status = serve.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

TEST_F(ServeTest, RefusesWhatItCannotServeSafely) {
  const std::string empty = dir_.write("empty-token", " \n");
  struct Case {
    std::vector<std::string> options;
    const char* says;
  };
  const std::array cases{
      Case{{"--listen", "0.0.0.0:0"}, "give a --token-file, or listen on 127.0.0.1"},
      Case{{"--listen", "[::]:0"}, "give a --token-file"},
      Case{{"--listen", "192.0.2.1:0"}, "give a --token-file"},
      Case{{"--listen", "example.org:0"}, "give a --token-file"},
      Case{{"--listen", "127.0.0.1"}, "give ADDRESS:PORT"},
      Case{{"--token-file", dir_.file("no-such-file")}, "--token-file "},
      Case{{"--token-file", empty}, "the file is empty"},
      Case{{"--listen", "127.0.0.1:" + std::to_string(web_.port())},
           "cannot listen on 127.0.0.1 port "},
  };
  for (const auto& [options, says] : cases) {
    SCOPED_TRACE(options[1]);
    std::vector<std::string> args{"--config", settings_, "serve"};
    args.insert(args.end(), options.begin(), options.end());
    const CliRun run = RunWith(args);
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(says), std::string::npos) << run.err;
  }
}

}  // namespace
