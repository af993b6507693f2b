/*
 * Lists what is known about one file transfer in a grouped table and carries out the actions its
 * rows offer. rebuildCells() derives the rows from the transfer's present state into three
 * vectors, and sections_ points at those that are shown; the table methods read the rows through
 * it. A tap goes through willSelectRowAtIndexPath() to act(), which picks the action by the row's
 * key. launch() puts the screen in a popover and keeps the sender, which forward() later uses as
 * its anchor. The rebuild after a reload, the picture save and the voice recorder wait for a later
 * run loop turn.
 */
#include "media/FileInfoController.h"

#include "content/LinkForwarder.h"
#include "foundation/DateUtil.h"
#include "foundation/FileTypes.h"
#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "media/DocWebViewController.h"
#include "media/ImageViewController.h"
#include "media/MediaApplicationPort.h"
#include "media/VoiceNoteController.h"
#include "model/BuddyAccount.h"
#include "model/FileTransfer.h"
#include "model/Icon.h"
#include "platform/core/DurableFile.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "screenkit/ModalLaunch.h"
#include "screenkit/Navigator.h"
#include "shell/ActionCell.h"
#include "shell/Alerts.h"
#include "shell/CellFactory.h"
#include "shell/ChatControllerInterface.h"
#include "shell/EditScreenCloser.h"
#include "shell/LabelNameValueCell.h"
#include "shell/PelluneNavigationController.h"
#include "shell/PopoverControllerPelluneCategory.h"
#include "shell/Shadows.h"
#include "shell/TableStyling.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace {

bool hasLocalFile(FileTransfer& transfer)
{
    return transfer.fileUrl().isLocalFile();
}

// The key is given as the cell's reuse identifier, where keyOf() reads it back; the cells
// themselves are kept in vectors, not recycled.
std::shared_ptr<TableViewCell> actionCell(const QString& key, const QString& title)
{
    auto cell = std::make_shared<ActionCell>(QRectF(), key);
    CellFactory::setText(title, *cell);
    return cell;
}

QString keyOf(const TableViewCell& cell)
{
    return cell.reuseIdentifier();
}

} // namespace

FileInfoController::FileInfoController(const std::shared_ptr<FileTransfer>& transfer,
                                       std::shared_ptr<Navigator> navigator)
    : UITableViewPelluneController(TableViewStyle::Grouped), fileTransfer_(transfer),
      navigator_(std::move(navigator))
{
    setTitle(localized("title.info", "Info"));
    rebuildCells();
}

FileInfoController::~FileInfoController() = default;

// Shows the popover at the sender's bar button, else at its view, else at a fixed rectangle in the
// key window. With none of the three nothing is presented, yet the controller is still returned.
std::shared_ptr<FileInfoController> FileInfoController::launch(const std::shared_ptr<FileTransfer>& transfer,
                                                               const ForwardSender& sender,
                                                               std::shared_ptr<Navigator> navigator)
{
    auto info = std::make_shared<FileInfoController>(transfer, std::move(navigator));
    info->sender_ = sender;
    auto nav = EditScreenCloser::navigationControllerPelluneStyle(info);
    auto popover = PopoverControllerPelluneCategory::initWithNavigationControllerAndResizeContentView(nav);
    if (sender.item != nullptr) {
        PopoverControllerPelluneCategory::presentPopoverFromBarButtonItemAndUpdateContentSize(*popover,
                                                                                              sender.item);
    } else if (sender.view != nullptr) {
        PopoverControllerPelluneCategory::presentPopoverFromRectAndUpdateContentSize(
            *popover, sender.rect.value_or(sender.view->bounds()), sender.view,
            PopoverArrowDirectionUp | PopoverArrowDirectionDown);
    } else if (Window* window = Window::keyWindow()) {
        PopoverControllerPelluneCategory::presentPopoverFromRectAndUpdateContentSize(
            *popover, QRectF(100, 100, 100, 100), window);
    }
    return info;
}

