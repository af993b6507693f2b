#pragma once

#include <functional>
#include <utility>
#include <vector>

// Process-wide values that callers tune: timeouts and delays, installed implementations of a
// port, hooks, caches. Each one registers itself, so a test bench can note them all and put every
// one back as it found it, however many a test changed (and whichever of them it forgot).
class TunableRegistry {
public:
    struct Entry {
        // Gives a call that sets the value back to what it is now.
        std::function<std::function<void()>()> save;
        // Back to the value it had when it was registered.
        std::function<void()> reset;
    };
    // Every value registered so far, in the order they were.
    static std::vector<Entry>& entries();

    // Registers a value that lives as long as the process (a static); answers true, so a
    // function-local static can register itself on first use:
    //     static double delay = 3; static const bool tracked = TunableRegistry::track(delay);
    template <class T> static bool track(T& value)
    {
        entries().push_back(
            {[&value] { return std::function<void()>([&value, kept = value] { value = kept; }); },
             [&value, first = value] { value = first; }});
        return true;
    }

    // What every value holds now.
    class Snapshot {
    public:
        Snapshot();
        // Values registered since go back to their first value, the others to what they held.
        void restore() const;

    private:
        std::vector<std::function<void()>> restorers_;
    };
};

// A process-wide value of its own, registered as it is made.
template <class T> class Tunable {
public:
    explicit Tunable(T initial) : value_(std::move(initial)) { TunableRegistry::track(value_); }
    Tunable(const Tunable&) = delete;
    Tunable& operator=(const Tunable&) = delete;

    const T& get() const { return value_; }
    void set(T value) { value_ = std::move(value); }

private:
    T value_;
};
