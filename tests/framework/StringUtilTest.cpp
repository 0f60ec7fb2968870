/*
 * Pins down the text helpers (formatting, copying, number-aware and case-blind comparison, elapsed
 * time, placeholder filling) and the millisecond sleep. Most cases sit in tables of input and
 * expected result, so a new edge case is one more row. Comparison results are checked by sign
 * alone, since their size carries no meaning. The sleep tests measure real time and set a lower
 * bound only, because a loaded machine may wake late.
 */
#include "framework/StringUtil.h"
#include "framework/Substitute.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(Strprintf, FormatsAnyLength) {
  EXPECT_EQ("mouse 3: 0x1f", strprintf("%s %d: %#x", "mouse", 3, 31));
  EXPECT_EQ("", strprintf("%s", ""));
  // Long enough that a small fixed buffer in the formatter would cut the text short.
  const std::string longText(5000, 'x');
  EXPECT_EQ(longText + "!", strprintf("%s!", longText.c_str()));
}

TEST(Stringdup, CopiesWithTerminatorIntoNewArray) {
  // The caller owns the copy and must free it with delete[], hence the array form of unique_ptr.
  const std::unique_ptr<char[]> copy(stringdup("abc"));
  EXPECT_STREQ("abc", copy.get());
  const std::unique_ptr<char[]> empty(stringdup(""));
  EXPECT_STREQ("", empty.get());
}

// A pair that must compare as strictly less; the test also swaps the two sides.
struct OrderCase {
  const char* smaller;
  const char* larger;
};

class StrnumcmpOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(StrnumcmpOrder, OrdersBothWays) {
  EXPECT_LT(strnumcmp(GetParam().smaller, GetParam().larger), 0);
  EXPECT_GT(strnumcmp(GetParam().larger, GetParam().smaller), 0);
}

// Runs of digits compare as numbers, so mouse9 comes before mouse10. Zeros in front break a tie
// only when the rest is equal: a1 precedes a01, yet a01b precedes a1c because b against c decides
// first. The long numbers exceed 64 bits, so converting them to an integer would overflow. The
// last pair needs bytes compared as unsigned, as 0x80 in a signed char would sort below 0x7f.
INSTANTIATE_TEST_SUITE_P(
    Names, StrnumcmpOrder,
    ::testing::Values(OrderCase{"mouse2", "mouse10"}, OrderCase{"mouse9", "mouse10"}, OrderCase{"a", "b"},
                      OrderCase{"", "a"}, OrderCase{"mouse", "mouse0"}, OrderCase{"a1", "a01"},
                      OrderCase{"a01", "a001"}, OrderCase{"a01b", "a1c"},  // the leading zeros matter last
                      OrderCase{"a1b2", "a01b3"}, OrderCase{"x1y", "x1z"}, OrderCase{"1", "a"},
                      OrderCase{"99999999999999999999999", "100000000000000000000000"},
                      OrderCase{"000099999999999999999999999", "100000000000000000000000"},
                      OrderCase{"n18446744073709551616", "n18446744073709551617"}, OrderCase{"A", "a"},
                      OrderCase{"a\x7f", "a\x80"}));

TEST(Strnumcmp, EqualOnlyForTheSameText) {
  EXPECT_EQ(0, strnumcmp("mouse10", "mouse10"));
  EXPECT_EQ(0, strnumcmp("", ""));
  EXPECT_EQ(0, strnumcmp("007", "007"));
}

TEST(Strnumcmp, IsAStrictWeakOrder) {
  // Names that differ only in zeros, or in where the zeros stand (a1b01 and a01b1), are the ones
  // most likely to break the order.
  const std::vector<std::string> names = {"", "a", "a0", "a00", "a1", "a01", "a1b", "a01b", "a1c", "a2", "a10",
                                          "a010", "b", "0", "00", "9", "10", "1a", "01a", "a1b1", "a1b01", "a01b1"};
  // Reduces a result to -1, 0 or 1, so that two calls may differ in size but not in direction.
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const std::string& x : names) {
    EXPECT_EQ(0, strnumcmp(x, x)) << x;
    for (const std::string& y : names) {
      EXPECT_EQ(sign(strnumcmp(x, y)), -sign(strnumcmp(y, x))) << x << " " << y;
      // Stricter than a weak order needs: only identical texts may compare equal, so a01 and a1
      // stay distinct.
      EXPECT_EQ(x == y, strnumcmp(x, y) == 0) << x << " " << y;
      for (const std::string& z : names) {
        // Transitivity: x before y and y before z must put x before z. std::sort has undefined
        // behaviour with a comparison that lacks this.
        if (strnumcmp(x, y) < 0 && strnumcmp(y, z) < 0) {
          EXPECT_LT(strnumcmp(x, z), 0) << x << " " << y << " " << z;
        }
      }
    }
  }
}

struct NocaseCase {
  const char* a;
  const char* b;
  // Most characters to compare; it may exceed both lengths, as the terminator ends the comparison
  // earlier.
  std::size_t n;
  int sign;
};

class CompareNocase : public ::testing::TestWithParam<NocaseCase> {};

