#pragma once

#include <QString>

// A fault the simulator applies to the answers of matching calls.
struct SimFault {
    enum class Action {
        Delay,    // answer after delayMs
        Drop,     // handle the call, never answer it
        Code,     // answer with code instead of handling the call (0, 401, 500, ...)
        Close,    // close the connection instead of answering
        Garbage,  // write bytes that are no frame instead of the answer
        Truncate, // write the first half of the answer frame
        // A whole answer frame, with the answer's headers, whose body cannot be read:
        GarbageBody, // random bytes (whole cipher blocks when enciphered)
        WrongKey,    // enciphered under another key
        CutBody,     // its compressed (or plain) bytes cut in the middle, then enciphered
        // File channels ("sendfile", "receivefile") only:
        CutFile,   // close once half of the file's bytes were taken or written
        FailFile,  // move the whole file, then answer with an error
        StallFile, // "receivefile": half of the file's bytes, then nothing more; the channel stays open
        Answer,    // answer with code and body instead of handling the call
    };

    QString call = QStringLiteral("*"); // call name, "*" for any
    Action action = Action::Drop;
    int delayMs = 0;
    int code = 500;
    int count = 1;   // matching calls it applies to; -1 for all
    QString token{}; // only calls of this session; empty for any
    QString body{};  // the answer's XML for Answer
};
