#pragma once
// Sets (or, with a null value, removes) one environment variable and restores it afterwards.
#include <cstdlib>
#include <optional>
#include <string>

class ScopedEnvironment {
 public:
  ScopedEnvironment(const std::string& name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name.c_str())) previous_ = old;
    Set(value);
  }
  ~ScopedEnvironment() { Set(previous_ ? previous_->c_str() : nullptr); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  void Set(const char* value) {
    if (value == nullptr)
      ::unsetenv(name_.c_str());
    else
      ::setenv(name_.c_str(), value, 1);
  }

 private:
  std::string name_;
  std::optional<std::string> previous_;
};
