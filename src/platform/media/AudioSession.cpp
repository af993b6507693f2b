/*
 * Holds the process's audio settings in one shared object; any category other than PlayAndRecord
 * clears both options, so set those after the category.
 */
#include "platform/media/AudioSession.h"

#include "platform/media/AudioDevices.h"

AudioSession& AudioSession::sharedInstance()
{
    static AudioSession session;
    return session;
}

void AudioSession::setCategory(Category category)
{
    category_ = category;
    if (category != Category::PlayAndRecord) {
        bluetoothInput_ = false;
        speaker_ = false;
    }
}

bool AudioSession::inputIsAvailable() const
{
    return AudioDevices::hasInput();
}
