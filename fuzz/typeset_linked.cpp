// The typesetting module linked into the program: its table without
// loading it.
#include "engine/topdf/typesetmodule.h"

const TypesetModule* Typeset()
{
    return TrancelTypesetModule();
}
