#include "foundation/Util.h"

#include "platform/core/Paths.h"

QString Util::docPath()
{
    return Paths::documentsPath();
}
