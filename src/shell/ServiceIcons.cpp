/*
 * Finds the icon of a service at one of three sizes and keeps each loaded picture in a cache per
 * size. The size functions hand their cache slot and file-name pattern to imageCached, which does
 * the lookup, the load and the insert; the account variants reach them through the account's
 * service number. The slots are plain statics without a lock, so calls have to stay on one thread.
 */
#include "shell/ServiceIcons.h"

#include "model/Account.h"
#include "model/Service.h"

namespace {

// Returns the pointer itself by reference, so imageCached can create the cache in place. A size
// other than 16 or 32 shares the slot of 48.
ServiceIcons::ImageCache*& cacheSlot(int size)
{
    static ServiceIcons::ImageCache* caches[3] = {nullptr, nullptr, nullptr};
    return caches[size == 16 ? 0 : size == 32 ? 1 : 2];
}

Image serviceImage(const Account* account, Image (*bySize)(std::int32_t))
{
    return account != nullptr ? bySize(account->service()) : Image();
}

} // namespace

Image ServiceIcons::imageCached(std::int32_t service, ImageCache*& cache, const QString& imgNameFormat)
{
    if (cache == nullptr) {
        cache = new ImageCache();
        cache->reserve(10);
    }
    const QString key = StringFromService(service);
    if (const auto found = cache->constFind(key); found != cache->cend())
        return found.value();
    // The service's text replaces the placeholder: with the pattern "%@_32.png" a key "abc" loads
    // "abc_32.png".
    Image image = Image::named(QString(imgNameFormat).replace(QLatin1String("%@"), key));
    // A picture that failed to load is not kept, so the next request tries again.
    if (!image.isNull())
        cache->insert(key, image);
    return image;
}

Image ServiceIcons::image16x(std::int32_t service)
{
    if (service == ServiceAddressBook)
        return Image::named(QStringLiteral("ab_16.png"));
    return imageCached(service, cacheSlot(16), QStringLiteral("%@.png"));
}

Image ServiceIcons::image32x(std::int32_t service)
{
    if (service == ServiceAddressBook)
        return Image::named(QStringLiteral("ab_32.png"));
    return imageCached(service, cacheSlot(32), QStringLiteral("%@_32.png"));
}

Image ServiceIcons::image48x(std::int32_t service)
{
    if (service == ServiceAddressBook)
        return Image::named(QStringLiteral("ab_48.png"));
    return imageCached(service, cacheSlot(48), QStringLiteral("big_%@.png"));
}

Image ServiceIcons::serviceImage16x(const Account* account)
{
    return serviceImage(account, &ServiceIcons::image16x);
}

Image ServiceIcons::serviceImage32x(const Account* account)
{
    return serviceImage(account, &ServiceIcons::image32x);
}

Image ServiceIcons::serviceImage48x(const Account* account)
{
    return serviceImage(account, &ServiceIcons::image48x);
}

const ServiceIcons::ImageCache* ServiceIcons::imageCache(int size)
{
    return cacheSlot(size);
}
