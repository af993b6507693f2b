#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ControlTypes.h"
#include "platform/ui/TableViewTypes.h"
#include "platform/ui/TextInputTraits.h"
#include "session/ZWError.h"
#include "shell/ActionCell.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <any>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

class Account;
class ActionSheet;
class BarButtonItem;
class Button;
class DropDownSectionCell;
class EditNameValueSelectionCell;
class LabelImageCell;
class LabelNameValueCell;
class GradientBgView;
class Graphics;
class Notification;
class PelluneNavigationController;
class PelluneException;
class ScrollView;
class TableViewCell;
class TableViewController;
class View;
class ViewController;

// The interface kit's toolbox, shared by every screen so they look and behave alike: the error
// and info alerts, the per-service words of account forms, status and service icons, action
// sheets announced before they show, the keyboard's geometry, the count badge, a few cell
// makers and setters, and closing an edit screen however it was shown.
//
// The application window is the key window; it stands for the whole screen.
class GUIUtil {
public:
    using ImageCache = QHash<QString, Image>;

    // Alerts. The standard error alert is titled "Unable to complete request" and shows what
    // failed, through formattedMessage.
    static void showError(const PelluneException& exception);
    static void showError(const std::exception& exception);
    static void showError(const ZWError& error);
    static void showError(const ZWError::PlatformError& error);
    // Whatever is in flight (for catch (...)).
    static void showError(const std::exception_ptr& failure);
    // Anything else, by its description.
    static void showError(const QString& description);
    static QString formattedMessage(const QString& message);
    // No delegate, one "OK" button.
    static void showError(const QString& title, const QString& message);
    static void showInfo(const QString& title, const QString& message);
    static void comingSoon();

    // The words of the user-name field of an account form, by service.
    static QString labelForUsername(std::int32_t service);
    static QString exampleForUsername(std::int32_t service);
    static KeyboardType keyboardTypeForUsername(std::int32_t service);

    // Status icons: the account's (mobile, idle or its mode when online, else offline), a
    // mode's in the set the shapes setting chooses, or in the given set. Null for no account.
    static Image modeImage(const Account* account);
    static Image modeImageForMode(std::int32_t mode);
    static Image modeImageForMode(std::int32_t mode, bool shape);
    // The file names behind them.
    static QString modeImageName(const Account& account, bool shape);
    static QString modeImageNameForMode(std::int32_t mode, bool shape);
    // The modes' icons side by side, 13 points each; null for none.
    static Image multipleModesImage(const std::vector<std::int32_t>& modes);
    static Color textColorForMode(std::int32_t mode);
    static bool paintServiceIcons() { return true; }

    // Service icons of 16, 32 and 48 points, kept per size once loaded (the address book's
    // fixed pictures are not kept).
    static Image image16x(std::int32_t service);
    static Image image32x(std::int32_t service);
    static Image image48x(std::int32_t service);
    static Image serviceImage16x(const Account* account);
    static Image serviceImage32x(const Account* account);
    static Image serviceImage48x(const Account* account);
    static Image imageCached(std::int32_t service, ImageCache*& cache, const QString& imgNameFormat);
    // The cache of a size (16, 32 or 48); null until first used.
    static const ImageCache* imageCache(int size);

    // Announces the sheet ("PellunePopoverLaunching") and shows it from the item, from the
    // view's bounds, or in the application window.
    static void showActionSheet(ActionSheet& sheet, BarButtonItem* sender);
    static void showActionSheet(ActionSheet& sheet, View* sender);
    static void showActionSheet(ActionSheet& sheet);

    // Closes an edit screen: its popover, else its modal presentation, else it is popped. With
    // dismissModalOnlyIfRoot, a popover or presentation goes only when the screen is the first
    // of its stack. A screen that is on no stack and shown nowhere stays as it is.
    static void closeEditViewControllerForModal(ViewController& controller, bool dismissModalOnlyIfRoot);
    static bool isEditViewControllerModal(const ViewController& controller);
    static std::shared_ptr<PelluneNavigationController>
    navigationControllerPelluneStyle(const std::shared_ptr<ViewController>& root);

