#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class QSocketNotifier;
class RelaySim;

// Commands on standard input, one a line, each answered with one line on standard output, so a
// test that runs the simulator as a program can read what it recorded and call its faults:
//   count CALL                    how many calls of that name came
//   sessions                      how many sign-ons made a session (not those inside one)
//   param CALL NAME               a parameter of the last such call ("-" when none)
//   delivered TEXT                how many messages with that text were delivered
//   deliveries [TO]               every body delivered (to that contact), in order, as JSON
//   mode ACCOUNT                  the account's presence mode ("offline" when signed off)
//   listening ACCOUNT             "yes" while its session has a listen waiting
//   drop CALL                     the next such call is carried out but not answered
//   stall CALL                    the next file channel of that call moves half its bytes, then
//                                 nothing more
//   offer ACCOUNT FROM SIZE NAME TEXT   a peer offers a file of SIZE made-up bytes (i % 251)
//   message ACCOUNT FROM TEXT     a peer's message to the account
//   repeated ACCOUNT FROM COUNT TEXT   the same, its text TEXT repeated COUNT times
//   backlog ACCOUNT FROM COUNT LENGTH   COUNT messages from the peer in one answer, each of LENGTH
//                                 characters beginning "backlog N:" (N from 0), words after it
//   queued ACCOUNT                stanzas its session holds unacknowledged
//   fault CALL ACTION [COUNT]     the next COUNT (default 1) answers of the call: garbagebody,
//                                 wrongkey or cutbody (a whole frame whose body cannot be read)
//   request ACCOUNT FROM TEXT     someone's request to add the account as a contact
//   expire ACCOUNT | garbage ACCOUNT | close ACCOUNT     on the account's session
//   flood ACCOUNT SENDERS COUNT RATE PREFIX   COUNT messages "PREFIX n" (n from 0) from the
//                                 account's first SENDERS contacts in turn, RATE a second (0: all
//                                 at once, one listen answer); the last comes from the first
//                                 contact. Answers "ok"; a flood under way is replaced
//   acked ACCOUNT                 "ACKED QUEUED": the last stanza id a listen acknowledged and
//                                 the last one queued, on the account's session
// Unknown commands answer "error ...".
class SimControl : public QObject {
public:
    SimControl(RelaySim& sim, QObject* parent = nullptr);

private:
    void readCommands();
    QString run(const QString& line);
    QString startFlood(const QString& account, int senders, int count, int perSecond, const QString& prefix);
    void floodTick();

    RelaySim& sim_;
    QSocketNotifier* notifier_ = nullptr;
    QByteArray pending_;

    struct Flood {
        QString account;
        QStringList senders;
        QString prefix;
        int count = 0;
        int sent = 0;
        int perSecond = 0;
        qint64 startedMs = 0;
    } flood_;
    QTimer floodTimer_;
};
