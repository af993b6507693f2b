/*
 * Gathers the static helpers that screens share, from error alerts, service and status icons to
 * keyboard geometry, badges, image effects and ready-made cells. The one-argument showError
 * overloads end in showStandardError, which swaps known codes for readable text before the alert
 * goes up. Two things are kept between calls, both in function statics: the last keyboard height
 * for each orientation and one icon cache for each size. notifyOnKBWillShow has to receive the
 * keyboard notifications for the geometry methods to use measured heights; until then they use
 * fixed figures.
 */
#include "shell/GUIUtil.h"

#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "foundation/StringUtil.h"
#include "foundation/Util.h"
#include "model/Account.h"
#include "model/Service.h"
#include "platform/core/Exception.h"
#include "platform/core/Notification.h"
#include "platform/core/NotificationCenter.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "session/OutOfCoverageException.h"
#include "shell/DropDownSectionCell.h"
#include "shell/EditNameValueSelectionCell.h"
#include "shell/GUI.h"
#include "shell/GradientBgView.h"
#include "shell/ImageHelpers.h"
#include "shell/LabelImageCell.h"
#include "shell/LabelNameValueCell.h"
#include "shell/PelluneNavigationController.h"
#include "shell/PopoverControllerPelluneCategory.h"
#include "shell/PopoveredNav.h"
#include "shell/UICache.h"

#include <cmath>

namespace {

const QString kOutOfCoverage = QStringLiteral("out.of.coverage");
const QString kNotLoggedIn = QStringLiteral("not.logged.in");
constexpr qreal kModeIconSide = 13;

// The last keyboard height seen in each orientation. Zero means none has been seen, and readers
// then use a default.
struct KeyboardHeights {
    qreal portrait = 0;
    qreal landscape = 0;
};

KeyboardHeights& keyboardHeights()
{
    static KeyboardHeights heights;
    return heights;
}

// Returns a reference to the pointer itself, so that imageCached can create the cache in its slot
// on first use. Sizes other than 16 and 32 all share the third slot.
GUIUtil::ImageCache*& cacheSlot(int size)
{
    static GUIUtil::ImageCache* caches[3] = {nullptr, nullptr, nullptr};
    return caches[size == 16 ? 0 : size == 32 ? 1 : 2];
}

// The orientation of the application's root screen; a window alone answers by its shape.
InterfaceOrientation applicationOrientation()
{
    Window* window = Window::keyWindow();
    // Without a key window there is nothing to ask, and landscape is assumed.
    if (window == nullptr)
        return InterfaceOrientation::LandscapeLeft;
    if (ViewController* root = window->rootViewController())
        return root->interfaceOrientation();
    return window->interfaceOrientation();
}

// Compares the address with the bottom screen of the stack. A controller outside a navigation
// controller does not count as first.
bool isFirstOfItsStack(const ViewController& controller)
{
    const NavigationController* nav = controller.navigationController();
    return nav != nullptr && !nav->viewControllers().empty() &&
           nav->viewControllers().front().get() == &controller;
}

// The function for the size comes in as a parameter, so the null check stands in one place. A null
// account gives a null image.
Image serviceImage(const Account* account, Image (*bySize)(std::int32_t))
{
    return account != nullptr ? bySize(account->service()) : Image();
}

} // namespace

// Alerts

void GUIUtil::showStandardError(const QString& message)
{
    showError(Util::localizedString(QStringLiteral("error.unable.complete.request"),
                                    QStringLiteral("Unable to complete request")),
              formattedMessage(message));
}

void GUIUtil::showError(const PelluneException& exception)
{
    // Known by its name too: a copy made as the base class keeps it.
    const bool outOfCoverage = dynamic_cast<const OutOfCoverageException*>(&exception) != nullptr ||
                               exception.name() == QLatin1String(OutOfCoverageException::kName);
    // Lack of coverage passes on the code instead of the exception's reason, because
    // formattedMessage looks for that code to find the localized text.
    showStandardError(outOfCoverage ? kOutOfCoverage : exception.reason());
}

void GUIUtil::showError(const std::exception& exception)
{
    // Overloads are chosen by the declared type, so a PelluneException caught as std::exception
    // has to be recognised at run time to get its coverage check.
    if (const auto* known = dynamic_cast<const PelluneException*>(&exception)) {
        showError(*known);
        return;
    }
    showStandardError(QString::fromLocal8Bit(exception.what()));
}

