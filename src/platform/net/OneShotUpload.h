#pragma once

#include <QByteArray>
#include <QIODevice>

// A request body that can be read once and never rewound, so the network stack cannot send it
// a second time on its own.
class OneShotUpload : public QIODevice {
public:
    explicit OneShotUpload(const QByteArray& data);

    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray data_;
    qint64 position_ = 0;
};
