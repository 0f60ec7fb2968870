/*
 * Keeps one string as the parameter's value and counts how often SetValue was called, so that a
 * test can look at both. Streaming handles the base part first and then the value; the count is
 * not streamed, though a copy carries it along.
 */
#pragma once
// A test-only parameter that keeps the text it was given.
#include <new>
#include <string>

#include "persist/Streams.h"
#include "test/Parameter.h"

class TextParameter : public Parameter {
 public:
  TextParameter() = default;
  TextParameter(std::string name, std::string caption, std::string description)
      : Parameter(std::move(name), std::move(caption), std::move(description)) {}
  TextParameter(const TextParameter& other) = default;

  void ReadAndWrite(ptstream& stream, direction d, unsigned int version) override {
    Parameter::ReadAndWrite(stream, d, version);
    Persist(stream, d, value);
  }
  void CopyFromPointer(const Persistent* other) override {
    auto* source = dynamic_cast<const TextParameter*>(other);
    // Has to come before the destructor call: copying an object from itself would read members
    // already destroyed. A null source or one of another type leaves this object as it was.
    if (source == nullptr || source == this) return;
    this->~TextParameter();
    new (this) TextParameter(*source);
  }
  const char* GetRealClassName() const override { return "TextParameter"; }
  Persistent* CreateCopy() const override { return new TextParameter(*this); }
  void SetValue(const std::string& text) override {
    value = text;
    ++calls;
  }
  std::string GetDefaultValue() override { return "dflt"; }
  std::string GetTypeName() override { return "string"; }

  std::string value = "unset";
  int calls = 0;
};
