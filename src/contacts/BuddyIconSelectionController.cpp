/*
 * Lets the user choose an icon for an account from recent icons, the camera or the photo albums,
 * and hands the image bytes to the account editor. The editor is held weakly and also supplies the
 * account, whose service decides the size and format of the icon. Thumbnails are rebuilt as a
 * whole by updateIcons, either for this account alone or with the other accounts' icons added. A
 * tapped icon is sent as it is or converted first, while a picture from the camera or albums is
 * always converted. Both ways end in sendToEditor.
 */
#include "contacts/BuddyIconSelectionController.h"

#include "contacts/BuddyIconSelectionDelegate.h"
#include "contacts/IconButton.h"
#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/Icon.h"
#include "model/IconHistory.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "shell/Alerts.h"
#include "shell/BackgroundsAndColors.h"
#include "shell/CellFactory.h"
#include "shell/EditScreenCloser.h"
#include "shell/ImageHelpers.h"
#include "shell/PopoverControllerPelluneCategory.h"
#include "shell/PopoveredNav.h"
#include "shell/ServiceIcons.h"
#include "shell/UICache.h"

#include <QBuffer>
#include <QPainter>

#include <cmath>

namespace {

constexpr const char* kClassName = "BuddyIconSelectionController";
// Shared by both rebuilds, the one that shows all accounts' icons and the one that goes back to
// this account's.
const QString kRebuildKey = QStringLiteral("rebuildIcons");

} // namespace

// The account comes from the editor, if that implements the delegate interface. Without an account
// there are no recent icons, and doSelectIcon and processAndSetImage return without sending
// anything.
BuddyIconSelectionController::BuddyIconSelectionController(const std::shared_ptr<ViewController>& accountController)
    : accountController_(accountController)
{
    InstanceCount::created(kClassName);
    if (auto* editor = dynamic_cast<BuddyIconSelectionDelegate*>(accountController.get()))
        userAccount_ = editor->userAccount();
    setTitle(localized("title.set.buddy.icon", "Set Buddy Icon"));

    // Only shows the service's image and has no action, hence no highlight on touch. The insets
    // leave exactly the image's size: 40 - 8 - 8 = 24 wide and 30 - 3 - 3 = 24 high.
    auto serviceButton = std::make_shared<Button>(ButtonType::Custom, QRectF(0, 0, 40, 30));
    serviceButton->setContentEdgeInsets(EdgeInsets{3, 8, 3, 8});
    serviceButton->setAdjustsImageWhenHighlighted(false);
    serviceButton->setShowsTouchWhenHighlighted(false);
    serviceButton->setImage(ImageHelpers::imageScaledKeepingAspectRatioForSize(
        ServiceIcons::serviceImage48x(userAccount_.get()), QSizeF(24, 24)));
    navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(serviceButton));
    navigationItem()->setLeftBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Cancel, [this](BarButtonItem*) { doCancel(); }, lifetime()));
}

BuddyIconSelectionController::~BuddyIconSelectionController()
{
    // The picker holds a plain pointer to this screen and, being a member, is destroyed only after
    // this body has run. Clearing the delegate keeps it from calling back into a screen that is
    // going away.
    if (picker_)
        picker_->setDelegate(nullptr);
    InstanceCount::destroyed(kClassName);
}

// Icons

QList<std::shared_ptr<Icon>> BuddyIconSelectionController::recentItems(const std::shared_ptr<UserAccount>& account)
{
    if (!account)
        return {};
    QList<std::shared_ptr<Icon>> icons = IconHistory::iconHistoryForOwner(account)->icons();
    // The icon in use goes first and appears once, even if the history has it elsewhere: history
    // A, B, C with B in use gives B, A, C. Icons are matched by hash, as equal pictures may be
    // separate objects. The list is a copy, so the stored history keeps its order.
    const std::shared_ptr<Icon> current = Icon::iconForUserAccount(*account);
    if (current && !current->isNoIcon()) {
        icons.removeIf([&](const std::shared_ptr<Icon>& icon) { return icon->hash() == current->hash(); });
        icons.prepend(current);
    }
    return icons;
}

