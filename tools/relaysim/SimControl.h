#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;
class RelaySim;

// Commands on standard input, one a line, each answered with one line on standard output, so a
// test that runs the simulator as a program can read what it recorded and call its faults:
//   count CALL                    how many calls of that name came
//   param CALL NAME               a parameter of the last such call ("-" when none)
//   delivered TEXT                how many messages with that text were delivered
//   deliveries [TO]               every body delivered (to that contact), in order, as JSON
//   mode ACCOUNT                  the account's presence mode ("offline" when signed off)
//   listening ACCOUNT             "yes" while its session has a listen waiting
//   drop CALL                     the next such call is carried out but not answered
//   message ACCOUNT FROM TEXT     a peer's message to the account
//   request ACCOUNT FROM TEXT     someone's request to add the account as a contact
//   expire ACCOUNT | garbage ACCOUNT | close ACCOUNT     on the account's session
// Unknown commands answer "error ...".
class SimControl : public QObject {
public:
    SimControl(RelaySim& sim, QObject* parent = nullptr);

private:
    void readCommands();
    QString run(const QString& line);

    RelaySim& sim_;
    QSocketNotifier* notifier_ = nullptr;
    QByteArray pending_;
};
