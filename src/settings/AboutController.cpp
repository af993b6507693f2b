/*
 * Shows the about screen as a grouped table: device facts, then two rows for recommending the
 * application, then support rows with a legal footer. loadView() builds the cells once into
 * sections_, and the table's questions about rows, heights and footers are answered from there.
 * Button rows act when the table asks whether they may be selected. Sending the log runs in
 * stages: a confirmation, the request to the server with a spinner on its row, and a result alert
 * that ends the spinner.
 */
#include "settings/AboutController.h"

#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/PelluneParams.h"
#include "model/ChatLogBuilder.h"
#include "platform/mail/MailComposition.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "screenkit/Navigator.h"
#include "session/OutOfCoverageException.h"
#include "session/Server.h"
#include "settings/HelpController.h"
#include "settings/MakerSite.h"
#include "settings/SettingsTable.h"
#include "shell/ActionCell.h"
#include "shell/Alerts.h"
#include "shell/CellFactory.h"
#include "shell/LabelNameValueCell.h"
#include "shell/OKCancelActionDelegate.h"
#include "shell/ScreenParts.h"
#include "shell/TableStyling.h"
#include "shell/UICache.h"

#include <QDesktopServices>
#include <QUrl>

#include <algorithm>

namespace {

// The desktop's own handler of web addresses.
void openInSystem(const QString& address)
{
    // A failure is only logged; the user gets no alert.
    if (!QDesktopServices::openUrl(QUrl(address)))
        Log::error([&] { return QStringLiteral("no program opened %1").arg(address); });
}

} // namespace

AboutController::AboutController(std::shared_ptr<Navigator> navigator)
    : UITableViewPelluneController(TableViewStyle::Grouped), navigator_(std::move(navigator))
{
    // The name must match the one in the destructor, or the count of live instances does not
    // balance.
    InstanceCount::created("AboutController");
    setTitle(localized("label.about", "About PelluneIM"));
}

AboutController::~AboutController()
{
    InstanceCount::destroyed("AboutController");
}

void AboutController::loadView()
{
    // Runs before the rest because the lines below, and buildCells(), work on the table that
    // tableView() answers.
    UITableViewPelluneController::loadView();
    TableView* table = tableView();
    table->setSectionHeaderHeight(6);
    table->setSectionFooterHeight(0);
    EdgeInsets inset = table->contentInset();
    inset.bottom = 6;
    table->setContentInset(inset);
    TableStyling::setPelluneStyle(*table);
    buildCells();
}

// Another run would replace the sections but keep the send-log cell, its spinner and the footer,
// which are made only when absent.
void AboutController::buildCells()
{
    sections_.clear();
    std::vector<std::shared_ptr<TableViewCell>> device;
    const auto label = [&device](const QString& name, const QString& value, const char* key, bool multiLine) {
        auto cell = CellFactory::createLabelCellNamed(name, value, QLatin1String(key), multiLine);
        cell->setAlignOutside(true);
        device.push_back(cell);
    };
    label(localized("label.version", "Version"), PelluneParams::version(), "version", false);
    label(localized("label.os", "OS"), PelluneParams::osVersion(), "osversion", false);
    // The device id is the one row allowed several lines, so its height depends on the table's
    // width.
    label(localized("label.deviceID", "Device ID"), PelluneParams::deviceId(), "deviceid", true);
    // The label helper appends to this vector by reference, so it must not be used once the vector
    // has been moved away.
    sections_.push_back(std::move(device));

    // shared_from_this() needs an owning shared_ptr, so the cells cannot be built in the
    // constructor.
    const auto me = std::static_pointer_cast<AboutController>(shared_from_this());
    const auto button = [&me](const QString& title, const char* context, const char* name,
                              void (AboutController::*action)()) {
        return CellFactory::createButtonCellWithTitle(
            title, QString::fromLatin1(context), me,
            ActionCell::Action{QLatin1String(name),
                               [weak = std::weak_ptr<AboutController>(me), action](ActionCell*) {
                                   // The action holds the screen weakly, since the screen owns the
                                   // cells and a strong pointer would form a cycle that keeps both
                                   // alive. The lock keeps the screen alive until the action
                                   // returns.
                                   if (const auto screen = weak.lock())
                                       ((*screen).*action)();
                               }});
    };
    sections_.push_back({button(localized("label.writeReview", "Write a Review"), "review", "review",
                                &AboutController::review),
                         button(localized("label.tellFriend", "Tell a Friend"), "tellfriend", "tellAFriend",
                                &AboutController::tellAFriend)});
    // Kept in a member because sendLogNow() puts the spinner on this very cell and onSendLogDone()
    // takes it off; a fresh cell in between would leave the spinner on one no longer shown.
    if (!sendLogCell_)
        sendLogCell_ = button(localized("label.sendlog", "Send Application Log"), "sendlog", "sendLog",
                              &AboutController::sendLog);
    if (!spinnerOnSendLog_) {
        spinnerOnSendLog_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::Gray);
        spinnerOnSendLog_->sizeToFit();
    }
    sections_.push_back(
        {button(localized("label.support", "Support"), "help", "doHelp", &AboutController::doHelp),
         sendLogCell_,
         button(MakerSite::supportEmailAddress(), "email", "emailSupport", &AboutController::emailSupport),
         button(MakerSite::webSiteUrl(), "web", "gotoPelluneWebsite", &AboutController::gotoPelluneWebsite)});
    // The height of 50 must agree with heightForFooterInSection(). The notice takes 20 of it, with
    // 20 free above and 10 below, and the flexible width lets both views follow the table.
    if (!legalFooter_) {
        const qreal width = tableView()->bounds().width();
        legalFooter_ = std::make_shared<View>(QRectF(0, 0, width, 50));
        legalFooter_->setAutoresizingMask(FlexibleWidth);
        legalFooter_->setBackgroundColor(Color::clearColor());
        auto notice = std::make_shared<Label>(QRectF(0, 20, width, 20));
        notice->setText(MakerSite::legalNotice());
        notice->setFont(UICache::boldSystemFontOfSize(12));
        notice->setBackgroundColor(Color::clearColor());
        notice->setTextColor(UICache::colorWithRed(0.298f, 0.337f, 0.424f, 1));
        notice->setTextAlignment(TextAlignment::Center);
        notice->setAutoresizingMask(FlexibleWidth);
        notice->setShadowColor(Color::whiteColor());
        notice->setShadowOffset(QSizeF(0, 1));
        legalFooter_->addSubview(notice);
    }
}

