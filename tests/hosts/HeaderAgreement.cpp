// Compiled with the library's own declarations: a declaration of the installed header that
// differs from the library's in type or linkage fails this build.
#include "component/EntryPoints.h"
#include "component/TestComponent.h"
#include "mouse/Mouseid.h"
#include "mouse/PointerWindowProcess.h"
#include "mouse/mousexml.h"
#include "util/DynamicLib.h"
#include "zandrel/zandrel.h"
