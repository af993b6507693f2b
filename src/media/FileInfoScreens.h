#pragma once

#include "media/FileInfoPresenter.h"

// The file balloons' way to the file information screen and the document viewers.
class FileInfoScreens : public FileInfoPresenter {
public:
    // Installed for the life of the process.
    static void install();

    void viewDoc(const std::shared_ptr<FileTransfer>& transfer) override;
    void showDetails(const std::shared_ptr<FileTransfer>& transfer, View* sender) override;
};
