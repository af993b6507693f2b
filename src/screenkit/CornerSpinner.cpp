/*
 * Creates a spinner and pins it to a view's top right corner. It is sized before placing, because
 * the position depends on its width.
 */
#include "screenkit/CornerSpinner.h"

#include "platform/ui/ActivityIndicator.h"

std::shared_ptr<ActivityIndicator> CornerSpinner::addTo(View& view, ActivityIndicatorStyle style)
{
    auto spinner = std::make_shared<ActivityIndicator>(style);
    spinner->setHidesWhenStopped(true);
    spinner->sizeToFit();
    place(*spinner, view);
    return spinner;
}

void CornerSpinner::place(ActivityIndicator& spinner, View& view)
{
    const QSizeF size = spinner.bounds().size();
    // In a view 320 wide, a 20-point spinner starts at 320 - 20 - 10 = 290.
    spinner.setFrame(QRectF(view.bounds().width() - size.width() - 10, 10, size.width(), size.height()));
    // The flexible left and bottom margins take up any resizing.
    spinner.setAutoresizingMask(FlexibleLeftMargin | FlexibleBottomMargin);
    view.addSubview(spinner.shared_from_this());
}
