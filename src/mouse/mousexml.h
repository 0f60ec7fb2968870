#pragma once
// The mouse component's own XML vocabulary.
namespace mousexml {
extern const char* const irq;
extern const char* const mouse;
extern const char* const mouseDevice;
extern const char* const pointerTest;
extern const char* const checkUSBMouse;
}  // namespace mousexml
