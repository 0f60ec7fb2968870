/*
 * Registers the test classes through static registrar objects, and builds and stores the raw bytes
 * the tests compare or read.
 */
#include "persist/TestObjects.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "persist/ClassRegistry.h"

int Counted::live = 0;

static ClassRegistrar<Tag> TagClassRegistrar;
static ClassRegistrar<Node> NodeClassRegistrar;
static ClassRegistrar<Bag> BagClassRegistrar;
static ClassRegistrar<Leaf> LeafClassRegistrar;

Bytes& Bytes::Byte(unsigned char value) {
  data.push_back(static_cast<char>(value));
  return *this;
}

Bytes& Bytes::Int(int value) {
  // Unsigned, so shift and mask work on the two's complement bits: -2 becomes FFFFFFFE and goes
  // out as FE FF FF FF.
  auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i, bits >>= 8) Byte(bits & 0xFF);
  return *this;
}

Bytes& Bytes::Long(std::uint64_t value) {
  for (int i = 0; i < 8; ++i, value >>= 8) Byte(value & 0xFF);
  return *this;
}

Bytes& Bytes::Text(const std::string& value) {
  Long(value.size());
  data += value;
  return *this;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // The temporary stream closes at the end of the statement, so a reader opened next finds the
  // bytes.
  std::ofstream(path, std::ios::binary) << bytes;
}

