#pragma once

#include <QByteArray>
#include <QString>

// Who and what the client is: the names the relay server knows this kind of client by, the
// machine's identity, the application's version and the device description.
class PelluneParams {
public:
    static QString deviceName();
    static QString pushEnvironment();
    // The client always lays itself out as a tablet.
    static bool isIPad() { return true; }
    static bool isIPod();
    static bool isIPod(const QString& model);
    // Pixels per point of the primary screen; 1.0 without a screen.
    static float scaleFactor();
    // Stable for this machine; derived so it does not reveal the machine id itself.
    static QString deviceId();
    // The identifier for a given machine id; an empty one falls back to an identifier made once
    // and kept in the documents folder.
    static QString deviceIdForMachine(const QByteArray& machineId);
    // The build version, or "N/A"; read once.
    static QString version();
    // $USER, or "N/A" when unset; read once.
    static QString osUser();
    static QString locale();
    static QString osVersion();
    static QString model();
    static QString userAssignedDeviceName();
    // "make=..|model=..|os=..|ver=..|locale=..|deviceid=..|user=..", sent to the relay server.
    static QString deviceInfo();

    // Forgets the values read once (tests change the environment).
    static void reset();
};
