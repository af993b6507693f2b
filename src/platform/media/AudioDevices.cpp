/*
 * Chooses between the machine's audio devices and factories set by a caller. Input and output each
 * have one static slot; the query methods look there first and turn to Qt Multimedia only when the
 * slot is empty.
 */
#include "platform/media/AudioDevices.h"

#include "platform/core/Tunable.h"
#include "platform/media/QtAudioInput.h"
#include "platform/media/QtAudioOutput.h"

#include <QMediaDevices>

namespace {

AudioDevices::InputFactory& inputFactory()
{
    // Starts out empty, and an empty std::function tests as false, which selects the machine's
    // devices.
    static AudioDevices::InputFactory factory;
    [[maybe_unused]] static const bool tracked = TunableRegistry::track(factory);
    return factory;
}

AudioDevices::OutputFactory& outputFactory()
{
    static AudioDevices::OutputFactory factory;
    [[maybe_unused]] static const bool tracked = TunableRegistry::track(factory);
    return factory;
}

} // namespace

// With a factory set, each call makes an input just to see whether there is one, and drops it at
// once.
bool AudioDevices::hasInput()
{
    // A test's factory that makes nothing stands for a machine without a microphone.
    return inputFactory() ? inputFactory()() != nullptr : !QMediaDevices::audioInputs().isEmpty();
}

bool AudioDevices::hasOutput()
{
    return outputFactory() ? outputFactory()() != nullptr : !QMediaDevices::audioOutputs().isEmpty();
}

std::unique_ptr<AudioInput> AudioDevices::defaultInput()
{
    if (inputFactory())
        return inputFactory()();
    // Qt answers with a null device when there is none; that becomes a null pointer, which the
    // caller must test for.
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return nullptr;
    return std::make_unique<QtAudioInput>(device);
}

std::unique_ptr<AudioOutput> AudioDevices::defaultOutput()
{
    if (outputFactory())
        return outputFactory()();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return nullptr;
    return std::make_unique<QtAudioOutput>(device);
}

void AudioDevices::setInputFactory(InputFactory factory)
{
    // Inputs already handed out belong to their callers and are not touched.
    inputFactory() = std::move(factory);
}

void AudioDevices::setOutputFactory(OutputFactory factory)
{
    outputFactory() = std::move(factory);
}
