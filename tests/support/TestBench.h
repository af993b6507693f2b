#pragma once

#include "TestSupport.h"
#include "platform/core/Tunable.h"

namespace ptest {

// Every tuned value of the process (timeouts, delays, installed ports, the clock, the log level)
// as it stood when the bench was made, put back when it goes: a test that changes one, on
// purpose or by a screen it made, leaves the next test the program as it found it. Each test
// runs on a bench of its own (TestMain.cpp).
class TestBench {
public:
    TestBench() = default;
    // The calls a test left due run first, while it is still its turn; what putting back asks for
    // runs before the next test.
    ~TestBench()
    {
        runDueCalls();
        saved_.restore();
        runDueCalls();
    }
    TestBench(const TestBench&) = delete;
    TestBench& operator=(const TestBench&) = delete;

private:
    TunableRegistry::Snapshot saved_;
};

} // namespace ptest
