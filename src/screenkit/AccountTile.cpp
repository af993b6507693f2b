/*
 * Draws one contact row and turns touches on it into actions for its owner. An account, once set,
 * is watched for changes that mark the row or its icon for repainting; drawRect then reads the
 * account afresh and places everything by the layout a subclass supplies. Touches go to a tap
 * manager while a delayed call waits to open the menu, and both routes end in tellOwner. The tile
 * must be held by a shared_ptr, because the taps, the menu and the owner call all take a weak or
 * shared pointer to it.
 */
#include "screenkit/AccountTile.h"

#include "foundation/DateUtil.h"
#include "foundation/HtmlText.h"
#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "foundation/Util.h"
#include "model/ABPersonObject.h"
#include "model/BuddyAccount.h"
#include "model/Chat.h"
#include "model/ChatRoomInvite.h"
#include "model/ChatStream.h"
#include "model/Icon.h"
#include "model/Resource.h"
#include "model/User.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchSet.h"
#include "screenkit/AccountTileActionDelegate.h"
#include "screenkit/TileContextMenu.h"
#include "screenkit/TileSkin.h"
#include "shell/BackgroundsAndColors.h"
#include "shell/DoubleTapManager.h"
#include "shell/KeyboardGeometry.h"
#include "shell/ServiceIcons.h"
#include "shell/StatusIcons.h"
#include "shell/UICache.h"

#include <QDateTime>
#include <QLineF>

#include <cmath>
#include <exception>

namespace {

const QString kLongPressKey = QStringLiteral("longPress");
// A press that wanders further than this is a scroll or a drag, not a press and hold.
constexpr qreal kLongPressSlop = 10;
// Used both to reserve room beside the name and to step from icon to icon; the two uses must agree
// or the icons run past the right limit.
constexpr qreal kServiceIconStep = 20;

// A running total that nothing lowers, so it is not the number of live tiles. It advances only
// when the trace lambda runs.
int& tilesMade()
{
    static int count = 0;
    return count;
}

// The offset is added while still in seconds, and the cast drops any fraction of a millisecond: a
// sum of 1.5 s becomes 1500 ms.
QDateTime fromReferenceTime(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64((seconds + Chat::kReferenceOffset) * 1000.0));
}

} // namespace

AccountTile::Ptr AccountTile::tileWithFrame(const QRectF& frame)
{
    return TileSkin::current().makeTile(frame);
}

AccountTile::AccountTile(const QRectF& frame) : View(frame)
{
    Log::trace([&] { return QStringLiteral("New Tile %1").arg(++tilesMade()); });
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    setContentMode(ContentMode::Redraw);
    setBackgroundColor(Color::clearColor());
    setOpaque(true);
    // Registered in lifetime_ rather than accountWatch_, so the theme is still followed after
    // setAccount resets the account's observations.
    PelluneColorThemeChangedNotification.observe(lifetime_, {}, [this] {
        checkBackgroundColor();
        setNeedsDisplay();
    });
}

// Defined here because DoubleTapManager is only forward-declared in the header, and unique_ptr
// needs the complete type to delete it.
AccountTile::~AccountTile() = default;

void AccountTile::setAccount(const std::shared_ptr<Account>& account)
{
    // observeAccount only adds observations, so the old ones must go first; otherwise the previous
    // account would keep redrawing this tile.
    accountWatch_.reset();
    account_ = account;
    observeAccount();
    setNeedsDisplay();
    // Asks the virtual layout() for the icon area, so setAccount must not be called from this
    // class's constructor, where layout() is still pure.
    updateBuddyIconView();
}

void AccountTile::observeAccount()
{
    if (account_ == nullptr)
        return;
    // Presence can change the status icon, the byline and the service icons, so it redraws the
    // whole row, while an icon change marks just the icon rectangle.
    const auto watch = [&](const std::shared_ptr<Account>& whose) {
        BuddyStateChangeNotification.observe(accountWatch_, NotificationObject(whose),
                                             [this] { setNeedsDisplay(); });
        BuddyIconChangeNotification.observe(accountWatch_, NotificationObject(whose),
                                            [this] { updateBuddyIconView(); });
    };
    watch(account_);
    // A person's presence and icon are its contacts': their changes redraw the person's row.
    if (const auto* person = dynamic_cast<const ABPersonObject*>(account_.get())) {
        // The contacts are those listed at this moment; the list is read again at the next
        // setAccount.
        for (const std::shared_ptr<BuddyAccount>& contact : person->allExistingBuddyAccounts())
            watch(contact);
    }
}