void GUIUtil::showError(const ZWError& error)
{
    showStandardError(error.message());
}

void GUIUtil::showError(const ZWError::PlatformError& error)
{
    showStandardError(error.description);
}

void GUIUtil::showError(const std::exception_ptr& failure)
{
    // Rethrowing a null exception pointer is undefined, so it ends here without an alert.
    if (!failure)
        return;
    // Rethrowing lets the catch clauses sort the failure by type. The first clause that matches
    // wins, so the specific types stand before std::exception, and the last one takes whatever
    // remains, such as a thrown number.
    try {
        std::rethrow_exception(failure);
    } catch (const ZWError& error) {
        showError(error);
    } catch (const ZWError::PlatformError& error) {
        showError(error);
    } catch (const std::exception& exception) {
        showError(exception);
    } catch (...) {
        showStandardError(QStringLiteral("unknown failure"));
    }
}

void GUIUtil::showError(const QString& description)
{
    showStandardError(description);
}

QString GUIUtil::formattedMessage(const QString& message)
{
    // The whole message must equal the code. A longer text that merely contains it is returned
    // unchanged, like any other message.
    if (message == kOutOfCoverage)
        return Util::localizedString(
            QStringLiteral("error.out.of.coverage"),
            QStringLiteral("Network coverage not available, please try the request later..."));
    if (message == kNotLoggedIn)
        return Util::localizedString(QStringLiteral("error.not.logged.in.long"),
                                     QStringLiteral("Not logged in.  Please try logging in first..."));
    return message;
}

void GUIUtil::showError(const QString& title, const QString& message)
{
    auto alert = std::make_shared<AlertView>(title, message, nullptr, QStringLiteral("OK"));
    alert->show();
}

void GUIUtil::showInfo(const QString& title, const QString& message)
{
    // Information and errors share the same alert, so only the words tell them apart.
    showError(title, message);
}

void GUIUtil::comingSoon()
{
    showInfo(Util::localizedString(QStringLiteral("label.coming.soon"), QStringLiteral("Coming Soon")),
             Util::localizedString(QStringLiteral("label.under.construction"),
                                   QStringLiteral("Under Construction...")));
}

// Per-service words

QString GUIUtil::labelForUsername(std::int32_t service)
{
    switch (service) {
    case ServiceAIM:
        return Util::localizedString(QStringLiteral("label.screenname"), QStringLiteral("Screenname"));
    case ServiceICQ:
        return Util::localizedString(QStringLiteral("label.icq.number"), QStringLiteral("ICQ Number"));
    case ServiceYahoo:
        return Util::localizedString(QStringLiteral("label.yahoo.id"), QStringLiteral("Yahoo ID"));
    // Services without a word of their own, such as Jabber and MSN, are asked for a plain
    // username.
    default:
        return Util::localizedString(QStringLiteral("label.username"), QStringLiteral("Username"));
    }
}

QString GUIUtil::exampleForUsername(std::int32_t service)
{
    // Both strings are read as Latin-1, so a sample with characters outside that set would come
    // out garbled.
    const auto text = [](const char* key, const char* value) {
        return Util::localizedString(QString::fromLatin1(key), QString::fromLatin1(value));
    };
    switch (service) {
    case ServiceAIM:
        return text("label.screenname.placeholder", "myscreenname");
    case ServiceGTalk:
        return text("label.gtalk.username.placeholder", "username@gmail.com");
    case ServiceICQ:
        return text("label.icq.number.placeholder", "1234567");
    case ServiceJabber:
        return text("label.jabber.username.placeholder", "username@yourserver.example");
    case ServiceMSN:
        return text("label.msn.username.placeholder", "username@hotmail.com");
    case ServiceMySpace:
        return text("label.myspace.username.placeholder", "username@example.com");
    case ServiceYahoo:
        return text("label.yahoo.username.placeholder", "username@yahoo.com");
    case ServiceFacebook:
        return text("label.facebook.username.placeholder", "username@example.com");
    default:
        return text("label.generic.username.placeholder", "example username");
    }
}

