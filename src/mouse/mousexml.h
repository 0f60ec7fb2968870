#pragma once
// The mouse component's own XML vocabulary.
namespace mousexml {
extern const char* const irq;
extern const char* const mouse;
extern const char* const mouseDevice;
extern const char* const pointerTest;
extern const char* const checkUSBMouse;
// The button test of the devices found by the identification by devices; not exported.
extern const char* const buttonTest;
// The inventory of the kernel's input devices; not exported.
extern const char* const inputDevices;        // the command, and its reply's tag
extern const char* const inputDevice;         // one device of the reply
extern const char* const discovery;           // attribute of the identification command ...
extern const char* const discoveryByDevices;  // ... whose value asks for one device per pointing device
// The error key of a mouse test that could not be set up (its window helper missing or broken,
// its device gone): no hardware was tested. Not exported.
extern const char* const notSetUp;
}  // namespace mousexml