void AccountTile::setActionDelegate(std::weak_ptr<AccountTileActionDelegate> delegate)
{
    actionDelegate_ = std::move(delegate);
    setNeedsLayout();
    setNeedsDisplay();
}

void AccountTile::setShowChatTimestampByline(bool show)
{
    showChatTimestampByline_ = show;
    setNeedsDisplay();
}

void AccountTile::setUsedInRoundedTableCell(bool used)
{
    usedInRoundedTableCell_ = used;
    // A tile in a rounded cell has a clear background, so it must not claim to cover what lies
    // behind it.
    setOpaque(!used);
    checkBackgroundColor();
}

void AccountTile::setHighlighted(bool highlighted)
{
    if (highlighted_ == highlighted)
        return;
    highlighted_ = highlighted;
    checkBackgroundColor();
    setNeedsDisplay();
}

void AccountTile::setOdd(bool odd)
{
    if (odd_ == odd)
        return;
    odd_ = odd;
    checkBackgroundColor();
}

void AccountTile::setAlwaysShowUsername(bool show)
{
    alwaysShowUsername_ = show;
    setNeedsDisplay();
}

void AccountTile::setAlwaysShowService(bool show)
{
    alwaysShowService_ = show;
    setNeedsDisplay();
}

void AccountTile::setEditing(bool editing)
{
    // Nothing is redrawn: the flag only makes the tile ignore touches and keeps the action menu
    // shut.
    editing_ = editing;
}

Image AccountTile::statusImage() const
{
    return StatusIcons::modeImage(account_.get());
}

const Font& AccountTile::fontName()
{
    static const Font font = UICache::boldSystemFontOfSize(16);
    return font;
}

const Font& AccountTile::fontStatus()
{
    static const Font font = UICache::systemFontOfSize(13);
    return font;
}

// The first matching case wins: invitation, then chat time, then user name, then status. An empty
// result matters to drawRect, which then moves the name down and draws no second line.
QString AccountTile::displayByline() const
{
    if (account_ == nullptr)
        return QString();
    if (dynamic_cast<const ChatRoomInvite*>(account_.get()) != nullptr)
        return Util::localizedString(QStringLiteral("label.group.chat.invite"),
                                     QStringLiteral("Group chat invitation"));
    if (showChatTimestampByline_) {
        // In this mode the status is never shown: no active chat, no stream, an empty stream or a
        // time of zero or less all end in the dots below.
        if (user().hasActiveChat(account_)) {
            const std::shared_ptr<ChatStream> stream = user().chatStreamForPeerAccount(account_, false);
            if (stream != nullptr && !stream->isEmpty() && stream->lastMessageLocalTimeInAbsoluteTime() > 0)
                return stringFormattedAsShortTimeOrDateBasedOnNow(
                    fromReferenceTime(stream->lastMessageLocalTimeInAbsoluteTime()));
        }
        return QStringLiteral("...");
    }
    if (alwaysShowUsername_ && dynamic_cast<const BuddyAccount*>(account_.get()) != nullptr)
        return account_->usernameForDisplay();
    // Some services send status messages as HTML.
    return HtmlText::toPlainText(Resource::formatedDisplayStatusForAccount(*account_, true));
}

void AccountTile::checkBackgroundColor()
{
    const int height = int(bounds().height());
    // Recorded before the early return, so that layoutSubviews sees the height as handled even
    // when the background is clear. It is cut to whole points: 56.7 is kept as 56, and a change to
    // 56.2 brings no new colour. The initial -1 makes the first layout pass differ from any real
    // height.
    backgroundHeight_ = height;
    // Highlighted, the row's selection shows through.
    if (usedInRoundedTableCell_ || highlighted_) {
        setBackgroundColor(Color::clearColor());
        return;
    }
    // The colour is looked up by row height and odd or even position, so a tile without height
    // keeps the one it has until it is sized.
    if (height > 0)
        setBackgroundColor(BackgroundsAndColors::instance()->cellBackgroundColorForPlainTable(height, odd_));
}

