#pragma once
#include <cstddef>
#include <string>

std::string strprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A NUL-terminated copy allocated with new[]; the receiver releases it with delete[].
char* stringdup(const std::string& text);
// Natural order: runs of digits compare by value (mouse2 < mouse10), the rest bytewise;
// equal values of different spelling break by length, then bytewise. A strict weak order.
int strnumcmp(const std::string& a, const std::string& b);
// 0 when the first n characters are equal ignoring ASCII case.
int compare_nocase(const std::string& a, const std::string& b, std::size_t n);
// atoi's reading (leading blanks, sign, digits; 0 when none), saturated instead of overflowing.
int SaturatingAtoi(const std::string& text);
// "HH:MM:SS.mmm"; hours widen past 99; negative or not-a-number gives "00:00:00.000".
std::string GetElapsedTimeString(double seconds);
void SleepMS(unsigned int milliseconds);
