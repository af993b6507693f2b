#pragma once

#include <memory>

class FileTransfer;
class View;

// The file-information screens that open a transfer's file and show its details. They come
// with their own screens and install themselves; until then a file balloon opens nothing.
class FileInfoPresenter {
public:
    virtual ~FileInfoPresenter() = default;
    // Opens the saved file (a picture, a document, a sound) in the visible chat window.
    virtual void viewDoc(const std::shared_ptr<FileTransfer>& transfer) = 0;
    // The details of the transfer, from the info button.
    virtual void showDetails(const std::shared_ptr<FileTransfer>& transfer, View* sender) = 0;

    static FileInfoPresenter* current();
    static void install(FileInfoPresenter* presenter);
};
