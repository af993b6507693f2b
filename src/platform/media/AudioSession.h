#pragma once

// The process's one audio session: what it is used for and whether it is active. A desktop's
// sound server routes by itself, so the category and its options are what the client asked
// for, and whether an input exists comes from the devices.
class AudioSession {
public:
    enum class Category { Ambient, Playback, PlayAndRecord };

    static AudioSession& sharedInstance();

    void setCategory(Category category);
    Category category() const { return category_; }
    // Play and record only: Bluetooth headsets may be the input, and sound goes to the
    // speaker unless a headset takes it.
    void setAllowBluetoothInput(bool allow) { bluetoothInput_ = allow; }
    bool allowsBluetoothInput() const { return bluetoothInput_; }
    void setDefaultToSpeaker(bool speaker) { speaker_ = speaker; }
    bool defaultsToSpeaker() const { return speaker_; }
    void setActive(bool active) { active_ = active; }
    bool isActive() const { return active_; }
    bool inputIsAvailable() const;

private:
    Category category_ = Category::Ambient;
    bool bluetoothInput_ = false;
    bool speaker_ = false;
    bool active_ = false;
};
