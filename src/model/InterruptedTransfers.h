#pragma once

// File transfers the last stop cut short. At start no transfer runs, so each one the store
// still has as running ended with that stop: one whose file is there whole is done, every other
// one failed, and bytes received for them that nothing can finish any more are removed. Runs
// once, before the chats load.
class InterruptedTransfers {
public:
    // Answers how many transfers it settled.
    static int settle();
};