    // Keyboard geometry. The height last announced for each orientation; a keyboard not yet
    // seen counts as the tablet's (264 portrait, 352 landscape).
    static constexpr qreal kDefaultKeyboardHeightPortrait = 264;
    static constexpr qreal kDefaultKeyboardHeightLandscape = 352;
    static void notifyOnKBWillShow(const Notification& notification);
    static qreal keyboardHeightForController(const ViewController* controller);
    static qreal keyboardTopYInWindow(const ViewController* controller);
    // The part of the view above the keyboard. Without a keyboard on screen (the desktop, unless
    // a test simulates one) nothing is covered.
    static qreal visibleBottomPositionForViewWithKBUp(const View& view, const ViewController* controller);
    static QRectF visibleViewBoundsForView(const View& view, const ViewController* controller,
                                           bool keyboardUp);
    static void repositionScrollViewInsetsWithKeyboardUp(bool keyboardUp, ScrollView& scrollView,
                                                         const ViewController* controller);
    static void checkTableViewControllerOffsetForTransluscentTopBar(TableViewController& controller,
                                                                    const EdgeInsets& defaultInset);
    static qreal navbarHeightForController(const ViewController*) { return 44; }
    static bool isSuperScrollViewDecelerating(const View& view);
    static bool isMenuVisible();
    // For tests: forget the heights seen.
    static void resetKeyboardHeights();

    // The count badge: a ring (circle) or a pill (normal or large) centred at the point.
    static QSizeF badgeSize(qreal textWidth, bool circle, bool large);
    static Font badgeFont(bool circle, bool large);
    static void paintBadgeCount(Graphics& g, int count, const Color& color, const Color& backgroundColor,
                                const QPointF& center, bool circle, bool large, bool shadow);

    // The bottom rows of the view mirrored, fading from opaque to clear.
    static Image reflectedImageForView(View& view, unsigned height);
    static std::shared_ptr<GradientBgView> shadowLayerWithWidth(qreal width, const Color& backgroundColor,
                                                                const Color& darkColor);
    static QString colorToString(const Color& color);

    static std::shared_ptr<TableViewCell> tableViewCellWithTitle(const QString& title,
                                                                 const QString& reuseIdentifier);
    // The rows of detail and settings tables; the key names the row (and reuses the label
    // rows).
    static std::shared_ptr<LabelNameValueCell> createLabelCellNamed(const QString& name, const QString& value,
                                                                    const QString& key, bool multiLine);
    static std::shared_ptr<EditNameValueSelectionCell>
    createSelectionCellNamed(const QString& name, const QString& value, const QString& key, bool multiLine);
    static std::shared_ptr<LabelImageCell> createImageCellNamed(const QString& name,
                                                                const QByteArray& imageData,
                                                                const QString& key, bool multiLine);
    // The target is watched, not held.
    template <class T>
    static std::shared_ptr<ActionCell> createButtonCellWithTitle(const QString& title, std::any contextObject,
                                                                 const std::shared_ptr<T>& target,
                                                                 ActionCell::Action action)
    {
        std::shared_ptr<ActionCell> cell = makeButtonCell(title, std::move(contextObject), std::move(action));
        cell->setTarget(target);
        return cell;
    }
    static std::shared_ptr<DropDownSectionCell> createSectionCell(const QString& title,
                                                                  const QString& reuseIdentifier = QString());

    static std::shared_ptr<Button> buttonRoundedRect();
    static void setTitleShadowOffset(const QSizeF& offset, Button& button);
    static void setFont(const Font& font, Button& button);
    static void setText(const QString& text, TableViewCell& cell);
    static void setTextColor(const Color& color, TableViewCell& cell);
    static void setFont(const Font& font, TableViewCell& cell);
    static void setImage(const Image& image, TableViewCell& cell);
    static void setEditingAccessoryType(TableViewCellAccessoryType type, TableViewCell& cell);

private:
    static void showStandardError(const QString& message);
    static std::shared_ptr<ActionCell> makeButtonCell(const QString& title, std::any contextObject,
                                                      ActionCell::Action action);
};

// A vertical gradient from black in the bottom row to white in the top row, 8-bit grey without
// alpha; null when the bitmap cannot be made.
QImage AEViewCreateGradientImage(int width, int height);
