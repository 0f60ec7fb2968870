#pragma once
// Reading a file whose size and kind are not trusted (a directory, a device that never ends, a
// file that grows while it is read): at most a given number of bytes are ever kept.
#include <cstddef>
#include <functional>
#include <istream>
#include <string>

enum class ReadEnd {
  whole,   // the source ended within the limit: every byte is read
  cut,     // the source holds more than the limit: its first `limit` bytes are read
  failed,  // reading failed: nothing is kept
};

// Reads `source` into `bytes` until it ends or more than `limit` bytes came. `source(buffer,
// size)` puts up to `size` bytes into the buffer and returns how many, 0 at its end, -1 when
// reading failed. `expected`: the size the source is thought to have, read at once.
ReadEnd ReadBounded(const std::function<long(char*, std::size_t)>& source, std::size_t limit, std::string& bytes,
                    std::size_t expected = 0);
// The same from a descriptor's offset on (an interrupted read is retried) and from a stream.
ReadEnd ReadBounded(int descriptor, std::size_t limit, std::string& bytes);
ReadEnd ReadBounded(std::istream& stream, std::size_t limit, std::string& bytes);