// Makes new cells each time, so a cell pointer taken before a rebuild may be stale after it. Row
// keys must stay unique across the sections, since cellForKey() returns the first match, and must
// be spelled as act() compares them.
void FileInfoController::rebuildCells()
{
    FileTransfer& t = *fileTransfer_;
    const bool local = hasLocalFile(t);

    auto fileCell = CellFactory::createLabelCellNamed(localized("label.file", "File:"), t.fileName(),
                                                      QStringLiteral("filename"), true);
    fileCell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    fileCells_ = {fileCell};

    const std::shared_ptr<BuddyAccount> contact = t.buddyAccount();
    auto buddyCell = CellFactory::createLabelCellNamed(
        t.isIncoming() ? localized("label.from", "From:") : localized("label.to", "To:"),
        contact ? contact->display() : QString(), QStringLiteral("buddy"), false);
    Image icon = contact ? contact->iconForDisplay(24, 24) : Image();
    if (icon.isNull())
        icon = Icon::noIconImageMedium();
    auto iconView = std::make_shared<ImageView>(icon);
    iconView->setFrame(QRectF(0, 0, 24, 24));
    iconView->setContentMode(ContentMode::ScaleAspectFit);
    Shadows::setViewShadowWithOffset(*iconView, QSizeF(0, 1), 0.3f, 1.0f);
    buddyCell->setAccessoryView(iconView);
    auto timeCell = CellFactory::createLabelCellNamed(localized("label.time", "Time:"),
                                                      stringFormattedAsDateLongTimeShort(t.localTime()),
                                                      QStringLiteral("time"), true);
    QString details = FormatFileSize(std::int32_t(t.length()));
    // A sent file is not marked even when it is local, since nothing was downloaded.
    if (t.isIncoming() && t.state() == FileTransfer::StateDone && local)
        details += QStringLiteral(", %1").arg(localized("label.downloaded", "downloaded"));
    auto detailsCell = CellFactory::createLabelCellNamed(localized("label.details", "Details:"), details,
                                                         QStringLiteral("details"), true);
    auto kind = std::make_shared<ImageView>(
        Image::named(t.isByLink() ? QStringLiteral("link_48.png") : QStringLiteral("direct_48.png")));
    kind->setFrame(QRectF(0, 0, 32, 32));
    kind->setContentMode(ContentMode::ScaleAspectFit);
    kind->setBackgroundColor(Color::clearColor());
    detailsCell->setAccessoryView(kind);
    detailCells_ = {buddyCell, timeCell, detailsCell};

    actionCells_.clear();
    // The order of these tests is the order of the rows. A received link that is not downloaded
    // yet and is no voice note gets only "Forward As Link"; the rows that need a local file come
    // with the next rebuild after it has arrived.
    if (t.isVoiceNote())
        actionCells_.push_back(actionCell(
            QStringLiteral("reply"), t.isIncoming() ? localized("label.reply", "Reply")
                                                    : localized("label.new.voice.note", "New Voice Note")));
    if (t.isIncoming() && t.isImage() && local)
        actionCells_.push_back(actionCell(QStringLiteral("save.image"),
                                          localized("label.save.to.camera.roll", "Save To Pictures")));
    if (t.isIncoming() && t.isByLink() && local)
        actionCells_.push_back(
            actionCell(QStringLiteral("reload.file"), localized("label.reload.file", "Reload File")));
    if (local)
        actionCells_.push_back(
            actionCell(QStringLiteral("forward.doc"), localized("label.forward.doc", "Forward")));
    if (!t.linkUrl().isEmpty())
        actionCells_.push_back(
            actionCell(QStringLiteral("forward.link"), localized("label.forward.link", "Forward As Link")));

    // The list holds pointers to member vectors, which stay valid when the vectors are refilled
    // but would not follow a copy of the object. An empty action section is left out so the table
    // has no blank group.
    sections_ = {&fileCells_, &detailCells_};
    if (!actionCells_.empty())
        sections_.push_back(&actionCells_);
}

