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
  std::ofstream(path, std::ios::binary) << bytes;
}

static std::string MakeDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "persist.XXXXXX").string();
  return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

TemporaryDirectory::TemporaryDirectory() : path(MakeDirectory()) {}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  std::filesystem::permissions(path, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(path, ignored);
}

std::vector<std::string> TemporaryDirectory::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
