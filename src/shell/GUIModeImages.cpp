#include "shell/GUIModeImages.h"

#include "shell/GUIUtil.h"

void GUIModeImages::install()
{
    ModeImagePort::install(std::make_shared<GUIModeImages>());
}

Image GUIModeImages::modeImage(const Account* account)
{
    return GUIUtil::modeImage(account);
}
