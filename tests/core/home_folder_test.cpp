/*
 * Checks how a leading tilde becomes a home folder, in two layers. The table cases give
 * expand_home_folder a fixed lookup, known_home, so the text rules are tested without regard to
 * the machine's users. The last test uses the real lookup, home_folder, with HOME changed through
 * HomeVariable and the password database as the reference.
 */
#include "core/home_folder.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "tests/support/scratch_dir.h"

namespace zentaro {
namespace {

struct ExpandCase {
  const char* label;
  std::string typed;
  std::string expanded;
};

void PrintTo(const ExpandCase& c, std::ostream* os) { *os << c.label; }

class HomeFolderExpansion : public ::testing::TestWithParam<ExpandCase> {};

// The users this table knows; "" is the one running the program.
std::optional<std::string> known_home(const std::string& user) {
  static const std::map<std::string, std::string> homes = {
      {"", "/home/me"}, {"alice", "/home/alice"}, {"root", "/root"},
      {"at_root", "/"}, {"trailing", "/srv/t/"},  {"odd", "/home/\xFF "},
  };
  const auto found = homes.find(user);
  // No value means an unknown user, which is different from a home that is an empty string.
  if (found == homes.end()) return std::nullopt;
  return found->second;
}

// The lookup is passed in as a function; it gets the text between the tilde and the first slash,
// which is empty for ~ and ~/x.
TEST_P(HomeFolderExpansion, AsAShellExpandsATypedPath) {
  EXPECT_EQ(expand_home_folder(GetParam().typed, known_home), GetParam().expanded);
}

// The join avoids a doubled slash: home / with /x gives /x, and /srv/t/ gives /srv/t/x. Slashes
// the user typed stay, as in ~//x. The zero byte case passes the length 9 (six for ~alice, one
// zero, two for /x) because a plain literal would end at the zero; the name with the zero must not
// match alice.
INSTANTIATE_TEST_SUITE_P(
    Paths, HomeFolderExpansion,
    ::testing::Values(
        // group: the user's own home
        ExpandCase{"tilde_alone", "~", "/home/me"}, ExpandCase{"tilde_slash", "~/", "/home/me/"},
        ExpandCase{"tilde_folder", "~/Photos", "/home/me/Photos"},
        ExpandCase{"tilde_deeper", "~/Photos/2024/../x", "/home/me/Photos/2024/../x"},
        ExpandCase{"tilde_double_slash_kept", "~//x", "/home/me//x"},
        // group: another user's home
        ExpandCase{"user_alone", "~alice", "/home/alice"},
        ExpandCase{"user_folder", "~alice/Photos", "/home/alice/Photos"},
        ExpandCase{"user_root", "~root/x", "/root/x"},
        ExpandCase{"home_is_root_no_double_slash", "~at_root/x", "/x"},
        ExpandCase{"home_with_trailing_slash", "~trailing/x", "/srv/t/x"},
        ExpandCase{"home_bytes_kept", "~odd/x", "/home/\xFF /x"},
        // group: stays literal
        ExpandCase{"unknown_user", "~nobody/x", "~nobody/x"},
        ExpandCase{"unknown_user_alone", "~nobody", "~nobody"},
        ExpandCase{"tilde_tilde", "~~/x", "~~/x"}, ExpandCase{"tilde_inside_a_name", "a~b", "a~b"},
        ExpandCase{"tilde_ending_a_name", "backup~", "backup~"},
        ExpandCase{"tilde_after_slash", "x/~/y", "x/~/y"},
        ExpandCase{"tilde_in_absolute_path", "/~/x", "/~/x"},
        ExpandCase{"dot_slash_tilde", "./~", "./~"},
        ExpandCase{"blank_before_tilde", " ~/x", " ~/x"},
        ExpandCase{"zero_byte_in_user", std::string("~alice\0/x", 9), std::string("~alice\0/x", 9)},
        ExpandCase{"empty", "", ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(HomeFolderExpansion, NoHomeOfOnesOwnLeavesTheTilde) {
  const auto nobody = [](const std::string&) { return std::optional<std::string>(); };
  EXPECT_EQ(expand_home_folder("~/x", nobody), "~/x");
  EXPECT_EQ(expand_home_folder("~", nobody), "~");
}

// Sets HOME for one test and puts the old value back.
class HomeVariable {
 public:
  explicit HomeVariable(const char* value) {
    // Copied into a string at once, because setenv and unsetenv may invalidate the pointer that
    // getenv returned.
    if (const char* old = std::getenv("HOME")) old_ = old;
    if (value) {
      ::setenv("HOME", value, 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  ~HomeVariable() {
    if (old_) {
      ::setenv("HOME", old_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  // A copy would restore HOME a second time, possibly after a later test had set it.
  HomeVariable(const HomeVariable&) = delete;
  HomeVariable& operator=(const HomeVariable&) = delete;

 private:
  // Empty when HOME was not set at all, so the destructor removes the variable instead of leaving
  // it as an empty string.
  std::optional<std::string> old_;
};

TEST(HomeFolder, ComesFromHomeThenThePasswordDatabase) {
  const passwd* me = ::getpwuid(::getuid());
  ASSERT_NE(me, nullptr) << "the test's user has no password entry";
  // The entry lies in storage that later password lookups may overwrite, so both strings are
  // copied before home_folder is called.
  const std::string my_name = me->pw_name;
  const std::string my_entry = me->pw_dir;
  testing::ScratchDir scratch;

  {
    HomeVariable home(scratch.path().c_str());
    EXPECT_EQ(home_folder(""), scratch.path());
    EXPECT_EQ(expand_home_folder("~/Photos"), scratch.path() + "/Photos");
    // Asking by name goes to the password database even for the current user; HOME applies to the
    // empty name.
    EXPECT_EQ(home_folder(my_name), my_entry) << "another user's home is never HOME";
  }
  // The cast gives both list elements one type, without which the loop would not compile. An empty
  // HOME must act like a missing one.
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(value ? "HOME empty" : "HOME unset");
    HomeVariable home(value);
    EXPECT_EQ(home_folder(""), my_entry);
  }
  // The expected folder is read from the database, as root's home differs between systems.
  EXPECT_EQ(home_folder("root"), std::optional<std::string>(::getpwnam("root")->pw_dir));
  EXPECT_EQ(home_folder("zentaro-no-such-user"), std::nullopt);
  EXPECT_EQ(expand_home_folder("~zentaro-no-such-user/x"), "~zentaro-no-such-user/x");
}

}  // namespace
}  // namespace zentaro
