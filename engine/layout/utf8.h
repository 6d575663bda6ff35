// The engine's UTF-8 conversion is the shared one of base/utf8.h (wide
// strings of the interfaces to and from the UTF-8 of the file system).
#pragma once

#include "base/utf8.h"