// Longest side in pixels, and whether the icon is sent as JPEG rather than PNG. doSelectIcon also
// compares these limits to decide whether one account's icon can be sent unchanged for another.
BuddyIconSelectionController::IconLimits BuddyIconSelectionController::iconLimits(const UserAccount& account)
{
    if (account.isOSCAR())
        return {64, true};
    if (account.isGTalk())
        return {32, false};
    return {128, false};
}

// Returns the picture encoded for the account's service, or empty data if the picture is null. It
// is converted to 32 bits, shrunk if needed, flattened onto white if JPEG is wanted, and then
// encoded.
QByteArray BuddyIconSelectionController::preparedIconData(const QImage& image, const UserAccount& account)
{
    if (image.isNull())
        return {};
    const IconLimits limits = iconLimits(account);
    // Scaling keeps a palette or 1-bit picture in its format, and so dithers it: work in 32 bits.
    const QImage deep = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                        : QImage::Format_RGB32);
    QImage fitted = deep;
    // Pictures are only ever shrunk, never enlarged, and keep their proportions: 640 x 480 with a
    // limit of 64 becomes 64 x 48, while 50 x 40 stays as it is.
    if (std::max(image.width(), image.height()) > limits.maxSide)
        fitted = deep.scaled(limits.maxSide, limits.maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (limits.jpeg) {
        // JPEG has no alpha: transparent parts become white, not black.
        if (fitted.hasAlphaChannel()) {
            QImage opaque(fitted.size(), QImage::Format_RGB32);
            opaque.fill(Qt::white);
            QPainter painter(&opaque);
            painter.drawImage(0, 0, fitted);
            painter.end();
            fitted = opaque;
        }
        fitted.save(&buffer, "JPEG", 100);
        // Too many bytes is logged but does not stop the icon; the data is still returned and
        // sent.
        if (data.size() > kOscarIconBytes)
            Log::error([&] {
                return QStringLiteral("AIM image too large, length: %1, sending anyway and hoping for server "
                                      "reduction")
                    .arg(data.size());
            });
    } else {
        fitted.save(&buffer, "PNG");
    }
    return data;
}

// Layout

void BuddyIconSelectionController::loadView()
{
    // The view must be set before layout runs, because layout adds its subviews to view() and
    // measures its bounds.
    auto scroll = std::make_shared<ScrollView>(QRectF(QPointF(0, 0), defaultContentSizeForViewInPopover()));
    scroll->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    setView(scroll);
    layout();
}

