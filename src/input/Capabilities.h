#pragma once
#include <linux/input.h>

#include <bitset>
#include <string_view>

// What one record of the kernel's input-device list says the device can do: the bits of its
// "B: PROP=", "B: KEY=", "B: REL=" and "B: ABS=" lines. The inventory's kinds and the tests that
// read event nodes rest on this one reading: a later line of a bitmap replaces an earlier one, a
// line without words leaves it, and a word's characters that are no hexadecimal digit count as
// nothing.
class Capabilities {
 public:
  Capabilities() = default;
  // The record's text; `wordBits` is the kernel's word width (32 or 64), which the list as a
  // whole tells.
  Capabilities(std::string_view record, unsigned wordBits);

  // A bitmap line, of any name, with a word of more than eight hexadecimal digits: only a 64-bit
  // kernel writes one.
  static bool HasWideWord(std::string_view line);

  bool HasProperty(unsigned property) const { return property < props.size() && props[property]; }
  bool HasKey(unsigned code) const { return code < keys.size() && keys[code]; }
  bool HasRelative(unsigned code) const { return code < rels.size() && rels[code]; }
  bool HasAbsolute(unsigned code) const { return code < abss.size() && abss[code]; }
  // Any key or button, also one past the codes the kernel's header names.
  bool HasAnyKey() const { return anyKey; }

 private:
  std::bitset<INPUT_PROP_CNT> props;
  std::bitset<KEY_CNT> keys;
  std::bitset<REL_CNT> rels;
  std::bitset<ABS_CNT> abss;
  bool anyKey = false;
};
