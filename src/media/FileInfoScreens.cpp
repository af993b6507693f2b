/*
 * Turns presenter calls into FileInfoController calls, wrapping the sender view in a
 * ForwardSender.
 */
#include "media/FileInfoScreens.h"

#include "content/ForwardSender.h"
#include "media/FileInfoController.h"

void FileInfoScreens::install()
{
    // Static because the presenter slot holds a bare pointer that must outlive this call.
    static FileInfoScreens screens;
    FileInfoPresenter::install(&screens);
}

void FileInfoScreens::viewDoc(const std::shared_ptr<FileTransfer>& transfer)
{
    FileInfoController::viewDoc(transfer);
}

void FileInfoScreens::showDetails(const std::shared_ptr<FileTransfer>& transfer, View* sender)
{
    ForwardSender from;
    from.view = sender;
    FileInfoController::launch(transfer, from);
}