void AccountTile::updateBuddyIconView()
{
    setNeedsDisplayInRect(layout().icon);
}

void AccountTile::setFrame(const QRectF& frame)
{
    View::setFrame(frame);
    setNeedsLayout();
    setNeedsDisplay();
    if (frame.height() > 0)
        checkBackgroundColor();
}

void AccountTile::layoutSubviews()
{
    // The cell resizes its tile with its content view, which does not go through setFrame.
    if (int(bounds().height()) != backgroundHeight_)
        checkBackgroundColor();
}

void AccountTile::didMoveToWindow()
{
    // The window is null when the tile has been taken out of one.
    if (window() != nullptr)
        TileContextMenu::watchWindow(*window());
}

void AccountTile::paintBuddyIcon(Graphics& g, const QRectF& iconRect)
{
    const QSizeF medium = Icon::iconSizeMedium();
    Image icon = account_ != nullptr ? account_->iconForDisplay(float(medium.width()), float(medium.height()))
                                     : Image();
    // Two fallbacks: the account's icon gives way to the stock picture, and if that is missing too
    // the area stays empty.
    if (icon.isNull())
        icon = Icon::noIconImageMedium();
    if (icon.isNull())
        return;
    // The icon is centred, not scaled. In a 48-point square at 0 the inner area starts at 3 and is
    // 42 wide, so a 32-point icon starts at 3 + 5 = 8. One of 35 points would start at 6.5, which
    // is floored to 6 to keep it on whole points.
    const QRectF inner = iconRect.adjusted(3, 3, -3, -3);
    const QPointF at(std::floor(inner.x() + (inner.width() - icon.size().width()) / 2),
                     std::floor(inner.y() + (inner.height() - icon.size().height()) / 2));
    // The shadow is set inside a saved state so that it does not spread to the status icon and
    // text drawn later.
    g.saveGState();
    g.setShadow(QSizeF(0, 1), 2, Color(0, 0, 0, 0.5));
    icon.drawAtPoint(g, at);
    g.restoreGState();
}

QString AccountTile::accessibilityLabel() const
{
    return account_ != nullptr ? account_->display() : QString();
}

void AccountTile::drawRect(Graphics& g, const QRectF&)
{
    // Everything is drawn whatever the area: what was not asked for is clipped away, and a
    // repaint of the whole widget while only the icon was pending still shows the whole row.
    const Layout where = layout();
    // Painted before the account check, so a tile without an account still shows the stock
    // picture.
    paintBuddyIcon(g, where.icon);
    if (account_ == nullptr)
        return;
    if (const Image status = statusImage(); !status.isNull())
        status.drawAtPoint(g, where.status);
    if (!account_->isAddressBookObject() && account_->isBlocked()) {
        static const Image blocked = Image::named(QStringLiteral("blocked.png"));
        blocked.drawAtPoint(g, where.blocked);
    }
    const QString byline = displayByline();
    // With a byline the name sits at 6 and the byline at 27; alone, the name drops to 15.
    drawNameAndServicesAtPoint(g, QPointF(where.textX, byline.isEmpty() ? 15 : 6), where.rightLimit);
    if (byline.isEmpty())
        return;
    g.saveGState();
    BackgroundsAndColors::setTextColorAndShadow(g, highlighted_);
    // The width is held at zero or more, because a narrow tile can put the right limit left of the
    // text.
    StringDrawing::drawAtPoint(g, byline, QPointF(where.textX, 27),
                               std::max<qreal>(0, where.rightLimit - where.textX), fontStatus(),
                               LineBreakMode::TailTruncation);
    g.restoreGState();
}

std::vector<Image> AccountTile::serviceIcons() const
{
    std::vector<Image> services;
    if (account_ == nullptr)
        return services;
    // A person is tested first and shows one icon per online contact, so a person with nobody
    // online shows none. Address-book objects of other kinds fall through both branches and show
    // none either.
    if (const auto* person = dynamic_cast<const ABPersonObject*>(account_.get())) {
        for (const std::shared_ptr<BuddyAccount>& contact : person->allOnlineBuddyAccounts())
            services.push_back(ServiceIcons::serviceImage16x(contact.get()));
    } else if (!account_->isAddressBookObject() &&
               (!Preferences::isMetaView() || account_->online() ||
                (alwaysShowService_ && dynamic_cast<const BuddyAccount*>(account_.get()) != nullptr))) {
        services.push_back(ServiceIcons::serviceImage16x(account_.get()));
    }
    return services;
}

