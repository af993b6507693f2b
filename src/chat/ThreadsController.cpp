#include "chat/ThreadsController.h"

#include "chat/NewThreadController.h"
#include "chat/RegisterController.h"
#include "chat/ThreadCell.h"
#include "chat/ThreadCellView.h"
#include "chat/VerifyController.h"
#include "contacts/SetStatusController.h"
#include "foundation/Util.h"
#include "model/ChatHeading.h"
#include "model/HoxaAccount.h"
#include "model/Thread.h"
#include "model/User.h"
#include "platform/core/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "screenkit/Navigator.h"
#include "shell/ChatControllerInterface.h"
#include "shell/EditScreenCloser.h"
#include "shell/PelluneNavigationController.h"
#include "shell/ServerEventHub.h"

#include <algorithm>

namespace {

const QString kCellIdentifier = QStringLiteral("cell");

} // namespace

ThreadsController::ThreadsController(std::shared_ptr<Navigator> navigator)
    : UITableViewPelluneController(TableViewStyle::Plain), navigator_(std::move(navigator))
{
    const QString title = Util::localizedString(QStringLiteral("title.threads"), QStringLiteral("Threads"));
    setTitle(title);
    tabBarItem_.title = title;
    tabBarItem_.image = Image::named(QStringLiteral("tab_threads.png"));
    tabBarItem_.tag = 2;
    navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Compose, [this](BarButtonItem*) { newThread(); }, lifetime()));
    ThreadChangeNotification.observe(lifetime(), {}, [this](const Notification& n) { onThreadsChange(&n); });
    ChatUnreadChangeNotification.observe(lifetime(), {},
                                         [this](const Notification& n) { onThreadsChange(&n); });
}

ThreadsController::~ThreadsController()
{
    NotificationCenter::defaultCenter().removeObserver(lifetime());
}

const QList<std::shared_ptr<Thread>>& ThreadsController::allThreads()
{
    if (!allThreads_) {
        QList<std::shared_ptr<Thread>> threads = user().allThreads();
        std::stable_sort(threads.begin(), threads.end(), [](const auto& a, const auto& b) {
            return a->compareByLastMessageTimeLatestFirst(b.get()) == OrderedAscending;
        });
        allThreads_ = threads;
    }
    return *allThreads_;
}

void ThreadsController::onThreadsChange(const Notification*)
{
    allThreads_.reset();
    if (isViewLoaded())
        tableView()->reloadData();
}

void ThreadsController::viewDidLoad()
{
    UITableViewPelluneController::viewDidLoad();
    tableView()->setRowHeight(ThreadCellView::preferredHeight());
}

void ThreadsController::viewWillAppear(bool animated)
{
    UITableViewPelluneController::viewWillAppear(animated);
    onThreadsChange(nullptr);
}

int ThreadsController::numberOfRowsInSection(TableView*, int)
{
    return int(allThreads().size());
}

std::shared_ptr<TableViewCell> ThreadsController::cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath)
{
    auto cell = std::dynamic_pointer_cast<ThreadCell>(table->dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = std::make_shared<ThreadCell>(kCellIdentifier);
        cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    }
    const auto& threads = allThreads();
    if (indexPath.row >= 0 && indexPath.row < threads.size())
        cell->threadView()->setThread(threads.at(indexPath.row));
    return cell;
}

std::optional<IndexPath> ThreadsController::willSelectRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    const auto& threads = allThreads();
    if (navigator_ == nullptr || indexPath.row < 0 || indexPath.row >= threads.size())
        return std::nullopt;
    const std::shared_ptr<ChatControllerInterface> chat = navigator_->chatWindow(threads.at(indexPath.row));
    if (chat && navigationController() != nullptr)
        navigationController()->pushViewController(chat->viewController().shared_from_this(), true);
    return std::nullopt;
}

std::shared_ptr<UserAccount> ThreadsController::verifiedAccountOrPrompt()
{
    const QList<std::shared_ptr<UserAccount>> accounts = user().allHoxaAccounts();
    const auto account = accounts.isEmpty() ? nullptr : std::dynamic_pointer_cast<HoxaAccount>(accounts.constFirst());
    if (!account) {
        std::make_shared<RegisterController>(navigator_)->prompt();
        return nullptr;
    }
    if (!account->isVerified()) {
        std::make_shared<VerifyController>(account, navigator_)->prompt();
        return nullptr;
    }
    return account;
}

void ThreadsController::newThread()
{
    if (const auto account = std::dynamic_pointer_cast<HoxaAccount>(verifiedAccountOrPrompt()))
        RegisterController::presentOverSplitView(
            NewThreadController::initNewThreadControllerWithHoxaAccount(account, navigator_),
            navigator_.get());
}

void ThreadsController::threadsSetStatus()
{
    if (const std::shared_ptr<UserAccount> account = verifiedAccountOrPrompt())
        presentModalViewController(EditScreenCloser::navigationControllerPelluneStyle(
                                       std::make_shared<SetStatusController>(account, true, navigator_)),
                                   true);
}
