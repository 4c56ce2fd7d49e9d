#pragma once

#include <string>
#include <string_view>

// A location may carry the password its host asks for
// ("http://user:password@host/fact.txt"), and nothing the program shows,
// prints or logs may repeat it. These hide it wherever such a location
// reaches the user, and give it back where a hidden one is edited.

// `text` with the password of every URL in it (a scheme, "://", then a user
// and a password before an "@") shown as "***": "http://user:***@host/f".
std::string RedactPasswords(std::string_view text);

// What a field that showed `location` with its password hidden holds once
// edited to `edited`: left as shown, the location with its password;
// anything typed is taken as it stands.
std::string UnredactedLocation(std::string_view edited, const std::string& location);
