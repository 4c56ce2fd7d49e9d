#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "cli/DashboardPage.h"
#include "cli/ListenAddress.h"
#include "cli/MetricsText.h"
#include "monitor/MachineRow.h"
#include "support/TempDir.h"

namespace {

constexpr int64_t kNow = 1'800'000'000;
constexpr char kSecret[] = "user:pass@";

Machine Working(std::string name) {
  Machine machine(std::move(name), "/farm/a/fact.txt", "/farm/a/QsvStatus.dat", 0);
  machine.RangeStart = 1'000'000'000;
  machine.Pmax = 2'000'000'000;
  machine.CurrentP = 1'500'000'000;
  machine.Speed = 50;
  machine.TotalFactors = 7;
  machine.NewFactors = 2;
  machine.QueuedRanges = {{3'000'000'000, 3'999'999'999}, {5'000'000'000, 5'000'000'009}};
  machine.StatusModified = kNow - 120;
  return machine;
}

// A farm of a machine in each of three states, one with a name that needs
// escaping everywhere, and two of the same name.
FarmReading TestReading() {
  FarmReading reading;
  Machine finished = Working("beta");
  finished.Done = true;
  Machine unreachable("dead", "http://user:pass@10.1.1.1/fact.txt",
                      "http://user:pass@10.1.1.1/QsvStatus.dat", 0);
  unreachable.StatusError = "http://user:pass@10.1.1.1/QsvStatus.dat: could not connect";
  reading.Farm.Machines = {Working("alpha"), finished, unreachable,
                           Working("<b>\"q\\uote\"</b>\n\xff"), Working("alpha")};
  reading.Farm.NewFactorCount = 8;
  reading.Time = kNow;
  reading.RefreshSeconds = 0.25;
  reading.Refreshes = 3;
  return reading;
}

// The samples of a metrics text by series ("name{labels}"), each checked
// to follow its family's HELP and TYPE.
std::map<std::string, double> Samples(const std::string& text) {
  std::map<std::string, double> samples;
  std::set<std::string> helped, typed;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.rfind("# HELP ", 0) == 0) helped.insert(line.substr(7, line.find(' ', 7) - 7));
    if (line.rfind("# TYPE ", 0) == 0) typed.insert(line.substr(7, line.find(' ', 7) - 7));
    if (line.empty() || line[0] == '#') continue;
    const size_t space = line.rfind(' ');
    const std::string series = line.substr(0, space);
    const std::string family = series.substr(0, series.find('{'));
    EXPECT_TRUE(helped.count(family) && typed.count(family)) << line;
    EXPECT_TRUE(samples.emplace(series, std::stod(line.substr(space + 1))).second) << line;
  }
  EXPECT_EQ(start, text.size()) << "the text ends in a line feed";
  return samples;
}

std::string Series(const std::string& name, const std::string& machine,
                   const std::string& more = "") {
  return name + "{machine=\"" + LabelValue(machine) + '"' + more + '}';
}

