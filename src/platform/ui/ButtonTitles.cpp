/*
 * Keeps the titles in a growing list whose positions are the button indexes; firstOtherIndex gives
 * -1 when no ordinary button is left.
 */
#include "platform/ui/ButtonTitles.h"

int ButtonTitles::add(const QString& title)
{
    titles_.push_back(title);
    return count() - 1;
}

QString ButtonTitles::at(int index) const
{
    return valid(index) >= 0 ? titles_[size_t(index)] : QString();
}

int ButtonTitles::firstOtherIndex() const
{
    for (int i = 0; i < count(); ++i)
        if (i != cancel_ && i != destructive_)
            return i;
    return -1;
}
