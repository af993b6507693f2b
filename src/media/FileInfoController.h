#pragma once

#include "content/ForwardSender.h"
#include "shell/UITableViewPelluneController.h"

#include <QString>

#include <memory>
#include <vector>

class ActivityIndicator;
class FileTransfer;
class Navigator;
class TableViewCell;

// The "Info" screen of one file transfer, in a popover: the file, its peer, time and size, and
// the actions that fit it (reply with a voice note, save a picture, download a by-link file
// again, forward the file or its link). viewDoc is the one way a transferred file is opened:
// audio and video in the application's movie player, pictures in the image viewer, everything
// else in the document viewer. A received file is never handed to another program. A voice note
// replies in the chat window the navigator hands.
class FileInfoController : public UITableViewPelluneController {
public:
    static constexpr qreal kMinimumRowHeight = 40;

    FileInfoController(const std::shared_ptr<FileTransfer>& transfer, std::shared_ptr<Navigator> navigator);
    ~FileInfoController() override;

    // The file bubble's info button: the screen in a popover that fits its content, pointing at
    // the sender (the middle of the window without one). The sender is kept for forwarding.
    static std::shared_ptr<FileInfoController> launch(const std::shared_ptr<FileTransfer>& transfer,
                                                      const ForwardSender& sender,
                                                      std::shared_ptr<Navigator> navigator);
    // Opens the file; nothing without a file address; "File not found" for a local file that is
    // gone.
    static void viewDoc(const std::shared_ptr<FileTransfer>& transfer);

    const std::shared_ptr<FileTransfer>& fileTransfer() const { return fileTransfer_; }
    // The row keys of each shown section, in order ("filename", "buddy", "time", "details",
    // "reply", "save.image", "reload.file", "forward.doc", "forward.link").
    std::vector<std::vector<QString>> sectionKeys() const;
    TableViewCell* cellForKey(const QString& key) const;
    ActivityIndicator* savePhotoSpinner() const { return spinnerSavePhoto_.get(); }

    void rebuildCells();
    void invalidateData();
    void viewDoc();
    // Writes the picture to the user's pictures folder under its own name (a new name when one
    // is taken); answers the path, empty when it could not.
    static QString savePicture(const QString& fileName, const QByteArray& data, QString* error);

    void loadView() override;
    int numberOfSectionsInTableView(TableView* tableView) override;
    int numberOfRowsInSection(TableView* tableView, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* tableView,
                                                         const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    double heightForHeaderInSection(TableView* tableView, int section) override { return 10; }
    double heightForFooterInSection(TableView* tableView, int section) override { return 0; }
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView* tableView,
                                                      const IndexPath& indexPath) override;

private:
    using Cells = std::vector<std::shared_ptr<TableViewCell>>;

    void act(const QString& key, TableViewCell* cell);
    void forward(bool asLink, TableViewCell* cell);
    // The voice-note recorder over the chat window of the transfer's contact.
    void replyVoiceNote();
    void savePhoto();
    void reloadFile();
    void closePopover();

    std::shared_ptr<FileTransfer> fileTransfer_;
    const std::shared_ptr<Navigator> navigator_;
    Cells fileCells_;
    Cells detailCells_;
    Cells actionCells_;
    std::vector<Cells*> sections_;
    std::shared_ptr<ActivityIndicator> spinnerSavePhoto_;
    ForwardSender sender_;
};
