#pragma once

#include "platform/graphics/Image.h"

#include <QHash>
#include <QString>

#include <cstdint>

class Account;

// Service icons of 16, 32 and 48 points, kept per size once loaded (the address book's fixed
// pictures are not kept).
class ServiceIcons {
public:
    using ImageCache = QHash<QString, Image>;

    static Image image16x(std::int32_t service);
    static Image image32x(std::int32_t service);
    static Image image48x(std::int32_t service);
    static Image serviceImage16x(const Account* account);
    static Image serviceImage32x(const Account* account);
    static Image serviceImage48x(const Account* account);
    static Image imageCached(std::int32_t service, ImageCache*& cache, const QString& imgNameFormat);
    // The cache of a size (16, 32 or 48); null until first used.
    static const ImageCache* imageCache(int size);
};
