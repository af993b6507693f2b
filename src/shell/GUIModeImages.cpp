/*
 * Answers the model's requests for status icons by asking StatusIcons for them.
 */
#include "shell/GUIModeImages.h"

#include "shell/StatusIcons.h"

void GUIModeImages::install()
{
    ModeImagePort::install(std::make_shared<GUIModeImages>());
}

Image GUIModeImages::modeImage(const Account* account)
{
    return StatusIcons::modeImage(account);
}
