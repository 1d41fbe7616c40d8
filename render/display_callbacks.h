// The display device callbacks given to every interpreter instance. They
// keep the DisplayImage records and hand the page to the kernel once per
// rendering: from the page callback, or, when no page was transmitted, from
// preclose while the instance is being stopped. Every callback gives 0.
#pragma once

#include "render/interpreter_api.h"

extern const DisplayCallbackTable kDisplayCallbackTable;
