/*
 * Tracks a record's storage status and runs a hook after changes that need writing.
 */
#include "model/Domain.h"

Domain::~Domain() = default;

void Domain::create()
{
    status_ = StatusCreated;
    onCreate();
}

void Domain::read()
{
    status_ = StatusRead;
}

void Domain::edit()
{
    // After create(), edit() leaves StatusCreated (2) in place and skips onEdit().
    if (status_ != StatusRead)
        return;
    status_ = StatusEdited;
    onEdit();
}

void Domain::remove()
{
    status_ = StatusRemoved;
    onDelete();
}

QString Domain::domain() const
{
    return QString();
}

int Domain::identifier() const
{
    return 0;
}

void Domain::onCreate() {}
void Domain::onEdit() {}
void Domain::onDelete() {}
