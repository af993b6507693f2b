#pragma once

#include "app/PelluneApplication.h"

// The application's movie player sets the audio session through the voice-note screen.
class VoiceNoteAudioSession : public AudioSessionPort {
public:
    void setAudioCategoryToPlayback() override;
    void setAudioCategoryToAmbient() override;
    void setAudioCategoryToPlayAndRecordWithBluetoothEnabled() override;
};
