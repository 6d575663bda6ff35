// Converts one PDF into a packed SWF through the program's SWF route, as a
// conversion of the desktop program does, for the tests that run several
// programs at once. usage: folvane_swf_child SOURCE OUTPUT; exits with 0
// when the SWF was written, 1 when not, 2 on a usage error.
#include "app/convertjob.h"
#include "app/jobroutes.h"

#include <QFile>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    ConvertJob job;
    job.settings.OutputFormat = 5;
    stru_ItemData item;
    item.rowNumber = 1;
    item.source = QFile::decodeName(argv[1]).toStdWString();
    job.items.push_back(item);
    const std::wstring output = QFile::decodeName(argv[2]).toStdWString();
    return ConvertItemToSwf(output, 0, &job, item.source, std::wstring(), std::string()) ? 0 : 1;
}
