#pragma once

#include "store/ChatPersist.h"

#include <QString>

#include <memory>

class Thread;

// The mapper of threads ("thread"): rows of the Chat table with a room key and the thread mark.
class ThreadPersist : public ChatPersist {
public:
    ThreadPersist();

    std::shared_ptr<Domain> create() override;
    bool insert(const Domain& record) override;
    bool update(const Domain& record) override;
    std::shared_ptr<Domain> load(sqlite3_stmt* row) override;

    // The thread stored under that key, open or closed, when exactly one row has it.
    std::shared_ptr<Thread> selectThreadByThreadKey(const QString& threadKey);

protected:
    QString selectSQL() const override;
    QString condition() const override;

private:
    void logThread(const char* what, const Thread& thread) const;
};