KeyboardType GUIUtil::keyboardTypeForUsername(std::int32_t service)
{
    // An ICQ name is a number, as the sample 1234567 shows, so digits are enough. The other
    // services get the e-mail layout.
    return service == ServiceICQ ? KeyboardType::NumberPad : KeyboardType::EmailAddress;
}

// Status icons

QString GUIUtil::modeImageNameForMode(std::int32_t mode, bool shape)
{
    QString base;
    // Modes 2 and 6 share a picture, as do 4 and 5; 0 and unknown numbers count as offline. Mode 3
    // gives away.png, or away_cb.png with shapes. textColorForMode groups the modes in the same
    // way, so a new mode belongs in both.
    switch (mode) {
    case 1:
        base = QStringLiteral("invisible");
        break;
    case 2:
    case 6:
        base = QStringLiteral("dnd");
        break;
    case 3:
        base = QStringLiteral("away");
        break;
    case 4:
    case 5:
        base = QStringLiteral("online");
        break;
    default:
        base = QStringLiteral("offline");
        break;
    }
    return base + (shape ? QStringLiteral("_cb.png") : QStringLiteral(".png"));
}

QString GUIUtil::modeImageName(const Account& account, bool shape)
{
    const QString suffix = shape ? QStringLiteral("_cb.png") : QStringLiteral(".png");
    // Tested first, so a mobile account shows the mobile icon whatever its mode, and even when it
    // is not online.
    if (account.isMobile())
        return QStringLiteral("mobile") + suffix;
    // An account that is not online counts as mode 0, so a mode it still holds cannot make it look
    // available.
    const std::int32_t mode = account.online() ? account.mode() : 0;
    // Idle replaces the icon in mode 4 only: an idle account in mode 3 still shows as away.
    if (account.online() && mode == 4 && account.isIdle())
        return QStringLiteral("idle") + suffix;
    return modeImageNameForMode(mode, shape);
}

Image GUIUtil::modeImage(const Account* account)
{
    if (account == nullptr)
        return {};
    return Image::named(modeImageName(*account, Preferences::isUsingShapesForStatus()));
}

Image GUIUtil::modeImageForMode(std::int32_t mode)
{
    return modeImageForMode(mode, Preferences::isUsingShapesForStatus());
}

Image GUIUtil::modeImageForMode(std::int32_t mode, bool shape)
{
    return Image::named(modeImageNameForMode(mode, shape));
}

Image GUIUtil::multipleModesImage(const std::vector<std::int32_t>& modes)
{
    if (modes.empty())
        return {};
    // A single icon is returned as it is, with no strip to build and render.
    if (modes.size() == 1)
        return modeImageForMode(modes.front());
    // The icons stand side by side without gaps: three modes give a strip of 39 by 13 with icons
    // at x 0, 13 and 26.
    View strip(QRectF(0, 0, kModeIconSide * qreal(modes.size()), kModeIconSide));
    strip.setOpaque(false);
    strip.setBackgroundColor(Color::clearColor());
    for (size_t i = 0; i < modes.size(); ++i) {
        auto icon =
            std::make_shared<ImageView>(QRectF(kModeIconSide * qreal(i), 0, kModeIconSide, kModeIconSide));
        icon->setImage(modeImageForMode(modes[i]));
        strip.addSubview(icon);
    }
    return ImageHelpers::imageFromUIView(strip);
}

Color GUIUtil::textColorForMode(std::int32_t mode)
{
    switch (mode) {
    case 2:
    case 6:
        return UICache::colorWithRed(0.81f, 0.25f, 0.13f, 1);
    case 3:
        return UICache::colorWithRed(0.74f, 0.59f, 0.11f, 1);
    case 4:
    case 5:
        return UICache::colorWithRed(0.24f, 0.55f, 0.13f, 1);
    // Mode 1, offline and unknown modes are all grey, although mode 1 has an icon of its own.
    default:
        return Color::grayColor();
    }
}

// Service icons

