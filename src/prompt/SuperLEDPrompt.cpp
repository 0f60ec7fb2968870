/*
 * Holds a fixed table of device kinds and serves it in two ways: by row number without an object,
 * or as three vectors filled on construction.
 */
#include "prompt/SuperLEDPrompt.h"

#include "framework/Translator.h"

namespace {
// The caption is the text handed to Translate; image and hot key are used as they are.
struct Row {
  const char* caption;
  const char* image;
  const char* hotKey;
};

// The row number is the answer value that selects the row.
const Row rows[] = {
    {"Keyboard", "kbDevice.BMP", "k"},   {"Hard Drive", "HDSCSI.BMP", "h"},
    {"CDROM Drive", "cdrom.BMP", "c"},   {"Floppy Drive", "diskette.BMP", "f"},
    {"Tape Drive", "TAPE.BMP", "t"},     {"Zip Drive", "zipDrive.BMP", "z"},
    {"DVD Drive", "DVD.BMP", "v"},       {"Green Power LED", "PowerLed.BMP", "p"},
    {"Red Power LED", "PowerLed.BMP", "l"}, {"CDRW Drive", "CDRWM.BMP", "r"},
    {"DVDRW Drive", "DVD.BMP", "w"},     {"Combo Drive", "cdrom.BMP", "m"},
};
}  // namespace

std::size_t SuperLEDPrompt::RowCount() { return sizeof rows / sizeof rows[0]; }

// The row is not checked: callers must keep it below RowCount.
const char* SuperLEDPrompt::HotKey(std::size_t row) { return rows[row].hotKey; }

const char* SuperLEDPrompt::Image(std::size_t row) { return rows[row].image; }

// One push to each vector per row keeps equal indexes on the same device.
void SuperLEDPrompt::getItems() {
  for (const Row& row : rows) {
    captions.push_back(Translate(row.caption));
    images.push_back(row.image);
    hotKeys.push_back(row.hotKey);
  }
}