int AboutController::numberOfRowsInSection(TableView*, int section)
{
    // The range is checked before the cast, as a negative section would turn into a huge index. An
    // unknown section has 0 rows.
    return section >= 0 && section < int(sections_.size()) ? int(sections_[size_t(section)].size()) : 0;
}

std::shared_ptr<TableViewCell> AboutController::cellForRowAtIndexPath(TableView* table, const IndexPath& path)
{
    // The section needs no check of its own: a bad one has 0 rows, so any row in it is out of
    // range and goes to the base class.
    if (path.row < 0 || path.row >= numberOfRowsInSection(table, path.section))
        return UITableViewPelluneController::cellForRowAtIndexPath(table, path);
    return sections_[size_t(path.section)][size_t(path.row)];
}

QString AboutController::titleForHeaderInSection(TableView*, int section)
{
    return section == 0 ? localized("title.pelluneim.ipad", "PelluneIM for the Linux desktop") : QString();
}

// Button rows are 40 high; label rows grow with their text but never go below 40. With a table 600
// wide and a margin of 10, a label is measured at 580: a minimum height of 58 stays 58, one of 30
// becomes 40.
double AboutController::heightForRowAtIndexPath(TableView* table, const IndexPath& path)
{
    const auto* labelCell = dynamic_cast<LabelNameValueCell*>(cellForRowAtIndexPath(table, path).get());
    if (labelCell == nullptr)
        return 40;
    // The width of the row's content: grouped rows keep a margin at each side.
    return std::max<double>(40,
                            labelCell->minimumHeight(table->bounds().width() - 2 * table->groupedMargin()));
}

void AboutController::viewDidAppear(bool animated)
{
    UITableViewPelluneController::viewDidAppear(animated);
    reloadForWidth();
}

void AboutController::didRotateFromInterfaceOrientation(InterfaceOrientation fromOrientation)
{
    UITableViewPelluneController::didRotateFromInterfaceOrientation(fromOrientation);
    reloadForWidth();
}

// Shared by the appearance and rotation hooks. It leaves the table alone before the view is
// loaded, and skips the reload when the width equals heightsWidth_.
void AboutController::reloadForWidth()
{
    // The device id wraps by the width: rows measured before the screen took its place are measured again.
    if (isViewLoaded() && tableView()->bounds().width() != heightsWidth_)
        tableView()->reloadData();
}

double AboutController::heightForFooterInSection(TableView*, int section)
{
    // The last section has the footer: with three sections that is index 2.
    // viewForFooterInSection() uses the same test, and the two must change together, or the notice
    // gets no room or the room stays empty.
    return section == int(sections_.size()) - 1 ? 50 : 0;
}

std::shared_ptr<View> AboutController::viewForFooterInSection(TableView*, int section)
{
    return section == int(sections_.size()) - 1 ? legalFooter_ : nullptr;
}

// Treats a selection as a button press: the action runs here, and answering none keeps the row
// from staying selected. Rows that are not an ActionCell do nothing.
std::optional<IndexPath> AboutController::willSelectRowAtIndexPath(TableView* table, const IndexPath& path)
{
    // Holding the shared pointer keeps the cell alive while its action runs, even if that action
    // changes the table.
    const std::shared_ptr<TableViewCell> cell = cellForRowAtIndexPath(table, path);
    if (auto* action = dynamic_cast<ActionCell*>(cell.get()))
        action->performAction();
    return std::nullopt;
}

