/*
 * Formats, copies, compares and parses strings, and waits for a given time. The functions keep no
 * shared state and can be called in any order. The elapsed-time text is built through the
 * printf-style formatter, while both comparisons walk their two strings in step and answer by the
 * sign of the result.
 */
#include "framework/StringUtil.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

std::string strprintf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list again;
  // Measuring consumes the first argument list, so the writing pass needs its own copy, taken
  // beforehand.
  va_copy(again, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  std::string text;
  // A formatting error gives a negative length and, like an empty result, returns "".
  if (length > 0) {
    text.resize(static_cast<std::size_t>(length));
    // The extra byte is the terminator, which lands on the string's own.
    std::vsnprintf(&text[0], text.size() + 1, format, again);
  }
  va_end(again);
  return text;
}

char* stringdup(const std::string& text) {
  char* copy = new char[text.size() + 1];
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int Sign(int value) { return (value > 0) - (value < 0); }
}  // namespace

int strnumcmp(const std::string& a, const std::string& b) {
  // Leading zeros of equal numbers decide only when all else is equal.
  int spelling = 0;
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (!IsDigit(a[i]) || !IsDigit(b[j])) {
      if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
      ++i;
      ++j;
      continue;
    }
    const std::size_t runA = i, runB = j;
    while (i < a.size() && a[i] == '0') ++i;
    while (j < b.size() && b[j] == '0') ++j;
    const std::size_t valueA = i, valueB = j;
    while (i < a.size() && IsDigit(a[i])) ++i;
    while (j < b.size() && IsDigit(b[j])) ++j;
    // Without leading zeros the longer run is the larger number, whatever its length.
    if (i - valueA != j - valueB) return i - valueA < j - valueB ? -1 : 1;
    const int value = a.compare(valueA, i - valueA, b, valueB, j - valueB);
    if (value != 0) return Sign(value);
    // Equal values of equal length are spelled alike, so the length alone breaks the tie.
    if (spelling == 0 && i - runA != j - runB) spelling = i - runA < j - runB ? -1 : 1;
  }
  // A leftover tail outranks the spelling tie: "a1b" sorts after "a01", though "a01" alone sorts
  // after "a1".
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return spelling;
}

int compare_nocase(const std::string& a, const std::string& b, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) {
    const bool endA = k >= a.size(), endB = k >= b.size();
    // Strings that end together before n are equal; otherwise the shorter sorts first.
    if (endA || endB) return endA == endB ? 0 : (endA ? -1 : 1);
    auto fold = [](char c) { return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
    const int difference = fold(a[k]) - fold(b[k]);
    if (difference != 0) return difference;
  }
  return 0;
}

int SaturatingAtoi(const std::string& text) {
  // Where long is no wider than int, strtol itself clamps, and the checks below change nothing.
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

std::string GetElapsedTimeString(double seconds) {
  // Beyond this the milliseconds no longer fit the counter; such a duration is not real.
  constexpr double limit = 9.0e15;
  // The negated test also catches not-a-number, for which every ordered comparison is false.
  if (!(seconds > 0) || seconds > limit) seconds = 0;
  const unsigned long long milliseconds = static_cast<unsigned long long>(std::llround(seconds * 1000.0));
  // 3661.5 seconds is 3661500 ms, giving "01:01:01.500".
  return strprintf("%02llu:%02llu:%02llu.%03llu", milliseconds / 3600000, milliseconds / 60000 % 60,
                   milliseconds / 1000 % 60, milliseconds % 1000);
}

void SleepMS(unsigned int milliseconds) {
  // Nanoseconds must stay below one second, hence the split: 2500 becomes 2 s and 500000000 ns.
  timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // A signal leaves the unslept time in remaining, so the loop resumes without starting over.
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}
