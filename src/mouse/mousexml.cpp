#include "mouse/mousexml.h"

namespace mousexml {
const char* const irq = "irq";
const char* const mouse = "mouse";
const char* const mouseDevice = "mouseDevice";
const char* const pointerTest = "pointerTest";
const char* const buttonTest = "buttonTest";
const char* const checkUSBMouse = "checkUSBMouse";
const char* const inputDevices = "inputDevices";
const char* const inputDevice = "inputDevice";
const char* const discovery = "discovery";
const char* const discoveryByDevices = "devices";
const char* const notSetUp = "Mouse test not set up";
}  // namespace mousexml