Image GUIUtil::imageCached(std::int32_t service, ImageCache*& cache, const QString& imgNameFormat)
{
    // The pointer comes by reference, so the new cache stays in the caller's slot and is found
    // there by later calls.
    if (cache == nullptr) {
        cache = new ImageCache();
        cache->reserve(10);
    }
    // The key names the service but not the size or the format. Each name format therefore needs a
    // cache of its own, or icons of different sizes would replace one another.
    const QString key = StringFromService(service);
    if (const auto found = cache->constFind(key); found != cache->cend())
        return found.value();
    // The service's name takes the place of %@: for a name abc, big_%@.png becomes big_abc.png.
    // The format is copied first because replace changes the string it is called on.
    Image image = Image::named(QString(imgNameFormat).replace(QLatin1String("%@"), key));
    // A picture that was not found is not stored, so the next call looks for it again.
    if (!image.isNull())
        cache->insert(key, image);
    return image;
}

Image GUIUtil::image16x(std::int32_t service)
{
    // The address book has a file name outside the pattern, so it is fetched by name and does not
    // enter the cache.
    if (service == ServiceAddressBook)
        return Image::named(QStringLiteral("ab_16.png"));
    return imageCached(service, cacheSlot(16), QStringLiteral("%@.png"));
}

Image GUIUtil::image32x(std::int32_t service)
{
    if (service == ServiceAddressBook)
        return Image::named(QStringLiteral("ab_32.png"));
    return imageCached(service, cacheSlot(32), QStringLiteral("%@_32.png"));
}

Image GUIUtil::image48x(std::int32_t service)
{
    if (service == ServiceAddressBook)
        return Image::named(QStringLiteral("ab_48.png"));
    return imageCached(service, cacheSlot(48), QStringLiteral("big_%@.png"));
}

Image GUIUtil::serviceImage16x(const Account* account)
{
    return serviceImage(account, &GUIUtil::image16x);
}

Image GUIUtil::serviceImage32x(const Account* account)
{
    return serviceImage(account, &GUIUtil::image32x);
}

Image GUIUtil::serviceImage48x(const Account* account)
{
    return serviceImage(account, &GUIUtil::image48x);
}

const GUIUtil::ImageCache* GUIUtil::imageCache(int size)
{
    // Null until an icon of that size has been asked for through the cache.
    return cacheSlot(size);
}

// Action sheets and edit screens

void GUIUtil::showActionSheet(ActionSheet& sheet, BarButtonItem* sender)
{
    // The overload without an anchor posts the launch notice itself, so returning here keeps it to
    // one notice for each sheet.
    if (sender == nullptr) {
        showActionSheet(sheet);
        return;
    }
    NotificationCenter::defaultCenter().post(PellunePopoverLaunchingNotification, &sheet);
    sheet.showFromBarButtonItem(sender, true);
}

void GUIUtil::showActionSheet(ActionSheet& sheet, View* sender)
{
    if (sender == nullptr) {
        showActionSheet(sheet);
        return;
    }
    // Taken before the notice closes a popover the sender may be in.
    const PopoverAnchor anchor = PopoverController::anchorOutsidePopovers(sender->bounds(), sender);
    NotificationCenter::defaultCenter().post(PellunePopoverLaunchingNotification, &sheet);
    // The anchor holds its targets weakly. If they were destroyed when the popover closed, both
    // locks give null and no sheet is shown.
    if (const std::shared_ptr<BarButtonItem> item = anchor.item.lock())
        sheet.showFromBarButtonItem(item.get(), true);
    else if (const std::shared_ptr<View> view = anchor.view.lock())
        sheet.showFromRect(anchor.rect, view.get(), true);
}

void GUIUtil::showActionSheet(ActionSheet& sheet)
{
    NotificationCenter::defaultCenter().post(PellunePopoverLaunchingNotification, &sheet);
    sheet.showInView(Window::keyWindow());
}

void GUIUtil::closeEditViewControllerForModal(ViewController& controller, bool dismissModalOnlyIfRoot)
{
    // With the flag set, a popover or modal presentation goes only when this is the bottom screen
    // of its stack. A second screen inside a popover fails this test, skips both dismissals and is
    // popped at the end, which leaves the popover open on the first screen.
    const bool mayDismiss = !dismissModalOnlyIfRoot || isFirstOfItsStack(controller);
    // The popover is tried first, so an editor in a popover closes that and the modal check is not
    // reached.
    if (PopoverController* popover = PopoveredNav::currentPopover(controller);
        popover != nullptr && mayDismiss) {
        popover->dismissPopover(true);
        return;
    }
    NavigationController* nav = controller.navigationController();
    // A true answer implies that there is a navigation controller, which is why nav is used below
    // without its own null check.
    if (isEditViewControllerModal(controller) && mayDismiss) {
        nav->dismissModalViewController(true);
        return;
    }
    // Only the screen itself goes: one that is no longer on top (closed already, or covered by
    // another) leaves the stack as it is.
    if (nav != nullptr && nav->topViewController() == &controller)
        nav->popViewController(true);
}