// Builds the subviews once. The camera and album buttons get no frame here: layoutButtons places
// them in viewWillAppear, from the width the view has by then.
void BuddyIconSelectionController::layout()
{
    View* root = view().get();
    root->setBackgroundColor(BackgroundsAndColors::instance()->plainTableBackgroundColor);
    const qreal width = root->bounds().width();

    if (ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera)) {
        cameraButton_ = CellFactory::buttonRoundedRect();
        cameraButton_->setTitle(localized("button.take.picture", "Take Picture"));
        cameraButton_->addAction(
            ControlEventTouchUpInside, [this] { launchCamera(); }, lifetime());
        root->addSubview(cameraButton_);
    }
    albumButton_ = CellFactory::buttonRoundedRect();
    albumButton_->setTitle(localized("button.photo.albums", "Choose Picture"));
    albumButton_->addAction(
        ControlEventTouchUpInside, [this] { launchAlbum(); }, lifetime());
    root->addSubview(albumButton_);

    auto label = std::make_shared<Label>();
    label->setText(localized("button.recent.icons", "Recent Icons"));
    label->setFont(UICache::boldSystemFontOfSize(17));
    label->setBackgroundColor(Color::clearColor());
    label->setShadowColor(Color::whiteColor());
    label->setShadowOffset(QSizeF(0, 1));
    label->sizeToFit();
    label->setFrame(QRectF(QPointF(8, 75), label->frame().size()));
    root->addSubview(label);

    // With a single account there is nothing more to show, so the button is not made, and
    // setShowAllTitle has to cope without it.
    if (user().allIMAccounts().size() > 1) {
        showAllButton_ = std::make_shared<Button>(ButtonType::Custom);
        showAllButton_->setTitleShadowColor(Color::whiteColor());
        showAllButton_->setTitleShadowOffset(QSizeF(0, 1));
        showAllButton_->setTitleColor(UICache::colorWithRed(0.1f, 0.1f, 0.9f, 1));
        showAllButton_->setFont(UICache::boldSystemFontOfSize(14));
        showAllButton_->setBackgroundColor(Color::clearColor());
        // Only the position counts here; setShowAllTitle gives the button its size from the title.
        showAllButton_->setFrame(QRectF(std::trunc(label->frame().right() + 20), 78, 0, 0));
        showAllButton_->addAction(
            ControlEventTouchUpInside,
            [this] {
                if (showingAll_)
                    doHideAll();
                else
                    doShowAll();
            },
            lifetime());
        setShowAllTitle(false);
        root->addSubview(showAllButton_);
    }

    thumbnailsView_ = std::make_shared<View>(QRectF(0, kThumbnailsTop, width, root->bounds().height()));
    thumbnailsView_->setBackgroundColor(Color::clearColor());
    thumbnailsView_->setAutoresizingMask(FlexibleWidth);
    root->addSubview(thumbnailsView_);
    updateIcons(false);

    spinner_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::WhiteLarge);
    spinner_->sizeToFit();
    // Centers the spinner in the area below the thumbnails' top edge, not in the whole view.
    const qreal spare = root->bounds().height() - kThumbnailsTop;
    spinner_->setCenter(QPointF(width / 2, spare / 2 + kThumbnailsTop));
    spinner_->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin);
    root->addSubview(spinner_);
}

void BuddyIconSelectionController::layoutButtons()
{
    const qreal width = view()->bounds().width();
    if (cameraButton_) {
        // Margins of 10 at the sides and 10 between the buttons: at width 320 each is (300 - 10) /
        // 2 = 145 wide, the first from 10 to 155 and the second from 165 to 310.
        const int each = (int(width - 20) - 10) / 2;
        cameraButton_->setFrame(QRectF(10, 20, each, 40));
        albumButton_->setFrame(QRectF(10 + each + 10, 20, each, 40));
        cameraButton_->setAutoresizingMask(FlexibleWidth | FlexibleRightMargin);
        albumButton_->setAutoresizingMask(FlexibleWidth | FlexibleLeftMargin);
    } else {
        albumButton_->setFrame(QRectF(10, 20, width - 20, 40));
        albumButton_->setAutoresizingMask(FlexibleWidth);
    }
}

void BuddyIconSelectionController::setShowAllTitle(bool showingAll)
{
    // Recorded even without a button. The button's action reads this flag to choose between
    // doShowAll and doHideAll, so flag and title must change together.
    showingAll_ = showingAll;
    if (!showAllButton_)
        return;
    showAllButton_->setTitle(showingAll ? localized("button.current.account.only", "Current Account Only")
                                        : localized("button.show.all", "Show All"));
    // The two titles differ in length, so the button is sized anew while its top left corner stays
    // put.
    const QPointF origin = showAllButton_->frame().topLeft();
    showAllButton_->sizeToFit();
    showAllButton_->setFrame(QRectF(origin, showAllButton_->frame().size()));
}

void BuddyIconSelectionController::viewWillAppear(bool animated)
{
    UIViewPelluneController::viewWillAppear(animated);
    layoutButtons();
    // The button says what a tap does: back to this account's icons, it offers all again.
    setShowAllTitle(false);
    updateIcons(false);
}

void BuddyIconSelectionController::viewDidAppear(bool animated)
{
    UIViewPelluneController::viewDidAppear(animated);
}