std::vector<std::vector<QString>> FileInfoController::sectionKeys() const
{
    std::vector<std::vector<QString>> keys;
    for (const Cells* section : sections_) {
        keys.emplace_back();
        for (const auto& cell : *section)
            keys.back().push_back(keyOf(*cell));
    }
    return keys;
}

TableViewCell* FileInfoController::cellForKey(const QString& key) const
{
    for (const Cells* section : sections_)
        for (const auto& cell : *section)
            if (keyOf(*cell) == key)
                return cell.get();
    return nullptr;
}

void FileInfoController::invalidateData()
{
    rebuildCells();
    if (isViewLoaded())
        tableView()->reloadData();
}

void FileInfoController::loadView()
{
    UITableViewPelluneController::loadView();
    TableView* table = tableView();
    table->setContentInset(EdgeInsets{10, 0, 10, 0});
    TableStyling::setPelluneStyle(*table);
}

int FileInfoController::numberOfSectionsInTableView(TableView*)
{
    return int(sections_.size());
}

int FileInfoController::numberOfRowsInSection(TableView*, int section)
{
    return section < int(sections_.size()) ? int(sections_[size_t(section)]->size()) : 0;
}

std::shared_ptr<TableViewCell> FileInfoController::cellForRowAtIndexPath(TableView* table,
                                                                         const IndexPath& path)
{
    std::shared_ptr<TableViewCell> cell = (*sections_.at(size_t(path.section))).at(size_t(path.row));
    TableStyling::setPelluneStyleGrouped(*cell, int(heightForRowAtIndexPath(table, path)));
    return cell;
}

double FileInfoController::heightForRowAtIndexPath(TableView* table, const IndexPath& path)
{
    const auto& cell = (*sections_.at(size_t(path.section))).at(size_t(path.row));
    auto* label = dynamic_cast<LabelNameValueCell*>(cell.get());
    if (label == nullptr)
        return kMinimumRowHeight;
    const bool accessory =
        cell->accessoryType() != TableViewCellAccessoryType::None || cell->accessoryView() != nullptr;
    // An accessory takes 20 more off the text width: in a table 320 wide the file row is measured
    // at 280, a label row without accessory at 300. A long value makes the row taller, and
    // kMinimumRowHeight is the floor.
    const qreal width = table->bounds().width() - (accessory ? 40 : 20);
    return std::max(kMinimumRowHeight, label->minimumHeight(width));
}

// The action runs here and nullopt refuses the selection, so the row does not stay selected and
// can be tapped again. The cell is a reference into a section's vector, so no action may rebuild
// the rows before act() returns.
std::optional<IndexPath> FileInfoController::willSelectRowAtIndexPath(TableView*, const IndexPath& path)
{
    const auto& cell = (*sections_.at(size_t(path.section))).at(size_t(path.row));
    act(keyOf(*cell), cell.get());
    return std::nullopt;
}

// Keys without a branch, such as those of the contact, time and details rows, do nothing. The cell
// is used only by forward(), as a possible anchor.
void FileInfoController::act(const QString& key, TableViewCell* cell)
{
    if (key == QLatin1String("filename")) {
        viewDoc();
    } else if (key == QLatin1String("reply")) {
        replyVoiceNote();
    } else if (key == QLatin1String("forward.link")) {
        forward(true, cell);
    } else if (key == QLatin1String("forward.doc")) {
        forward(false, cell);
    } else if (key == QLatin1String("save.image")) {
        savePhoto();
    } else if (key == QLatin1String("reload.file")) {
        reloadFile();
    }
}

void FileInfoController::forward(bool asLink, TableViewCell* cell)
{
    const std::shared_ptr<LinkForwarder> forwarder =
        asLink ? LinkForwarder::initWithUrl(fileTransfer_->linkUrl())
               : LinkForwarder::initWithFileTransfer(fileTransfer_);
    // A copy, so the tapped row can fill in as anchor for this call without changing the stored
    // sender. Forwarder and sender are both ready before the popover closes, and no member is read
    // after that.
    ForwardSender sender = sender_;
    if (sender.item == nullptr && sender.view == nullptr)
        sender.view = cell;
    closePopover();
    forwarder->handleForward(sender);
}