void AboutController::review()
{
    auto alert = std::make_shared<AlertView>(
        localized("label.writeReview", "Write a Review"),
        localized(
            "label.writeReview.detail",
            "You can write a review of this application on its product page. Review Now opens the page in "
            "your browser: scroll down to \"Reviews\" at the bottom and click the compose button there."),
        nullptr, localized("button.cancel", "Cancel"),
        QStringList{localized("button.reviewNow", "Review Now")});
    // shared_from_this() gives a pointer to a base class, so a dynamic cast is needed to reach the
    // alert delegate interface.
    alert->setDelegate(std::dynamic_pointer_cast<AlertViewDelegate>(shared_from_this()));
    alert->show();
}

// Does not ask which alert was clicked, because only the one from review() has this screen as its
// delegate. Another alert given the same delegate would open the store page as well, so it would
// first have to be told apart here.
void AboutController::alertViewClickedButtonAtIndex(AlertView* alertView, int buttonIndex)
{
    if (buttonIndex != alertView->cancelButtonIndex())
        openInSystem(MakerSite::storePageUrl());
}

// Sets no recipient, leaving that to the user; the message ends with the address of the store
// page.
void AboutController::tellAFriend()
{
    MailComposition mail;
    mail.setSubject(localized("title.pelluneim.ipad", "PelluneIM for the Linux desktop"));
    mail.setMessageBody(localized("label.tellFriend.email", "Check out this application\n\n") +
                        MakerSite::storePageUrl());
    mail.present();
}

void AboutController::doHelp()
{
    // Does nothing while the screen is in no navigation controller.
    if (NavigationController* navigation = navigationController())
        navigation->pushViewController(HelpController::initHelpController(), true);
}

// Asks before anything is sent, because the log holds names and message texts. The answer goes to
// a delegate object of its own instead of alertViewClickedButtonAtIndex(), and it holds the screen
// weakly, so a confirmation that comes after the screen is gone does nothing.
void AboutController::sendLog()
{
    const std::weak_ptr<ViewController> weak = weak_from_this();
    auto answer = OKCancelActionDelegate::initWithTarget(
        [weak] {
            if (const auto screen = std::static_pointer_cast<AboutController>(weak.lock()))
                screen->sendLogNow();
        },
        nullptr);
    auto alert = std::make_shared<AlertView>(
        localized("title.sendlog.confirm", "Send Application Log?"),
        localized("label.sendlog.confirm",
                  "The log of this session goes to Pellune's support, to help find faults. It holds what the "
                  "client did, with the names of your accounts and contacts and the texts of your messages; "
                  "never a password."),
        nullptr, localized("button.cancel", "Cancel"), QStringList{localized("button.send", "Send")});
    alert->setDelegate(std::shared_ptr<AlertViewDelegate>(answer));
    alert->show();
}

void AboutController::sendLogNow()
{
    const ScreenParts* parts = screenParts(navigator_);
    Server* server = parts != nullptr ? parts->server() : nullptr;
    try {
        // A missing server is thrown into the handler below, so it reaches the user by the same
        // path as a failure to start the request.
        if (server == nullptr)
            throw OutOfCoverageException();
        // The answer can come after the screen was left; the weak pointer then makes it a no-op.
        const std::weak_ptr<ViewController> weak = weak_from_this();
        server->sendApplicationLogWithProgressTarget(lifetime(), [weak](bool succeeded) {
            if (const auto screen = std::static_pointer_cast<AboutController>(weak.lock()))
                screen->onSendLogDone(succeeded);
        });
    } catch (...) {
        Alerts::showError(std::current_exception());
        // Leaves before the spinner starts: a request that failed to start brings no
        // onSendLogDone() to stop it.
        return;
    }
    sendLogCell_->setAccessoryView(spinnerOnSendLog_);
    spinnerOnSendLog_->startAnimating();
}

// Undoes what sendLogNow() did to the row, for success and failure alike, before telling the
// result. Only a yes or no arrives here, so the failure text names no cause.
void AboutController::onSendLogDone(bool succeeded)
{
    spinnerOnSendLog_->stopAnimating();
    sendLogCell_->setAccessoryView(nullptr);
    // A failure of the transport is also told by the session, with its cause.
    auto alert =
        succeeded
            ? std::make_shared<AlertView>(
                  localized("title.log.sent", "Log Sent"),
                  localized("label.log.sent", "The application log went to Pellune's support. Thank you."),
                  nullptr, localized("button.ok", "OK"))
            : std::make_shared<AlertView>(
                  localized("title.log.not.sent", "Log Not Sent"),
                  localized("label.log.not.sent",
                            "The server did not take the application log. Try again later."),
                  nullptr, localized("button.ok", "OK"));
    alert->show();
}

void AboutController::emailSupport()
{
    MailComposition mail;
    mail.setToRecipients({MakerSite::supportEmailAddress()});
    // The %@ marker is the form fill() replaces, not one of QString::arg(). A device id of "ABC"
    // gives "iPad Support - DeviceID=ABC", which lets support tell the device from the subject
    // alone.
    mail.setSubject(
        ChatLogBuilder::fill(QStringLiteral("iPad Support - DeviceID=%@"), {PelluneParams::deviceId()}));
    mail.present();
}

void AboutController::gotoPelluneWebsite()
{
    // Opens the same address that the row shows as its title.
    openInSystem(MakerSite::webSiteUrl());
}
