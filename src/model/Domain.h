#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

// The base of every record kept in the store: its storage status and the name of its kind.
// Records are shared; create them with std::make_shared so shared_from_this() works.
class Domain : public std::enable_shared_from_this<Domain> {
public:
    enum Status : std::int32_t {
        StatusNew = 0,     // not yet known to the store
        StatusRead = 1,    // row and record agree
        StatusCreated = 2, // to be inserted
        StatusEdited = 3,  // to be updated
        StatusRemoved = 4, // to be deleted
    };

    Domain() = default;
    virtual ~Domain();

    void create();
    void read();
    // Only a read record becomes edited; a created one stays created so its insert carries
    // the latest values.
    void edit();
    void remove();

    std::int32_t status() const { return status_; }
    void setStatus(std::int32_t status) { status_ = status; }

    // The kind's name, which selects its mapper.
    virtual QString domain() const;
    virtual int identifier() const;

protected:
    virtual void onCreate();
    virtual void onEdit();
    virtual void onDelete();

private:
    std::int32_t status_ = StatusNew;
};

using DomainList = QList<std::shared_ptr<Domain>>;