bool GUIUtil::isEditViewControllerModal(const ViewController& controller)
{
    const NavigationController* nav = controller.navigationController();
    if (nav == nullptr || nav->parentViewController() == nullptr)
        return false;
    // The presentation must be the editor's own: a container that presents something else
    // is no reason to dismiss.
    return nav->parentViewController()->modalViewController() == nav;
}

std::shared_ptr<PelluneNavigationController>
GUIUtil::navigationControllerPelluneStyle(const std::shared_ptr<ViewController>& root)
{
    return std::make_shared<PelluneNavigationController>(root);
}

// Keyboard geometry

void GUIUtil::notifyOnKBWillShow(const Notification& notification)
{
    // A notification without the frame gives an empty rectangle and so a height of 0, which the
    // readers take as not yet measured.
    const qreal height = notification.userInfoValue<QRectF>(KeyboardFrameEndUserInfoKey, QRectF()).height();
    // The height is filed under the orientation at the time of the notice; the other orientation
    // keeps its own figure.
    if (interfaceOrientationIsPortrait(applicationOrientation()))
        keyboardHeights().portrait = height;
    else
        keyboardHeights().landscape = height;
}

qreal GUIUtil::keyboardHeightForController(const ViewController*)
{
    // The controller argument plays no part: the application's orientation decides which height is
    // used.
    if (interfaceOrientationIsPortrait(applicationOrientation())) {
        const qreal h = keyboardHeights().portrait;
        return h != 0 ? h : kDefaultKeyboardHeightPortrait;
    }
    const qreal h = keyboardHeights().landscape;
    return h != 0 ? h : kDefaultKeyboardHeightLandscape;
}

qreal GUIUtil::keyboardTopYInWindow(const ViewController*)
{
    // Works from fixed screen heights of 1024 in portrait and 768 in landscape, not from the
    // window. A measured keyboard of 300 gives 724 or 468. The figures 760 and 416 serve until a
    // height is known.
    if (interfaceOrientationIsPortrait(applicationOrientation())) {
        const qreal h = keyboardHeights().portrait;
        return h != 0 ? 1024 - h : 760;
    }
    const qreal h = keyboardHeights().landscape;
    return h != 0 ? 768 - h : 416;
}

qreal GUIUtil::visibleBottomPositionForViewWithKBUp(const View& view, const ViewController* controller)
{
    // A view that is not in a window is measured against the key window instead.
    Window* window = view.window() != nullptr ? view.window() : Window::keyWindow();
    const qreal top = view.convertPointToView(QPointF(0, 0), window).y();
    const qreal screenHeight =
        window != nullptr ? window->bounds().height() : Window::defaultScreenBounds().height();
    // A remembered height counts only while the keyboard is up; otherwise the visible area reaches
    // down to the bottom of the window.
    const qreal keyboard = Keyboard::isShown() ? keyboardHeightForController(controller) : 0;
    const qreal bottom = screenHeight - keyboard;
    Log::debug([&] {
        return QStringLiteral("top: %1, bottom: %2")
            .arg(QString::number(top, 'f', 6), QString::number(bottom, 'f', 6));
    });
    // The height left between the view's top and the keyboard. In a window 1024 high with a
    // keyboard of 264, a view whose top is at 100 gets 760 - 100 = 660. A top at 800 gives -40, so
    // callers must expect negative results.
    return bottom - top;
}

QRectF GUIUtil::visibleViewBoundsForView(const View& view, const ViewController* controller, bool keyboardUp)
{
    QRectF bounds = view.bounds();
    // Only the height changes. It becomes the distance down to the keyboard, which may be more
    // than the view's own height.
    if (keyboardUp)
        bounds.setHeight(visibleBottomPositionForViewWithKBUp(view, controller));
    return bounds;
}