// Returns the path written, or a null text on failure with the reason going to error, which must
// point to a string. The folder is created when it is missing.
QString FileInfoController::savePicture(const QString& fileName, const QByteArray& data, QString* error)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        *error = QStringLiteral("no pictures folder");
        return QString();
    }
    // Only the base name of a peer's file name, in the pictures folder, never over another file.
    QString name = QFileInfo(QString(fileName).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    // ".png" becomes "picture.png" and an empty name "picture", so the saved name does not start
    // with a dot.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name = QStringLiteral("picture") + name;
    // Splits at the last dot: with "a.tar.gz" taken, the next try is "a.tar 2.gz", then "a.tar
    // 3.gz". The three values go into one arg() call, so a "%2" inside the file name is not filled
    // in.
    const QFileInfo base(name);
    QString path = QDir(folder).filePath(name);
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(QStringLiteral("%1 %2%3").arg(
            base.completeBaseName(), QString::number(n),
            base.suffix().isEmpty() ? QString() : QStringLiteral(".") + base.suffix()));
    QFile file(path);
    if (!file.open(QIODevice::NewOnly | QIODevice::WriteOnly) || file.write(data) != data.size()) {
        *error = file.errorString();
        file.remove();
        return QString();
    }
    // A full disk shows only when the bytes go out: no picture is reported saved cut short.
    if (!DurableFile::sync(file, data.size(), error)) {
        file.remove();
        return QString();
    }
    return path;
}

void FileInfoController::savePhoto()
{
    TableViewCell* cell = cellForKey(QStringLiteral("save.image"));
    if (cell == nullptr)
        return;
    if (!spinnerSavePhoto_) {
        spinnerSavePhoto_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::Gray);
        spinnerSavePhoto_->sizeToFit();
    }
    cell->setAccessoryView(spinnerSavePhoto_);
    spinnerSavePhoto_->startAnimating();
    // The spinner shows for at least one turn; the write follows.
    const std::weak_ptr<ViewController> weak = weak_from_this();
    performLater(QStringLiteral("savePhoto"), 0, [this, weak] {
        // The lambda holds a plain this, so the weak pointer is checked before any member is
        // touched.
        if (weak.expired())
            return;
        QString error;
        const QByteArray data = fileTransfer_->data();
        const QString path =
            data.isEmpty() ? QString() : savePicture(fileTransfer_->fileName(), data, &error);
        if (data.isEmpty())
            error = localized("error.file.not.found", "File not found");
        Log::error([&] {
            return QStringLiteral("saved photo, %1%2")
                .arg(path.isEmpty() ? QStringLiteral("failure, ") : QStringLiteral("success"),
                     path.isEmpty() ? error : QString());
        });
        spinnerSavePhoto_->stopAnimating();
        // Looked up again because a rebuild in between may have replaced the cell that was given
        // the spinner.
        if (TableViewCell* row = cellForKey(QStringLiteral("save.image")))
            row->setAccessoryView(nullptr);
        if (path.isEmpty())
            Alerts::showError(error);
    });
}

void FileInfoController::reloadFile()
{
    // The delayed download below captures this shared pointer and is registered under an empty
    // Owner() instead of lifetime(), so it keeps the transfer alive and does not depend on this
    // controller.
    const std::shared_ptr<FileTransfer> transfer = fileTransfer_;
    // The cache is cleared first so that the rebuild sees the transfer's new state. The rebuild
    // waits a turn because willSelectRowAtIndexPath() still refers to the tapped cell.
    transfer->clearCache();
    performLater(QStringLiteral("rebuild"), 0, [this] { invalidateData(); });
    // The bubble's download, started after the screen has gone.
    RunLoop::performLater(Owner(), 0.5, [transfer] { transfer->downloadLink(); });
    // Covers both ways the screen can be up: in a popover, or pushed on a navigation stack. It is
    // popped only while it is on top and not the only controller there.
    closePopover();
    if (NavigationController* nav = navigationController();
        nav != nullptr && nav->topViewController() == this && nav->viewControllers().size() > 1)
        nav->popViewController(true);
}

