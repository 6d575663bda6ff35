// Loading the typesetting module.
#include "engine/topdf/typesetmodule.h"

#include "engine/layout/moduleloader.h"

const TypesetModule* Typeset()
{
    // A function-local static, so the module is loaded once per process under the language's
    // thread-safe initialisation. A failed load stays null and is never retried.
    static const auto* const module = static_cast<const TypesetModule*>(
        LoadEngineModule(kTypesetModuleFile, "TrancelTypesetModule", kTypesetModuleVersion,
                         "PDF files typeset from Office files are not available"));
    return module;
}
