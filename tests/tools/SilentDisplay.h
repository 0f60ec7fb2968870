#pragma once
#include <string>

// An X display whose server takes the connection and never answers it, as a hung server does:
// a listening socket where the display's socket would be (and its abstract twin), never
// accepted from.
class SilentDisplay {
 public:
  SilentDisplay();
  ~SilentDisplay();
  SilentDisplay(const SilentDisplay&) = delete;
  SilentDisplay& operator=(const SilentDisplay&) = delete;

  // ":N", for DISPLAY; "" when no free display number was found.
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  std::string path_;
  int sockets_[2] = {-1, -1};
};
