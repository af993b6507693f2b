/*
 * Keeps one process-wide presenter pointer, not owned and null until install; a later install
 * replaces it.
 */
#include "media/FileInfoPresenter.h"

namespace {

FileInfoPresenter*& installed()
{
    static FileInfoPresenter* presenter = nullptr;
    return presenter;
}

} // namespace

FileInfoPresenter* FileInfoPresenter::current()
{
    return installed();
}

void FileInfoPresenter::install(FileInfoPresenter* presenter)
{
    installed() = presenter;
}