void GUIUtil::repositionScrollViewInsetsWithKeyboardUp(bool keyboardUp, ScrollView& scrollView,
                                                       const ViewController* controller)
{
    // Starts from the present insets, so the top, left and right ones are kept and only the bottom
    // one is replaced.
    EdgeInsets insets = scrollView.contentInset();
    // The inset is the part of the scroll view that the keyboard covers. Unscrolled, 800 high and
    // with 660 visible, it gets 800 - 660 = 140. The content offset is taken off the measured
    // distance because point (0, 0) of a scroll view moves with its content.
    if (keyboardUp)
        insets.bottom =
            scrollView.bounds().height() -
            (visibleBottomPositionForViewWithKBUp(scrollView, controller) - scrollView.contentOffset().y());
    else
        insets.bottom = 0;
    // Never a negative inset: a view that ends above the keyboard has nothing to make room for.
    insets.bottom = std::max<double>(0, insets.bottom);
    scrollView.setContentInset(insets);
    // The indicators get the same insets, so they too end above the keyboard.
    scrollView.setScrollIndicatorInsets(insets);
    scrollView.flashScrollIndicators();
}

void GUIUtil::checkTableViewControllerOffsetForTransluscentTopBar(TableViewController& controller,
                                                                  const EdgeInsets& defaultInset)
{
    NavigationController* nav = controller.navigationController();
    // Only a translucent bar has content running beneath it, so for other styles the table is left
    // alone.
    if (nav == nullptr || nav->navigationBar()->barStyle() != BarStyle::BlackTranslucent)
        return;
    const qreal h = nav->navigationBar()->frame().height();
    TableView* table = controller.tableView();
    // Moves the visible area up by the height of the bar: with a bar of 44 it starts at y -44, and
    // the first row appears below the bar, not under it.
    table->setBounds(QRectF(0, -h, table->bounds().width(), table->bounds().height()));
    // Built from the given default and not from the table's present inset, so calling this again
    // does not add the bar's height twice.
    EdgeInsets insets = defaultInset;
    insets.top += h;
    table->setContentInset(insets);
}

bool GUIUtil::isSuperScrollViewDecelerating(const View& view)
{
    // The search starts at the parent, so a scroll view passed in is not tested itself. The
    // nearest scroll view above decides alone, even if one further out is still moving.
    for (View* v = view.superview(); v != nullptr; v = v->superview())
        if (auto* scroll = dynamic_cast<ScrollView*>(v))
            return scroll->isDecelerating();
    return false;
}

bool GUIUtil::isMenuVisible()
{
    return MenuController::sharedMenuController().isMenuVisible();
}

void GUIUtil::resetKeyboardHeights()
{
    // Zero brings back the default heights until the next keyboard notification.
    keyboardHeights() = KeyboardHeights();
}

// Badges and images

QSizeF GUIUtil::badgeSize(qreal textWidth, bool circle, bool large)
{
    // Short texts get a fixed minimum width so that the badge stays round, and longer ones grow
    // with the text. A circle badge with text 10 wide is 18 wide, with 15 it is 22 and with 25 it
    // is 33.
    if (circle) {
        const qreal width = textWidth < 12 ? 18 : textWidth <= 18 ? 22 : textWidth + 8;
        return QSizeF(width, 18);
    }
    // Reached only when the badge is not a circle. Text 20 wide gives 27 and text 30 wide gives
    // 34.
    if (large)
        return QSizeF(textWidth < 23 ? 27 : textWidth + 4, 19);
    return QSizeF(textWidth < 19 ? 22 : textWidth + 4, 16);
}

Font GUIUtil::badgeFont(bool circle, bool large)
{
    // The circle is tested before large, as in badgeSize, so font and size agree when both flags
    // are set.
    return UICache::boldSystemFontOfSize(circle ? 11 : large ? 14 : 12);
}

