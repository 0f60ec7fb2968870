#pragma once
#include <exception>
#include <string>

// The framework's error: a message and two further texts, written as
// <error errorCode="A:B" key="message">text2 text3</error>. Thrown by value, caught by
// reference. It is a std::exception so that a front end catching std::exception sees it.
class NorvError : public std::exception {
 public:
  NorvError(const std::string& message, const std::string& text2, const std::string& text3);

  // Makes errorCode "a:b": the device class and the test or diagnosis, or "frontEnd" twice.
  void CrossReference(const std::string& a, const std::string& b);
  std::string GetXml() const;
  const std::string& GetCaption() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
  std::string content_;
  std::string errorCode_;
};

// An error caused by the front end's input.
class FrontendError : public NorvError {
 public:
  FrontendError(const std::string& text1, const std::string& text2) : NorvError(text1, text2, "") {}
};

// Written as <warning key="text1">text2</warning>.
class NorvWarning {
 public:
  NorvWarning(const std::string& text1, const std::string& text2) : key_(text1), content_(text2) {}
  std::string GetXml() const;

 private:
  std::string key_;
  std::string content_;
};
