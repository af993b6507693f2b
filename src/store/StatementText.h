#pragma once

#include <QByteArray>
#include <QHashFunctions>

#include <utility>

// A statement's text in UTF-8 with its hash worked out once. A mapper keeps the texts it runs
// again and again (a message insert), so finding their prepared statement reads no text whole.
class StatementText {
public:
    explicit StatementText(QByteArray utf8) : text_(std::move(utf8)), hash_(qHash(text_)) {}

    const QByteArray& text() const { return text_; }

    bool operator==(const StatementText& other) const { return hash_ == other.hash_ && text_ == other.text_; }
    friend size_t qHash(const StatementText& key, size_t seed) { return qHash(key.hash_, seed); }

private:
    QByteArray text_;
    size_t hash_;
};
