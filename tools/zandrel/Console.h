#pragma once
#include <stdexcept>
#include <string>

// Standard output carries the reply; standard error carries events, prompts and messages.
// Both may be written from the library's threads, so every write is one locked call.
class Console {
 public:
  // Raised when standard output cannot take the text (a closed pipe, a full disk).
  class OutputError : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // Writes the text to standard output and flushes it; raises OutputError on failure.
  static void Out(const std::string& text);
  // Writes one line to standard error; a failure there has nowhere to be reported.
  static void Err(const std::string& line);
  // "zandrel: " and the message, as one line on standard error.
  static void Message(const std::string& message);
  // Replaces the line kept at the foot of the terminal ("" removes it); the lines written by
  // Err appear above it.
  static void Status(const std::string& line);
};