// Rebuilds the thumbnail grid from nothing: this account's icons, then on request those of other
// accounts that support setting an icon, and last the "no icon" entry. Row, column and height are
// passed by reference through the adding methods, so one account's icons continue in the row where
// the previous ones stopped.
void BuddyIconSelectionController::updateIcons(bool includeOtherAccounts)
{
    // Nothing to fill until layout has made the container.
    if (!thumbnailsView_)
        return;
    for (const auto& button : std::as_const(thumbnails_))
        button->removeFromSuperview();
    thumbnails_.clear();
    int row = 0;
    int column = 0;
    qreal totalHeight = 0;
    addIconsForAccount(userAccount_, row, column, totalHeight);
    if (includeOtherAccounts) {
        for (const auto& other : user().allUserAccountsIncludingHoxa()) {
            if (other != userAccount_ && other->isSettingBuddyIconSupported())
                addIconsForAccount(other, row, column, totalHeight);
        }
    }
    addIcon(Icon::noIconIcon(), userAccount_, row, column, totalHeight);

    const qreal width = view()->bounds().width();
    // The container takes the grid's height and the scroll content ends at its bottom edge, so the
    // page scrolls just far enough for the last row.
    thumbnailsView_->setFrame(QRectF(0, kThumbnailsTop, width, totalHeight));
    if (auto* scroll = dynamic_cast<ScrollView*>(view().get()))
        scroll->setContentSize(QSizeF(width, thumbnailsView_->frame().bottom()));
    // The first call comes from layout, before the spinner exists. Later calls end the spinning
    // started by doShowAll or doHideAll.
    if (spinner_)
        spinner_->stopAnimating();
    if (PopoverController* popover = PopoveredNav::currentPopover(*this))
        PopoverControllerPelluneCategory::refreshContentSizeAnimated(*popover, true);
}

void BuddyIconSelectionController::addIconsForAccount(const std::shared_ptr<UserAccount>& account, int& row,
                                                      int& column, qreal& totalHeight)
{
    for (const auto& icon : recentItems(account))
        addIcon(icon, account, row, column, totalHeight);
}

// Places one thumbnail at the given cell and moves the cell on, wrapping to a new row after
// kColumns. The height is taken from the button's bottom edge and not from the row number, so a
// last row that is exactly full adds no blank row below it.
void BuddyIconSelectionController::addIcon(const std::shared_ptr<Icon>& icon,
                                           const std::shared_ptr<UserAccount>& account, int& row, int& column,
                                           qreal& totalHeight)
{
    auto button = std::make_shared<IconButton>();
    button->setContentEdgeInsets(EdgeInsets{8, 8, 8, 8});
    button->setImage(ImageHelpers::imageScaledKeepingAspectRatioForSize(icon->image(), QSizeF(64, 64)));
    button->setBackgroundColor(Color::clearColor());
    button->setFrame(QRectF(column * kThumbnailSide, row * kThumbnailSide, kThumbnailSide, kThumbnailSide));
    button->setIcon(icon);
    // Remembered so that doSelectIcon can tell which service's limits the icon was made for.
    button->setSourceAccount(account);
    // The action takes a plain pointer: a shared one, stored in the button's own action, would
    // make the button keep itself alive.
    IconButton* raw = button.get();
    button->addAction(ControlEventTouchUpInside, [this, raw] { doSelectIcon(raw); }, lifetime());
    thumbnailsView_->addSubview(button);
    thumbnails_.append(button);
    totalHeight = std::max(totalHeight, button->frame().bottom());
    if (++column >= kColumns) {
        column = 0;
        ++row;
    }
}

void BuddyIconSelectionController::doShowAll()
{
    setShowAllTitle(true);
    if (spinner_)
        spinner_->startAnimating();
    // Put off so that the spinner can appear first; the rebuild scales every icon on this thread
    // and would hold up drawing.
    performLater(kRebuildKey, 0, [this] { updateIcons(true); });
}

void BuddyIconSelectionController::doHideAll()
{
    setShowAllTitle(false);
    if (spinner_)
        spinner_->startAnimating();
    performLater(kRebuildKey, 0, [this] { updateIcons(false); });
}

// Choosing

void BuddyIconSelectionController::sendToEditor(const QByteArray& data)
{
    const std::shared_ptr<ViewController> editor = accountController_.lock();
    if (auto* delegate = dynamic_cast<BuddyIconSelectionDelegate*>(editor.get()))
        delegate->setIconImageData(data);
    else
        Log::error(QStringLiteral("icon chosen after the account screen closed, not sent"));
}

