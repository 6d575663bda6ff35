// The engine's modules: libraries of its own that it loads the first time a
// job needs what they hold, so that a process that never needs them does not
// map the libraries they are built on. Each module hands the engine one
// table of functions, which starts with the version of that table.
#pragma once

// Loads the module file `file` from the engine library's folder (else by
// name through the loader's search path) with the libraries it needs, and
// returns the table that its function `entry` gives; null when it cannot be
// loaded or its table is not of `version`, after writing `unavailable` and
// the reason to the standard error stream. Loaded modules stay loaded.
const void* LoadEngineModule(const char* file, const char* entry, int version, const char* unavailable);
