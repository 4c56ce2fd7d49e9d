#include <gtest/gtest.h>

#include <array>
#include <string>

#include "model/Redaction.h"

namespace {

TEST(RedactPasswords, HidesThePasswordOfEveryUrlAndNothingElse) {
  struct Case {
    std::string_view text, redacted;
  };
  const std::array cases{
      Case{"http://user:password@host/fact.txt", "http://user:***@host/fact.txt"},
      Case{"http://user:password@host", "http://user:***@host"},
      Case{"http://user:password@host:8080/f?x=1", "http://user:***@host:8080/f?x=1"},
      Case{"https://u:p@h/f", "https://u:***@h/f"},
      // The host follows the last "@": a password may hold one unescaped.
      Case{"http://user:p@ss:w@rd@host/f", "http://user:***@host/f"},
      Case{"http://user:p%40ss@host/f", "http://user:***@host/f"},
      // In a message, every URL, wherever it stands.
      Case{"http://a:1@m1/f: redirected to http://b:2@m2/g, then \"ftp://c:3@m3\"",
           "http://a:***@m1/f: redirected to http://b:***@m2/g, then \"ftp://c:***@m3\""},
      // Nothing to hide.
      Case{"http://user@host/f", "http://user@host/f"},
      Case{"http://user:@host/f", "http://user:@host/f"},
      Case{"http://host:8080/f", "http://host:8080/f"},
      Case{"http://host/a:b@c", "http://host/a:b@c"},
      Case{"http://host/f?mail=a:b@c", "http://host/f?mail=a:b@c"},
      Case{"/srv/m1/fact.txt", "/srv/m1/fact.txt"},
      Case{"user:password@host", "user:password@host"},
      Case{"://", "://"},
      Case{"", ""},
  };
  for (const auto& [text, redacted] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(RedactPasswords(text), redacted);
  }
}

TEST(UnredactedLocation, KeepsThePasswordOfAFieldLeftAsShown) {
  const std::string location = "http://user:password@host/fact.txt";
  struct Case {
    std::string_view edited, kept;
  };
  const std::array cases{
      Case{"http://user:***@host/fact.txt", location},
      Case{"http://user:***@host/QsvStatus.dat", "http://user:***@host/QsvStatus.dat"},
      Case{"http://user:new@host/fact.txt", "http://user:new@host/fact.txt"},
      Case{"", ""},
  };
  for (const auto& [edited, kept] : cases) {
    SCOPED_TRACE(edited);
    EXPECT_EQ(UnredactedLocation(edited, location), kept);
  }
  EXPECT_EQ(UnredactedLocation("/srv/fact.txt", "/srv/fact.txt"), "/srv/fact.txt");
}

}  // namespace
