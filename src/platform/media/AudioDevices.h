#pragma once

#include <functional>
#include <memory>

class AudioInput;
class AudioOutput;

// The machine's microphone and speaker through Qt Multimedia. Tests put a sound source and sink
// of their own in their place.
class AudioDevices {
public:
    using InputFactory = std::function<std::unique_ptr<AudioInput>()>;
    using OutputFactory = std::function<std::unique_ptr<AudioOutput>()>;

    static bool hasInput();
    static bool hasOutput();
    // None without a device.
    static std::unique_ptr<AudioInput> defaultInput();
    static std::unique_ptr<AudioOutput> defaultOutput();
    // An empty factory gives the machine's devices back; one that makes nothing stands for a
    // machine without that device.
    static void setInputFactory(InputFactory factory);
    static void setOutputFactory(OutputFactory factory);
};
