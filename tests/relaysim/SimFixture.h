/*
 * Starts a simulator with a fixed scenario before each test and offers the steps a client takes
 * against it. signOn posts the accounts over HTTP and yields a session token; attach opens a
 * socket, sends that token with its first listen and returns the answer; lastStanza reads from it
 * the number a following listen can pass on. The token is all that ties the HTTP sign-on to the
 * socket.
 */
#pragma once

#include "RawWire.h"
#include "RelaySim.h"
#include "SimPng.h"

#include <gtest/gtest.h>

// A simulator with two AIM accounts and scripted peers, and the hand-driven client steps the
// tests share: sign-on over HTTP, a session socket, listen calls.
class SimFixture : public ::testing::Test {
protected:
    static SimContact contact(const QString& user)
    {
        SimContact c;
        c.user = user;
        return c;
    }

    static SimAccount account(const QString& user, const QString& password, const QList<SimContact>& contacts)
    {
        SimAccount a;
        a.service = QStringLiteral("aim");
        a.user = user;
        a.password = password;
        a.contacts = contacts;
        return a;
    }

    // Alice and dave list each other, so a test can sign on both ends of one conversation. Bob and
    // carol exist only as contacts, with their behaviour scripted here.
    static SimScenario scenario()
    {
        SimContact bob = contact(QStringLiteral("bob"));
        // The ampersand has to be escaped in XML, so this nickname also exercises escaping.
        bob.nickname = QStringLiteral("Bob & Co");
        bob.mode = QStringLiteral("away");
        bob.status = QStringLiteral("At lunch");
        bob.groups = {QStringLiteral("Friends")};
        bob.icon = SimPng::badge(0x336699);
        bob.echo = true;
        bob.echoDelayMs = 0;
        SimContact carol = contact(QStringLiteral("carol"));
        carol.fileOffers = QStringLiteral("deny");
        SimScenario s;
        s.accounts = {
            account(QStringLiteral("alice"), QStringLiteral("secret"),
                    {bob, carol, contact(QStringLiteral("dave"))}),
            account(QStringLiteral("dave"), QStringLiteral("pw"), {contact(QStringLiteral("alice"))})};
        return s;
    }

    void SetUp() override
    {
        // The scenario goes in before the start, so the accounts are there for the first sign-on.
        sim.loadScenario(scenario());
        ASSERT_TRUE(sim.start());
    }

    // Signs accounts on over HTTP and answers the session token (empty on failure).
    QString signOn(const QList<QPair<QString, QString>>& accounts, QString* xml = nullptr, bool zip = true)
    {
        QList<QPair<QString, QString>> params = {{"call", "signon"},
                                                 {"accounts", QString::number(accounts.size())},
                                                 {"timeout", "1200"},
                                                 {"filetransfer", "true"}};
        if (zip)
            params.push_back({"zip", "true"});
        // The accounts parameter holds only the count; each account's values carry its index, so
        // two accounts give user0 and user1.
        for (qsizetype i = 0; i < accounts.size(); ++i) {
            const QString n = QString::number(i);
            params.push_back({"service" + n, "aim"});
            params.push_back({"user" + n, accounts.at(i).first});
            params.push_back({"password" + n, accounts.at(i).second});
        }
        const auto answer = raw::post(sim.port(), params);
        // No answer and a status other than 200 both end here, leaving *xml as the caller had it.
        if (!answer || answer->status != 200)
            return {};
        if (xml)
            *xml = answer->xml;
        return raw::capture(answer->xml, QStringLiteral("<sessionToken[^>]*>([^<]+)</sessionToken>"));
    }

    static int listen(raw::Client& client, const QString& token, int lastStanza, bool immediate = false)
    {
        QList<QPair<QString, QString>> params = {{"token", token},
                                                 {"lastStanza", QString::number(lastStanza)}};
        if (immediate)
            params.push_back({"immediate", "true"});
        return client.call(QStringLiteral("listen"), params);
    }

    // Opens a session socket and takes the first (immediate) listen answer: the stanzas queued so far.
    raw::Answer attach(raw::Client& client, const QString& token)
    {
        EXPECT_TRUE(client.open(sim.port()));
        const auto answer = client.wait(listen(client, token, 0, true));
        // An ASSERT cannot stand in a function that returns a value, so a failure is recorded here
        // and a default Answer goes back.
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(raw::Answer{});
    }

    // Without the header the result is -1, which no numbered stanza shares; text that is not a
    // number reads as 0.
    static int lastStanza(const raw::Answer& answer)
    {
        return answer.headers.value("Murrovan-Last-StanzaId", "-1").toInt();
    }

    RelaySim sim;
};
