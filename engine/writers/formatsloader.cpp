// Loading the formats module, and the engine's Office encryption and zip
// functions, which hand their work to it.
#include "engine/writers/formatsmodule.h"

#include "engine/layout/moduleloader.h"
#include "engine/layout/utf8.h"
#include "engine/writers/docx/officecrypto.h"
#include "engine/writers/zip/zippackage.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

// The function-local static runs LoadEngineModule on the first call only, with initialisation that
// is thread-safe since C++11. A null result is kept too, so later calls do not try to load again.
const FormatsModule* Formats()
{
    static const auto* const module = static_cast<const FormatsModule*>(
        LoadEngineModule(kFormatsModuleFile, "TrancelFormatsModule", kFormatsModuleVersion,
                         "XML output, zip packages and Office encryption are not available"));
    return module;
}

std::string EncryptOfficePackage(const std::string& package, const std::u16string& password)
{
    const FormatsModule* module = Formats();
    // Without the module, the result is an empty string.
    return module ? module->encryptOfficePackage(package, password) : std::string();
}

std::u16string PasswordUtf16(const std::wstring& password)
{
    return utf8::WideToUtf16(password);
}

// The variadic patterns stop at a null pointer or at the string "-1", whichever comes first. The
// first pattern is always kept, as an empty string when null. Example: (path, pw, L"a", L"b",
// L"-1") packs the patterns "a" and "b".
bool ZipCompress(const wchar_t* zipPath, const char* password, const wchar_t* pattern, ...)
{
    if (!zipPath)
        return false;
    std::vector<std::string> patterns;
    patterns.push_back(utf8::FromWide(pattern ? pattern : L""));
    va_list args;
    va_start(args, pattern);
    while (const wchar_t* next = va_arg(args, const wchar_t*)) {
        if (std::wcscmp(next, L"-1") == 0)
            break;
        patterns.push_back(utf8::FromWide(next));
    }
    va_end(args);
    const FormatsModule* module = Formats();
    // The path and the patterns reach the module as UTF-8. The result is false when the module is
    // not loaded.
    return module && module->zipPack(utf8::FromWide(zipPath), password, patterns, nullptr);
}

bool ZipCompress(const char* zipPath, const char* password, const char* pattern, ...)
{
    if (!zipPath)
        return false;
    std::vector<std::string> patterns;
    patterns.push_back(pattern ? pattern : "");
    va_list args;
    va_start(args, pattern);
    while (const char* next = va_arg(args, const char*)) {
        if (std::strcmp(next, "-1") == 0)
            break;
        patterns.push_back(next);
    }
    va_end(args);
    const FormatsModule* module = Formats();
    return module && module->zipPack(zipPath, password, patterns, nullptr);
}

// Takes no password. The map of ready deflaters is passed by address, so unlike the ZipCompress
// forms the module always receives a non-null map here.
bool ZipCompressWith(const std::string& zipPath, const std::vector<std::string>& patterns,
                     const std::map<std::string, ZipDeflater*>& ready)
{
    const FormatsModule* module = Formats();
    return module && module->zipPack(zipPath, nullptr, patterns, &ready);
}

bool ZipWritePackage(const std::string& zipPath, const std::vector<ZipPackageEntry>& entries)
{
    const FormatsModule* module = Formats();
    return module && module->zipWritePackage(zipPath, entries);
}

bool unzipPackage(char* destDir, const char* zipPath)
{
    const FormatsModule* module = Formats();
    // Each forwarder returns false without touching the archive when the module is unavailable.
    return module && module->unzipPackage(destDir, zipPath);
}