// Sends the tapped icon and closes the screen. An icon without image data sends empty data, and
// one that cannot be converted sends nothing, but the screen closes in both cases.
void BuddyIconSelectionController::doSelectIcon(IconButton* button)
{
    if (button == nullptr || !button->icon() || !userAccount_)
        return;
    const std::shared_ptr<Icon> icon = button->icon();
    if (!icon->imageData().isEmpty()) {
        // Another service may take other sizes or another format: such an icon is made again.
        const std::shared_ptr<UserAccount>& source = button->sourceAccount();
        // With equal limits the stored bytes go out unchanged, which spares a JPEG another lossy
        // encoding. An icon from an account with a limit of 32 and PNG, chosen for one with 64 and
        // JPEG, is encoded again but stays at its smaller size.
        if (source && iconLimits(*source) == iconLimits(*userAccount_))
            sendToEditor(icon->imageData());
        else
            processAndSetImage(icon->image().qimage());
    } else {
        sendToEditor(QByteArray());
    }
    EditScreenCloser::closeEditViewControllerForModal(*this, true);
}

void BuddyIconSelectionController::processAndSetImage(const QImage& image)
{
    if (!userAccount_)
        return;
    const QByteArray data = preparedIconData(image, *userAccount_);
    // Must stop here: sent on, the empty result would look to the editor just like the choice of
    // an icon without image data.
    if (data.isEmpty()) {
        Log::error(
            [&] { return QStringLiteral("picture not usable as an icon for %1").arg(userAccount_->key()); });
        return;
    }
    sendToEditor(data);
}

void BuddyIconSelectionController::doCancel()
{
    EditScreenCloser::closeEditViewControllerForModal(*this, true);
}

// Camera and albums

void BuddyIconSelectionController::launchCamera()
{
    launchPicker(ImagePickerSourceType::Camera);
}

void BuddyIconSelectionController::launchAlbum()
{
    launchPicker(ImagePickerSourceType::PhotoLibrary);
}

void BuddyIconSelectionController::launchPicker(ImagePickerSourceType source)
{
    // Needed for the albums above all, as layout hides only the camera button when its source is
    // unavailable.
    if (!ImagePickerController::isSourceTypeAvailable(source)) {
        Alerts::showError(localized("title.error", "Error"),
                          localized("error.source.type.unavailable", "Source Type Unavailable"));
        return;
    }
    picker_ = std::make_unique<ImagePickerController>();
    picker_->setSourceType(source);
    picker_->setMediaTypes({kMediaTypeImage});
    picker_->setAllowsEditing(true);
    picker_->setDelegate(this);
    // The picker needs a parent widget; if this view is in no window, the key window serves, and
    // failing that none.
    Window* window = view()->window() != nullptr ? view()->window() : Window::keyWindow();
    picker_->present(window != nullptr ? window->widget() : nullptr);
}

void BuddyIconSelectionController::imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController*,
                                                                                      const ImagePickerInfo& info)
{
    // The edited picture wins, since the picker allows editing; the original is used when there is
    // no edited one.
    const QImage image = info.editedImage.isNull() ? info.originalImage : info.editedImage;
    if (image.isNull())
        Alerts::showError(localized("title.error", "Error"),
                          localized("error.picture.unreadable", "The picture could not be read."));
    else
        processAndSetImage(image);
    closePicker();
}

void BuddyIconSelectionController::imagePickerControllerDidCancel(ImagePickerController*)
{
    closePicker();
}

// Ends the picker after a choice, an unreadable picture or a cancel, and then leaves this screen
// as well.
void BuddyIconSelectionController::closePicker()
{
    // The dialog is closing itself; it goes on the next turn, with this screen possibly gone.
    performLater(QStringLiteral("closePicker"), 0, [this] {
        picker_.reset();
        if (NavigationController* nav = navigationController())
            if (nav->topViewController() == this)
                nav->popViewController(false);
    });
}
