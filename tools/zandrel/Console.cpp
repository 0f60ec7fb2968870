/*
 * Writes replies to standard output and lines to standard error, one caller at a time under one
 * mutex. A status line, once set, is erased and redrawn around each Err line so that it stays
 * last.
 */
#include "Console.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace {
std::mutex consoleMutex;
// The line kept at the foot of the terminal; "" for none.
std::string status;
const char* const eraseLine = "\r\033[K";

bool WriteAll(int fd, const std::string& text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t written = write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take only part of the text; go on with the rest.
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}
}  // namespace

void Console::Out(const std::string& text) {
  std::lock_guard<std::mutex> lock(consoleMutex);
  if (!WriteAll(STDOUT_FILENO, text)) throw OutputError(std::strerror(errno));
}

void Console::Err(const std::string& line) {
  std::lock_guard<std::mutex> lock(consoleMutex);
  WriteAll(STDERR_FILENO, status.empty() ? line + "\n" : eraseLine + line + "\n" + status);
}

void Console::Status(const std::string& line) {
  std::lock_guard<std::mutex> lock(consoleMutex);
  // Redrawing an unchanged line would only make it flicker.
  if (line == status) return;
  // No newline, so the cursor stays on the line and eraseLine can clear it.
  WriteAll(STDERR_FILENO, (status.empty() ? "" : eraseLine) + line);
  status = line;
}

void Console::Message(const std::string& message) { Err("zandrel: " + message); }
