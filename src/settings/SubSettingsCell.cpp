/*
 * Keeps a sub-page row's title both in its own field and in its label.
 */
#include "settings/SubSettingsCell.h"

#include "platform/ui/Label.h"

SubSettingsCell::SubSettingsCell(const QString& reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, reuseIdentifier)
{
}

void SubSettingsCell::setTitle(const QString& title)
{
    title_ = title;
    textLabel()->setText(title);
}
