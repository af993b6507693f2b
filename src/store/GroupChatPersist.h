#pragma once

#include "store/ChatPersist.h"

// The mapper of rooms ("groupchat"): rows of the Chat table with a room key that are not threads.
class GroupChatPersist : public ChatPersist {
public:
    GroupChatPersist();

    std::shared_ptr<Domain> create() override;
    bool insert(const Domain& record) override;
    bool update(const Domain& record) override;
    std::shared_ptr<Domain> load(sqlite3_stmt* row) override;

protected:
    QString selectSQL() const override;
    QString condition() const override;
};
