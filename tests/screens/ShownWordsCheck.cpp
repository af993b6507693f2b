// Every screenshot a screen test saves is read first: no shown text speaks of the tablet.
#include "platform/ui/Screenshot.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

void collect(View& view, QStringList& texts)
{
    // A hidden or faded-out view ends the walk for its whole subtree, so labels inside a closed
    // panel are not collected. An alpha of 0.005 counts as invisible.
    if (view.isHidden() || view.alpha() < 0.01)
        return;
    if (const QString text = view.accessibilityLabel(); !text.isEmpty())
        texts << text;
    for (const auto& sub : view.subviews())
        collect(*sub, texts);
}

void checkWords(View& view, const QString& name)
{
    QStringList texts;
    collect(view, texts);
    for (const QString& text : texts)
        for (const char* word : {"iPad", "iPhone", "Safari", "Settings.app", "Tap ", "tap on", "App Store",
                                 "Camera Roll", "Photo Albums"})
            EXPECT_FALSE(text.contains(QLatin1String(word)))
                << name.toStdString() << " shows \"" << text.toStdString() << "\"";
}

// Initialising this constant sets the inspector while the program starts, so linking the file in
// is enough.
const bool installed = [] {
    Screenshot::setInspector(checkWords);
    return true;
}();

} // namespace