TEST(MetricsTextTest, EveryMachineReadsBackWithItsValues) {
  const std::map<std::string, double> samples = Samples(MetricsText(TestReading()));
  struct Case {
    const char* machine;
    const char* metric;
    std::optional<double> value;  // none: no series
  };
  const std::array cases{
      Case{"alpha", "quillstrand_machine_speed_p_per_second", 50'000},
      Case{"alpha", "quillstrand_machine_progress_ratio", 0.5},
      Case{"alpha", "quillstrand_machine_eta_seconds", 10'000},
      Case{"alpha", "quillstrand_machine_current_p", 1.5e9},
      Case{"alpha", "quillstrand_machine_range_start_p", 1e9},
      Case{"alpha", "quillstrand_machine_range_end_p", 2e9},
      Case{"alpha", "quillstrand_machine_new_factors", 2},
      Case{"alpha", "quillstrand_machine_factors", 7},
      Case{"alpha", "quillstrand_machine_queued_p", 1e9 + 10},
      Case{"alpha", "quillstrand_machine_status_age_seconds", 120},
      Case{"alpha", "quillstrand_machine_last_read_success", 1},
      Case{"alpha (2)", "quillstrand_machine_speed_p_per_second", 50'000},
      Case{"beta", "quillstrand_machine_progress_ratio", 1},
      Case{"beta", "quillstrand_machine_eta_seconds", 0},
      Case{"dead", "quillstrand_machine_last_read_success", 0},
      Case{"dead", "quillstrand_machine_eta_seconds", std::nullopt},
      Case{"dead", "quillstrand_machine_status_age_seconds", std::nullopt},
      Case{"<b>\"q\\uote\"</b>\n\xff", "quillstrand_machine_factors", 7},
  };
  for (const auto& [machine, metric, value] : cases) {
    SCOPED_TRACE(std::string(machine) + " " + metric);
    const auto found = samples.find(Series(metric, machine));
    ASSERT_EQ(found != samples.end(), value.has_value());
    if (value) {
      EXPECT_DOUBLE_EQ(found->second, *value);
    }
  }
}

TEST(MetricsTextTest, HealthIsOneSeriesPerStateAndTheFarmIsCounted) {
  const std::map<std::string, double> samples = Samples(MetricsText(TestReading()));
  for (const auto& [machine, current] :
       {std::pair{"alpha", "working"}, {"beta", "finished"}, {"dead", "unreachable"}}) {
    for (const char* state : {"working", "running dry", "stalled", "finished", "unreachable"}) {
      SCOPED_TRACE(std::string(machine) + " " + state);
      EXPECT_EQ(samples.at(Series("quillstrand_machine_health_state", machine,
                                  std::string(",state=\"") + state + '"')),
                std::string_view(state) == current ? 1 : 0);
    }
  }
  EXPECT_EQ(samples.at("quillstrand_farm_machines{state=\"working\"}"), 3);
  EXPECT_EQ(samples.at("quillstrand_farm_machines{state=\"unreachable\"}"), 1);
  EXPECT_EQ(samples.at("quillstrand_farm_speed_p_per_second"), 4 * 50'000);
  EXPECT_EQ(samples.at("quillstrand_farm_new_factors"), 8);
  EXPECT_EQ(samples.at("quillstrand_refresh_duration_seconds"), 0.25);
  EXPECT_EQ(samples.at("quillstrand_refreshes_total"), 3);
  EXPECT_EQ(samples.at("quillstrand_refresh_timestamp_seconds"), kNow);
  EXPECT_EQ(samples.at("quillstrand_build_info{version=\"v1.20\"}"), 1);
}

TEST(MetricsTextTest, LabelValuesAreEscapedAndValidUtf8) {
  const std::array cases{
      std::pair{"box 1", "box 1"},
      std::pair{"a\"b", "a\\\"b"},
      std::pair{"a\\b", "a\\\\b"},
      std::pair{"two\nlines", "two\\\\x0alines"},
      std::pair{"caf\xc3\xa9", "caf\xc3\xa9"},
      std::pair{"bad \xff byte", "bad \\\\xff byte"},
  };
  for (const auto& [name, label] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(LabelValue(name), label);
  }
}

// promtool, of the Prometheus package, judges the text as Prometheus would.
TEST(MetricsTextTest, PromtoolAcceptsIt) {
  if (!std::filesystem::exists("/usr/bin/promtool"))
    GTEST_SKIP() << "promtool is not installed (Debian package prometheus)";
  const TempDir dir;
  const std::string metrics = dir.write("metrics.txt", MetricsText(TestReading()));
  const std::string report = dir.file("report.txt");
  const std::string command =
      "/usr/bin/promtool check metrics <'" + metrics + "' >'" + report + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << ReadFile(report);
  EXPECT_EQ(ReadFile(report), "");
}

TEST(DashboardPageTest, HasEveryColumnAndEveryMachinesRow) {
  const std::string page = DashboardPage(TestReading());
  for (const MachineColumn& column : kMachineColumns)
    EXPECT_NE(page.find(std::string("<th scope=\"col\">") + column.header + "</th>"),
              std::string::npos)
        << column.header;
  for (const char* row :
       {"<tr class=\"working\" title=\"working: range ends in 2h 46m; 2 ranges queued\"><th "
        "scope=\"row\"><span class=\"icon\" aria-label=\"working\">\u25B6</span> alpha</th>"
        "<td>7</td><td>1000000000</td><td>2000000000</td><td>1500000000</td><td>50</td>"
        "<td>50 kp/s</td><td>0d 2h 46m</td><td>0</td><td>0/G</td><td>3-3</td></tr>",
        "<tr class=\"finished\" title=\"finished: 2 ranges queued\">",
        "<tr class=\"unreachable\" title=\"unreachable: its files could not be read\">",
        "</span> &lt;b&gt;&quot;q\\uote&quot;&lt;/b&gt;\\x0a\\xff</th>"})
    EXPECT_NE(page.find(row), std::string::npos) << row;
  EXPECT_NE(page.find("Read at <time id=\"read-at\" datetime=\"2027-01-15T08:00:00Z\""),
            std::string::npos);
}

TEST(DashboardPageTest, LoadsNothingFromElsewhereAndTellsNoLocation) {
  const std::string page = DashboardPage(TestReading());
  for (const char* outside : {"src=", "href=", "<link", "@import", "url(", kSecret, "/farm/"})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  const std::string metrics = MetricsText(TestReading());
  for (const char* location : {kSecret, "/farm/", "10.1.1.1"})
    EXPECT_EQ(metrics.find(location), std::string::npos) << location;
}

TEST(DashboardPageTest, HtmlTextEscapesWhatHtmlMeans) {
  const std::array cases{
      std::pair{"a<b>&c", "a&lt;b&gt;&amp;c"},
      std::pair{"\"it's\"", "&quot;it&#39;s&quot;"},
      std::pair{"esc\x1b[2J", "esc\\x1b[2J"},
  };
  for (const auto& [text, html] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(HtmlText(text), html);
  }
}

TEST(ListenAddressTest, ReadsAddressAndPort) {
  struct Case {
    const char* text;
    const char* host;  // nullptr: refused
    int port;
  };
  const std::array cases{
      Case{"127.0.0.1:8787", "127.0.0.1", 8787},
      Case{"[::1]:0", "::1", 0},
      Case{"localhost:65535", "localhost", 65535},
      Case{"0.0.0.0:80", "0.0.0.0", 80},
      Case{"127.0.0.1", nullptr, 0},
      Case{":8787", nullptr, 0},
      Case{"127.0.0.1:", nullptr, 0},
      Case{"127.0.0.1:65536", nullptr, 0},
      Case{"127.0.0.1:+80", nullptr, 0},
      Case{"127.0.0.1:80x", nullptr, 0},
      Case{"::1:8787", nullptr, 0},
      Case{"[]:8787", nullptr, 0},
  };
  for (const auto& [text, host, port] : cases) {
    SCOPED_TRACE(text);
    const Result<ListenAddress> read = ParseListenAddress(text);
    ASSERT_EQ(read.ok(), host != nullptr);
    if (!host) continue;
    EXPECT_EQ(read.value().host, host);
    EXPECT_EQ(read.value().port, port);
  }
}

TEST(ListenAddressTest, LoopbackIsThisComputerAlone) {
  const std::array cases{
      std::pair{"127.0.0.1", true},    std::pair{"127.10.0.3", true},
      std::pair{"::1", true},          std::pair{"::ffff:127.0.0.1", true},
      std::pair{"localhost", true},    std::pair{"0.0.0.0", false},
      std::pair{"::", false},          std::pair{"192.168.1.5", false},
      std::pair{"128.0.0.1", false},   std::pair{"::ffff:10.0.0.1", false},
      std::pair{"example.org", false}, std::pair{"localhost.example.org", false},
  };
  for (const auto& [host, loopback] : cases) {
    SCOPED_TRACE(host);
    EXPECT_EQ(IsLoopback(host), loopback);
  }
}

}  // namespace
