#pragma once

#include <QByteArray>
#include <QString>

class SendPhotoController;

// What the attachment screens hand their result to: the chat window. It passes the file to its
// chat stream, which sends it.
class SendPhotoDelegate {
public:
    virtual ~SendPhotoDelegate() = default;
    virtual void sendFile(const QString& fileName, const QByteArray& data) = 0;
    // A file sent from where it lies (a video), so that it is never held whole in memory.
    virtual void sendFileFromPath(const QString& fileName, const QString& path) = 0;
    // The user cancelled; false lets the controller close the picker itself.
    virtual bool handleSendPhotoCancelled(SendPhotoController* controller) { return false; }
    // Something was picked; true when the owner takes over (the picker stays open).
    virtual bool handleMediaSelectedForSendPhotoController(SendPhotoController* controller) { return false; }
};