int AccountTile::serviceIconSlots() const
{
    if (account_ == nullptr)
        return 0;
    // Must count as drawNameAndServicesAtPoint does: three service icons and the extra mark make 4
    // places, which is 80 points.
    return int(serviceIcons().size()) + (account_->pelluneUser() ? 1 : 0);
}

// Uses account_ unchecked; drawRect has already returned when there is none.
void AccountTile::drawNameAndServicesAtPoint(Graphics& g, const QPointF& point, qreal rightLimit)
{
    const std::vector<Image> services = serviceIcons();
    const bool pellune = account_->pelluneUser();
    // Room is taken from the name before it is drawn, so a long name is cut short and the icons
    // stay visible. With two services and the mark, 60 points are reserved; text from 60 to a
    // limit of 300 leaves the name 180. The last place then starts at 60 + 180 + 4 + 40 = 284, and
    // an icon 16 points wide ends exactly at 300.
    const qreal reserved = kServiceIconStep * qreal(services.size() + (pellune ? 1 : 0));

    g.saveGState();
    BackgroundsAndColors::setTextColorAndShadow(g, highlighted_);
    qreal actualSize = 0;
    const QSizeF drawn = StringDrawing::drawAtPoint(
        g, account_->display(), point, std::max<qreal>(0, rightLimit - point.x() - reserved), fontName(),
        kFontNameMinSize, &actualSize, LineBreakMode::TailTruncation, BaselineAdjustment::AlignBaselines);
    g.restoreGState();

    // Starts from the width actually drawn, not the width allowed, so the icons follow closely
    // behind a short name.
    QPointF at(point.x() + drawn.width() + 4, point.y() + 4);
    for (const Image& icon : services) {
        icon.drawAtPoint(g, at);
        at.rx() += kServiceIconStep;
    }
    if (pellune) {
        static const Image hoxa = Image::named(QStringLiteral("hoxa.png"));
        hoxa.drawAtPoint(g, at);
    }
}

bool AccountTile::ignoresTouches() const
{
    // Checked at both the start and the end of a touch, since editing or scrolling can begin or
    // stop in between.
    return editing_ || KeyboardGeometry::isSuperScrollViewDecelerating(*this);
}

DoubleTapManager& AccountTile::doubleTap()
{
    // Made at the first touch rather than in the constructor, where weak_from_this would still be
    // empty and the targets would have no tile to refer to.
    if (doubleTapMgr_ == nullptr) {
        doubleTapMgr_ = std::make_unique<DoubleTapManager>();
        doubleTapMgr_->setSingleTapTarget(weak_from_this(), [this] { onMainClick(); });
        doubleTapMgr_->setDoubleTapTarget(weak_from_this(), [this] { onAccessoryClick(); });
    }
    return *doubleTapMgr_;
}

void AccountTile::touchesBegan(const TouchSet& touches, TouchEvent* event)
{
    View::touchesBegan(touches, event);
    // Both leftovers of the previous touch are cleared before the early return, so an ignored
    // touch cannot leave an old timer running.
    longPressed_ = false;
    RunLoop::cancel(lifetime_, kLongPressKey);
    if (ignoresTouches())
        return;
    doubleTap().touchesBegan(touches, event);
    if (const Touch* touch = touches.anyTouch())
        pressPoint_ = touch->locationInView(this);
    const std::shared_ptr<AccountTileActionDelegate> owner = actionDelegate();
    // Only an owner that hides the accessory action prevents the menu; a tile without an owner
    // still starts the timer.
    if (owner == nullptr || !owner->hideAccessoryAction()) {
        RunLoop::performLater(lifetime_, kLongPressKey, kLongPressSeconds, [this] {
            // Set before the menu is tried, so the end of this touch is no tap even if
            // showActionMenu declines to open.
            longPressed_ = true;
            showActionMenu();
        });
    }
}

