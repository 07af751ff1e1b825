// The text type now lives in the base layer, below the platform interface; this name stays so
// that code written against it keeps building.
#pragma once

#include "base/text.h"