TEST_P(CompareNocase, FoldsAsciiCaseWithinTheLimit) {
  const int result = compare_nocase(GetParam().a, GetParam().b, GetParam().n);
  EXPECT_EQ(GetParam().sign, (result > 0) - (result < 0));
}

// With n 7 catalog equals the start of CATALOGUE; with 9 the shorter text ends first and sorts
// lower. The bracket and the brace differ only in bit 0x20, as ASCII letter pairs do, so folding
// by that bit without a letter check would wrongly make them equal.
INSTANTIATE_TEST_SUITE_P(Texts, CompareNocase,
                         ::testing::Values(NocaseCase{"RunTest", "runtest", 7, 0}, NocaseCase{"RUNTEST", "runtest", 100, 0},
                                           NocaseCase{"catalog", "CATALOGUE", 7, 0},
                                           NocaseCase{"catalog", "CATALOGUE", 9, -1}, NocaseCase{"abc", "abd", 3, -1},
                                           NocaseCase{"abd", "ABC", 3, 1}, NocaseCase{"x", "y", 0, 0},
                                           NocaseCase{"", "", 5, 0}, NocaseCase{"a", "", 5, 1},
                                           // only ASCII folds: the bytes of "Ä" and "ä" differ
                                           NocaseCase{"\xC3\x84", "\xC3\xA4", 2, -1}, NocaseCase{"[", "{", 1, -1}));

struct DurationCase {
  double seconds;
  const char* text;
};

class ElapsedTime : public ::testing::TestWithParam<DurationCase> {};

TEST_P(ElapsedTime, WritesHoursMinutesSecondsMilliseconds) {
  EXPECT_EQ(GetParam().text, GetElapsedTimeString(GetParam().seconds));
}

// Rounding to milliseconds comes before the split into fields, so 59.9996 carries into the minute
// instead of showing 60 seconds. Hours may grow past two digits. Negative, NaN and infinite inputs
// give zero.
INSTANTIATE_TEST_SUITE_P(
    Durations, ElapsedTime,
    ::testing::Values(DurationCase{0, "00:00:00.000"}, DurationCase{1.5, "00:00:01.500"},
                      DurationCase{3661.25, "01:01:01.250"}, DurationCase{360000, "100:00:00.000"},
                      DurationCase{59.9996, "00:01:00.000"}, DurationCase{3599.9996, "01:00:00.000"},
                      DurationCase{0.0004, "00:00:00.000"}, DurationCase{-1, "00:00:00.000"},
                      DurationCase{-0.0, "00:00:00.000"},
                      DurationCase{std::numeric_limits<double>::quiet_NaN(), "00:00:00.000"},
                      DurationCase{-std::numeric_limits<double>::infinity(), "00:00:00.000"},
                      DurationCase{std::numeric_limits<double>::infinity(), "00:00:00.000"}));

TEST(SleepMS, SleepsAtLeastTheTime) {
  const auto start = std::chrono::steady_clock::now();
  SleepMS(30);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

// A real function is needed, since a signal set to SIG_IGN would not interrupt the sleep.
void IgnoreSignal(int) {}

TEST(SleepMS, SleepsOnAfterASignal) {
  struct sigaction action = {};
  action.sa_handler = IgnoreSignal;  // no SA_RESTART: nanosleep returns EINTR
  struct sigaction previous;
  ASSERT_EQ(0, sigaction(SIGALRM, &action, &previous));
  itimerval timer = {};
  timer.it_value.tv_usec = 20000;
  // One shot after 20 ms, well inside the 120 ms sleep. The handler must be in place first,
  // because the default action of SIGALRM ends the process.
  ASSERT_EQ(0, setitimer(ITIMER_REAL, &timer, nullptr));
  const auto start = std::chrono::steady_clock::now();
  SleepMS(120);
  const auto slept = std::chrono::steady_clock::now() - start;
  sigaction(SIGALRM, &previous, nullptr);
  EXPECT_GE(slept, std::chrono::milliseconds(120));
}

}  // namespace

namespace {

struct SubstituteCase {
  const char* pattern;
  std::vector<std::string> values;
  const char* filled;
};

class Substitutions : public ::testing::TestWithParam<SubstituteCase> {};

TEST_P(Substitutions, FillEachPlaceInTurn) {
  const SubstituteCase& c = GetParam();
  // The call passes two values each time and pads with empty strings, so the one-value rows also
  // show that a surplus value is ignored.
  EXPECT_EQ(Substitute(c.pattern, {c.values.size() > 0 ? c.values[0] : "", c.values.size() > 1 ? c.values[1] : ""}),
            c.filled);
}

// Only %s is a place to fill; %d and a lone percent sign at the end stay as they are.
INSTANTIATE_TEST_SUITE_P(Cases, Substitutions,
                         ::testing::Values(SubstituteCase{"%s Mouse", {"USB"}, "USB Mouse"},
                                           SubstituteCase{"%s of %s", {"1", "2"}, "1 of 2"},
                                           // A value's own "%s" is no place to fill.
                                           SubstituteCase{"%s and %s", {"%s", "b"}, "%s and b"},
                                           SubstituteCase{"no place", {"x", "y"}, "no place"},
                                           SubstituteCase{"%d %s%", {"x"}, "%d x%"}));

}  // namespace