void AccountTile::touchesMoved(const TouchSet& touches, TouchEvent* event)
{
    View::touchesMoved(touches, event);
    // The distance is the straight line from where the press began, not the path travelled. A move
    // of 6 across and 8 down is exactly 10 and keeps the timer; 6 across and 9 down is about 10.8
    // and cancels it.
    if (const Touch* touch = touches.anyTouch();
        touch != nullptr && QLineF(pressPoint_, touch->locationInView(this)).length() > kLongPressSlop)
        RunLoop::cancel(lifetime_, kLongPressKey);
}

void AccountTile::touchesEnded(const TouchSet& touches, TouchEvent* event)
{
    View::touchesEnded(touches, event);
    // Cancelled before the checks, so that a finger already lifted cannot open the menu later.
    RunLoop::cancel(lifetime_, kLongPressKey);
    if (longPressed_ || ignoresTouches())
        return;
    const std::shared_ptr<AccountTileActionDelegate> owner = actionDelegate();
    // Asked at each touch end, so a changed owner or answer takes effect with the next tap.
    // Without an owner the single tap waits.
    doubleTap().setSingleTapAtOnce(owner != nullptr && !owner->waitsForDoubleTap());
    doubleTap().touchesEnded(touches, event);
}

void AccountTile::touchesCancelled(const TouchSet& touches, TouchEvent* event)
{
    View::touchesCancelled(touches, event);
    // A touch taken over by something else never reaches touchesEnded, so the pending menu has to
    // be dropped here as well.
    RunLoop::cancel(lifetime_, kLongPressKey);
}

void AccountTile::onMainClick()
{
    tellOwner(&AccountTileActionDelegate::onMainAction, "onMainClick Error");
}

void AccountTile::onAccessoryClick()
{
    if (KeyboardGeometry::isSuperScrollViewDecelerating(*this))
        return;
    tellOwner(&AccountTileActionDelegate::onAccessoryAction, "onAccessoryClick Error");
}

void AccountTile::tellOwner(OwnerAction action, const char* failure)
{
    // The lock holds the owner for the whole call; an owner already gone makes the click do
    // nothing.
    const std::shared_ptr<AccountTileActionDelegate> owner = actionDelegate();
    if (owner == nullptr)
        return;
    // The owner may drop this tile: keep it and the account for the call.
    const Ptr keep = std::static_pointer_cast<AccountTile>(shared_from_this());
    // The action takes the account by reference. Passing account_ itself would let a setAccount
    // made during the call change the argument under the owner.
    const std::shared_ptr<Account> account = account_;
    try {
        ((*owner).*action)(account, this);
    } catch (const std::exception& e) {
        Log::error(QString::fromLatin1(failure), &e);
    }
}

void AccountTile::showActionMenu()
{
    const std::shared_ptr<AccountTileActionDelegate> owner = actionDelegate();
    // The owner's wish is asked again, since this method is public and the tile may have changed
    // owner, begun editing or left its window during the press.
    if ((owner != nullptr && owner->hideAccessoryAction()) || editing_ || window() == nullptr)
        return;
    // The menu belongs to the first responder, so it is not shown when the tile cannot take that
    // role.
    if (!becomeFirstResponder())
        return;
    MenuController& menu = MenuController::sharedMenuController();
    // The menu controller is shared and can outlast the tile, so its items hold a weak pointer and
    // do nothing once the tile is gone.
    const std::weak_ptr<View> weak = weak_from_this();
    const auto onTile = [weak](void (AccountTile::*action)()) {
        return [weak, action] {
            if (auto tile = std::static_pointer_cast<AccountTile>(weak.lock()))
                ((*tile).*action)();
        };
    };
    menu.setMenuItems({
        MenuItem{Util::localizedString(QStringLiteral("button.chat"), QStringLiteral("Chat")),
                 onTile(&AccountTile::onMainClick)},
        MenuItem{Util::localizedString(QStringLiteral("button.info"), QStringLiteral("Info")),
                 onTile(&AccountTile::onAccessoryClick)},
    });
    menu.update();
    // The target is drawn in by 10 points on each side, so a 320 by 56 tile points the menu at a
    // 300 by 36 area.
    menu.setTargetRect(bounds().adjusted(10, 10, -10, -10), this);
    menu.setMenuVisible(true, true);
}
