/*
 * Loads an engine module, first from the folder of the binary holding this code and then by name,
 * and returns its function table once the table's leading int equals `version`; any failure is
 * written to standard error and gives null.
 */
#include "engine/layout/moduleloader.h"

#include <dlfcn.h>

#include <iostream>
#include <string>

const void* LoadEngineModule(const char* file, const char* entry, int version, const char* unavailable)
{
    // It stays loaded: objects made by it may live until the end of the
    // process.
    void* handle = nullptr;
    Dl_info self{};
    // Finds the binary that holds this function; its folder is the path up to and including the
    // last slash.
    if (::dladdr(reinterpret_cast<void*>(&LoadEngineModule), &self) && self.dli_fname) {
        const std::string path = self.dli_fname;
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos)
            handle = ::dlopen((path.substr(0, slash + 1) + file).c_str(), RTLD_NOW | RTLD_GLOBAL);
    }
    // If no folder was found or loading from it failed, this falls back to the loader's search
    // path.
    if (!handle)
        handle = ::dlopen(file, RTLD_NOW | RTLD_GLOBAL);
    if (!handle) {
        const char* why = ::dlerror();
        std::cerr << unavailable << ": " << (why ? why : file) << std::endl;
        return nullptr;
    }
    using Entry = const void* (*)();
    auto get = reinterpret_cast<Entry>(::dlsym(handle, entry));
    // A missing entry symbol leaves the table null, which is reported below as a mismatch.
    const void* table = get ? get() : nullptr;
    // Every table starts with its version.
    if (!table || *static_cast<const int*>(table) != version) {
        std::cerr << unavailable << ": " << file << " does not match this program" << std::endl;
        return nullptr;
    }
    return table;
}
