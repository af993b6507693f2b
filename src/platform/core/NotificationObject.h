#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <vector>

// The object of a notice, or an observer's object filter: a raw pointer or a std::shared_ptr to
// anything, compared by the identity of the object itself. For polymorphic types the identity is
// the complete object's address, so a Base* and a Derived* to one object match.
//
// The object can be read back as the type it was posted as, any base of that type, or the
// object's own (most derived) type; other casts go through one of those and dynamic_cast.
class NotificationObject {
public:
    NotificationObject() = default;
    NotificationObject(std::nullptr_t) {}
    template <class T> NotificationObject(T* object) { assign(object); }
    template <class T>
    NotificationObject(const std::shared_ptr<T>& object)
        : keep_(std::const_pointer_cast<std::remove_cv_t<T>>(object))
    {
        assign(object.get());
    }

    const void* identity() const { return identity_; }
    bool isNull() const { return identity_ == nullptr; }
    // Posted as a std::shared_ptr (so it can be kept, and an observer filter can tell it died).
    bool isShared() const { return keep_ != nullptr; }
    std::weak_ptr<void> watch() const { return keep_; }

    template <class T> T* pointer() const
    {
        if (posted_ == nullptr)
            return nullptr;
        if (*postedType_ == typeid(T))
            return static_cast<T*>(posted_);
        if (completeType_ != nullptr && *completeType_ == typeid(T))
            return static_cast<T*>(const_cast<void*>(identity_));
        return converted<T>();
    }

    // Null when the object was posted as a raw pointer or is not a T.
    template <class T> std::shared_ptr<T> shared() const
    {
        T* converted = keep_ != nullptr ? pointer<T>() : nullptr;
        return converted != nullptr ? std::shared_ptr<T>(keep_, converted) : std::shared_ptr<T>();
    }

private:
    template <class T> [[noreturn]] static void throwAs(void* object) { throw static_cast<T*>(object); }

    // Only a throw converts to a base the posted type names, and a throw costs more than the rest of
    // a post: each posted type, met as a part of an object of one type at one place in it, meets T
    // once, and its offset serves every later read. A posted type that is not polymorphic says
    // nothing of the object around it, where a virtual base may lie anywhere: it always throws.
    template <class T> T* converted() const
    {
        struct Known {
            const std::type_info* posted;
            const std::type_info* complete;
            std::ptrdiff_t placed;
            std::ptrdiff_t offset;
            bool isBase;
        };
        // Never destroyed: notices are posted at exit, after thread-local objects are gone.
        thread_local auto* known = new std::vector<Known>;
        char* const from = static_cast<char*>(posted_);
        const std::ptrdiff_t placed = from - static_cast<const char*>(identity_);
        if (completeType_ != nullptr) {
            for (const Known& k : *known) {
                if (k.posted == postedType_ && k.complete == completeType_ && k.placed == placed)
                    return k.isBase ? reinterpret_cast<T*>(from + k.offset) : nullptr;
            }
        }
        T* result = nullptr;
        try {
            thrower_(posted_);
        } catch (T* base) {
            result = base;
        } catch (...) {
        }
        const std::ptrdiff_t offset =
            result != nullptr ? reinterpret_cast<char*>(const_cast<std::remove_cv_t<T>*>(result)) - from : 0;
        if (completeType_ != nullptr)
            known->push_back({postedType_, completeType_, placed, offset, result != nullptr});
        return result;
    }

    template <class T> void assign(T* object)
    {
        if (object == nullptr)
            return;
        posted_ = const_cast<std::remove_cv_t<T>*>(object);
        postedType_ = &typeid(T);
        thrower_ = &NotificationObject::throwAs<T>;
        if constexpr (std::is_polymorphic_v<T>) {
            identity_ = dynamic_cast<const void*>(object);
            completeType_ = &typeid(*object);
        } else {
            identity_ = static_cast<const void*>(object);
        }
    }

    const void* identity_ = nullptr;
    void* posted_ = nullptr; // as the posted type
    const std::type_info* postedType_ = nullptr;
    const std::type_info* completeType_ = nullptr;
    void (*thrower_)(void*) = nullptr;
    std::shared_ptr<void> keep_;
};