void GUIUtil::paintBadgeCount(Graphics& g, int count, const Color& color, const Color& backgroundColor,
                              const QPointF& center, bool circle, bool large, bool shadow)
{
    const QString text = stringFromInt(count);
    const Font font = badgeFont(circle, large);
    const QSizeF size = badgeSize(StringDrawing::sizeWithFont(text, font).width(), circle, large);
    // Half the size is cut to whole points, so the corner stays on whole points when the centre
    // does: a width of 27 moves it left by 13.
    QRectF rect(center.x() - std::trunc(size.width() / 2), center.y() - std::trunc(size.height() / 2),
                size.width(), size.height());
    // The state is saved around the first fill only, so the shadow falls from the outer shape and
    // not from the inner fill or the digits.
    if (shadow) {
        g.saveGState();
        g.setShadow(QSizeF(0, 2), 2);
    }
    // A radius of half the height gives fully round ends. For a circle badge this first shape
    // takes the text colour, since it becomes the ring.
    GUI::fill(g, rect, float(rect.height() / 2), circle ? color : backgroundColor);
    if (shadow)
        g.restoreGState();
    if (circle) {
        // Shrinking by 2 on each side leaves a ring 2 points wide. The inner shape is then 14
        // high, and its radius of 18 / 2 - 2 = 7 is again half its height.
        rect.adjust(2, 2, -2, -2);
        GUI::fill(g, rect, float(size.height() / 2 - 2), backgroundColor);
    }
    // The fill colour has to be set again, because the shapes above left theirs in the context.
    g.setFillColor(color);
    StringDrawing::drawInRect(g, text, rect, font, LineBreakMode::WordWrap, TextAlignment::Center);
}

QImage AEViewCreateGradientImage(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    QImage image(width, height, QImage::Format_Grayscale8);
    if (image.isNull())
        return {};
    for (int y = 0; y < height; ++y) {
        // Fades from 255 in the top row to 0 in the bottom one: a height of 5 gives 255, 191, 128,
        // 64 and 0. A single row is handled apart, since it would divide by zero.
        const int level = height == 1 ? 255 : int(std::lround(255.0 * (height - 1 - y) / (height - 1)));
        // Filled row by row through scanLine, because Qt pads each row to a multiple of 4 bytes
        // and the rows need not follow one another directly.
        std::fill_n(image.scanLine(y), width, uchar(level));
    }
    return image;
}

Image GUIUtil::reflectedImageForView(View& view, unsigned height)
{
    const int width = int(std::trunc(view.bounds().width()));
    const int h = int(height);
    if (width <= 0 || h <= 0)
        return {};
    // Rendered at scale 1, so one pixel stands for one point and the sizes below can be used as
    // they are.
    const QImage rendered = view.renderImage(1).qimage();
    if (rendered.isNull())
        return {};
    // The reflection starts from the lowest rows of the view: for 100 rows and a height of 30 it
    // takes rows 70 to 99. Mirrored, row 99 comes first, next to the edge it reflects.
    const int from = std::max(0, rendered.height() - h);
    QImage reflection =
        rendered.copy(0, from, width, h).convertToFormat(QImage::Format_ARGB32).mirrored(false, true);
    // One pixel of width is enough, as the level is the same all along a row.
    const QImage mask = AEViewCreateGradientImage(1, h);
    if (reflection.isNull() || mask.isNull())
        return {};
    for (int y = 0; y < reflection.height(); ++y) {
        // The grey level of the row scales the alpha, so the reflection is strongest at the top
        // and gone at the bottom. The colours can stay as they are only because ARGB32 is not
        // premultiplied.
        const int level = mask.constScanLine(y)[0];
        auto* row = reinterpret_cast<QRgb*>(reflection.scanLine(y));
        for (int x = 0; x < reflection.width(); ++x)
            row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), qAlpha(row[x]) * level / 255);
    }
    return Image(reflection.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

std::shared_ptr<GradientBgView> GUIUtil::shadowLayerWithWidth(qreal width, const Color& backgroundColor,
                                                              const Color& darkColor)
{
    // The far end is the background colour with no alpha, so the layer fades out completely over
    // its 16 points whatever lies behind it.
    auto layer = std::make_shared<GradientBgView>(
        QRectF(0, 0, width, 16), Gradient(QList<Color>{darkColor, backgroundColor.withAlpha(0)}));
    layer->setOpaque(false);
    layer->setBackgroundColor(Color::clearColor());
    return layer;
}

QString GUIUtil::colorToString(const Color& color)
{
    const auto part = [](qreal c) {
        // The fraction is cut off, not rounded: 0.5 gives 127, written 7F. Padding to two digits
        // keeps the result at six, so a colour of 1, 0.5, 0 becomes FF7F00.
        return QStringLiteral("%1").arg(int(c * 255), 2, 16, QLatin1Char('0')).toUpper();
    };
    // Alpha is left out, so colours that differ only in transparency give the same string.
    return part(color.red()) + part(color.green()) + part(color.blue());
}

// Cells and setters

std::shared_ptr<TableViewCell> GUIUtil::tableViewCellWithTitle(const QString& title,
                                                               const QString& reuseIdentifier)
{
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, reuseIdentifier);
    cell->textLabel()->setText(title);
    cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    cell->textLabel()->setFont(UICache::boldSystemFontOfSize(16));
    return cell;
}

