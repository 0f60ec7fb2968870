#include "mouse/mousexml.h"

namespace mousexml {
const char* const irq = "irq";
const char* const mouse = "mouse";
const char* const mouseDevice = "mouseDevice";
const char* const pointerTest = "pointerTest";
const char* const checkUSBMouse = "checkUSBMouse";
}  // namespace mousexml