void FileInfoController::replyVoiceNote()
{
    const std::shared_ptr<BuddyAccount> contact = fileTransfer_->buddyAccount();
    const std::shared_ptr<ChatControllerInterface> chatWindow =
        contact && navigator_ ? navigator_->chatWindowForContact(contact) : nullptr;
    // No contact, no navigator and no chat window all end the same way: a log entry, and the
    // popover closed without an alert.
    if (!chatWindow) {
        Log::error(QStringLiteral("no chat to reply to %1 in").arg(fileTransfer_->buddyUsername()));
        closePopover();
        return;
    }
    // The recorder opens over the chat once this row's tap is over.
    const std::weak_ptr<ChatControllerInterface> target = chatWindow;
    RunLoop::performLater(lifetime(), QStringLiteral("replyVoiceNote"), 0, [this, target] {
        // The chat is held weakly, so if it goes before this turn no recorder is made and only the
        // popover closes.
        const std::shared_ptr<ChatControllerInterface> shown = target.lock();
        if (shown) {
            auto recorder = std::make_shared<VoiceNoteController>(shown->chatStream());
            shown->viewController().presentModalViewController(
                EditScreenCloser::navigationControllerPelluneStyle(recorder), true);
        }
        closePopover();
    });
}

void FileInfoController::closePopover()
{
    PopoverControllerPelluneCategory::closePopoverForContentViewController(*this);
}

void FileInfoController::viewDoc()
{
    viewDoc(fileTransfer_);
    closePopover();
}

// Uses nothing of this controller but the transfer passed in. A null transfer or an empty address
// returns silently; a local file that is gone raises an alert. Audio and video leave for the
// application's player before a viewer is built, images get an ImageViewController, and the rest
// goes to DocWebViewController.
void FileInfoController::viewDoc(const std::shared_ptr<FileTransfer>& transfer)
{
    if (!transfer)
        return;
    const QUrl url = transfer->fileUrl();
    if (url.isEmpty())
        return;
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) {
        Alerts::showError(localized("error.file.not.found", "File not found"));
        return;
    }
    if (transfer->isAudio() || transfer->isVideo()) {
        if (MediaApplicationPort* application = MediaApplicationPort::current())
            application->showMovie(url, transfer->isAudio());
        else
            Log::error([&] { return QStringLiteral("no movie player for %1").arg(transfer->fileName()); });
        return;
    }
    std::shared_ptr<ViewController> viewer;
    if (transfer->isImage()) {
        auto images = std::make_shared<ImageViewController>();
        // Complete data is decoded now; otherwise the viewer gets the file's address, the same for
        // the small and the large picture.
        if (transfer->isDataComplete()) {
            images->setImage(Image::fromData(transfer->data()));
        } else {
            images->setSmallImageUrl(url.toString());
            images->setLargeImageUrl(url.toString());
        }
        images->setTitle(transfer->fileName());
        // The button belongs to this viewer's own navigation item, so a shared pointer in its
        // callback would form a cycle and keep the viewer alive; a plain one avoids that.
        ImageViewController* raw = images.get();
        images->navigationItem()->setLeftBarButtonItem(std::make_shared<BarButtonItem>(
            BarButtonSystemItem::Done, [raw](BarButtonItem*) { raw->dismissModalViewController(true); },
            images->lifetime()));
        viewer = images;
    } else {
        viewer = std::make_shared<DocWebViewController>(transfer);
    }
    ModalLaunch::launchFullScreenModalController(EditScreenCloser::navigationControllerPelluneStyle(viewer),
                                                 true);
}