std::shared_ptr<LabelNameValueCell> GUIUtil::createLabelCellNamed(const QString& name, const QString& value,
                                                                  const QString& key, bool multiLine)
{
    // The key serves twice, as the reuse identifier here and as the cell's own key below.
    auto cell = std::make_shared<LabelNameValueCell>(QRectF(), key);
    cell->setNameString(name);
    cell->setKey(key);
    cell->setValueString(value);
    cell->setMultiline(multiLine);
    return cell;
}

std::shared_ptr<EditNameValueSelectionCell> GUIUtil::createSelectionCellNamed(const QString& name,
                                                                              const QString& value,
                                                                              const QString& key,
                                                                              bool multiLine)
{
    auto cell = std::make_shared<EditNameValueSelectionCell>(QRectF(), QString());
    cell->setNameString(name);
    cell->setKey(key);
    cell->setValueString(value);
    cell->setMultiline(multiLine);
    return cell;
}

std::shared_ptr<LabelImageCell>
GUIUtil::createImageCellNamed(const QString& name, const QByteArray& imageData, const QString& key, bool)
{
    auto cell = std::make_shared<LabelImageCell>(QRectF(), key, imageData);
    cell->setNameString(name);
    cell->setKey(key);
    return cell;
}

std::shared_ptr<ActionCell> GUIUtil::makeButtonCell(const QString& title, std::any contextObject,
                                                    ActionCell::Action action)
{
    auto cell = std::make_shared<ActionCell>(QRectF(), QString());
    cell->textLabel()->setText(title);
    // The context and the action were taken by value and are moved on, so the cell gets them
    // without a further copy.
    cell->setContextObject(std::move(contextObject));
    cell->setAction(std::move(action));
    return cell;
}

std::shared_ptr<DropDownSectionCell> GUIUtil::createSectionCell(const QString& title,
                                                                const QString& reuseIdentifier)
{
    auto cell = std::make_shared<DropDownSectionCell>(TableViewCellStyle::Default, reuseIdentifier);
    cell->setNameString(title);
    cell->name()->setFont(UICache::boldSystemFontOfSize(16));
    cell->name()->setHighlightedTextColor(Color::whiteColor());
    cell->setAlignOutside(true);
    // A new section starts closed; showing it open takes a separate setOpen call.
    cell->setOpen(false);
    return cell;
}

std::shared_ptr<Button> GUIUtil::buttonRoundedRect()
{
    return Button::buttonWithType(ButtonType::RoundedRect);
}

void GUIUtil::setTitleShadowOffset(const QSizeF& offset, Button& button)
{
    button.setTitleShadowOffset(offset);
}

void GUIUtil::setFont(const Font& font, Button& button)
{
    // A button's font belongs to its title label, while the overload for cells sets that of the
    // text label.
    button.titleLabel()->setFont(font);
}

void GUIUtil::setText(const QString& text, TableViewCell& cell)
{
    cell.textLabel()->setText(text);
}

void GUIUtil::setTextColor(const Color& color, TableViewCell& cell)
{
    cell.textLabel()->setTextColor(color);
}

void GUIUtil::setFont(const Font& font, TableViewCell& cell)
{
    cell.textLabel()->setFont(font);
}

void GUIUtil::setImage(const Image& image, TableViewCell& cell)
{
    cell.imageView()->setImage(image);
}

void GUIUtil::setEditingAccessoryType(TableViewCellAccessoryType type, TableViewCell& cell)
{
    // Separate from the accessory that tableViewCellWithTitle sets: this one applies while the
    // table is being edited.
    cell.setEditingAccessoryType(type);
}
