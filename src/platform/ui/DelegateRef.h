#pragma once

#include <memory>

// A delegate an alert or sheet does not own, or one it keeps (given as a shared object) until
// its dismissal is over, so a self-standing delegate lives exactly as long as it is needed.
template <class T> class DelegateRef {
public:
    T* get() const { return raw_; }
    void set(T* delegate)
    {
        raw_ = delegate;
        owned_.reset();
    }
    void set(const std::shared_ptr<T>& delegate)
    {
        raw_ = delegate.get();
        owned_ = delegate;
    }
    // A reference that keeps a kept delegate through the calls of one dismissal.
    std::shared_ptr<T> hold() const { return owned_; }
    // The dismissal is over: a kept delegate that is still the one set goes.
    void dismissalDone(const std::shared_ptr<T>& held)
    {
        if (held && owned_ == held) {
            owned_.reset();
            raw_ = nullptr;
        }
    }

private:
    T* raw_ = nullptr;
    std::shared_ptr<T> owned_;
};
