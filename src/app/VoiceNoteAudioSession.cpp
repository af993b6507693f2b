/*
 * Passes each audio category request straight on to the static VoiceNoteController method of the
 * same name and keeps no state of its own.
 */
#include "app/VoiceNoteAudioSession.h"

#include "media/VoiceNoteController.h"

void VoiceNoteAudioSession::setAudioCategoryToPlayback()
{
    VoiceNoteController::setAudioCategoryToPlayback();
}

void VoiceNoteAudioSession::setAudioCategoryToAmbient()
{
    VoiceNoteController::setAudioCategoryToAmbient();
}

void VoiceNoteAudioSession::setAudioCategoryToPlayAndRecordWithBluetoothEnabled()
{
    VoiceNoteController::setAudioCategoryToPlayAndRecordWithBluetoothEnabled();
}
