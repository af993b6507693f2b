#pragma once

// A new user's first session, driven through the client program against the simulator program.

#include "ClientProgram.h"
#include "SimProgram.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <iostream>

class RoadFixture : public ::testing::Test {
protected:
    static inline const QString kAccount = QStringLiteral("jabber:me@jabber.example");
    // The chats pane the client shows until its chat screens exist says this.
    static inline const QString kPlaceholderPane = QStringLiteral("No chat open");

    void SetUp() override
    {
        ASSERT_TRUE(profile.valid());
        ASSERT_TRUE(sim.start(scenarioPath(), 0, simArguments())) << sim.log().toStdString();
        ASSERT_TRUE(profile.writeSettings(sim.bootstrapUrl()));
    }

    void TearDown() override
    {
        expectNoTextDrawnCut();
        if (HasFailure() && client.running()) {
            client.screenshot(
                QStringLiteral("failed-") +
                QString::fromUtf8(testing::UnitTest::GetInstance()->current_test_info()->name()));
            std::cerr << "on screen: " << client.labels().join(QStringLiteral(" | ")).toStdString() << "\n";
        }
        if (HasFailure()) {
            std::cerr << "client output:\n"
                      << client.output().toStdString() << "\nsimulator:\n"
                      << sim.log().toStdString() << "\n";
            // A client that ended on its own: how, and the end of what it logged.
            if (!client.running()) {
                const QStringList lines = profile.log().split(QLatin1Char('\n'));
                std::cerr << "client " << client.ending().toStdString() << "; the end of its log:\n"
                          << lines.mid(std::max<qsizetype>(0, lines.size() - 40)).join(QLatin1Char('\n')).toStdString()
                          << "\n";
            }
        }
        client.kill();
        sim.kill();
    }

    // The client, driven, tells of each text it drew with characters missing or shrunk to fit.
    void expectNoTextDrawnCut()
    {
        const QStringList lines = client.output().split(QLatin1Char('\n'));
        for (const QString& line : lines)
            for (const QString& told :
                 {QStringLiteral("text drawn cut: "), QStringLiteral("text drawn shrunk: ")})
                if (line.contains(told))
                    ADD_FAILURE() << told.toStdString() << line.section(told, 1).toStdString();
    }

    virtual QString scenarioPath() const
    {
        return qEnvironmentVariable("PELLUNE_SOURCE_DIR") + QStringLiteral("/tests/e2e/road.scenario");
    }
    virtual QStringList simArguments() const { return {}; }

    // The account added the way `make run` adds it: by the program, password on standard input,
    // so the next start signs it on.
    bool addAccountByProgram(const QString& key, const QString& password)
    {
        QProcess add;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PELLUNE_DOCUMENTS_DIR"), profile.documentsPath());
        env.insert(QStringLiteral("PELLUNE_CONFIG_DIR"), profile.config.path());
        add.setProcessEnvironment(env);
        add.start(QStringLiteral(PELLUNE_BINARY), {QStringLiteral("--add-account"), key});
        add.write(password.toUtf8() + '\n');
        add.closeWriteChannel();
        return add.waitForFinished(60000) && add.exitStatus() == QProcess::NormalExit && add.exitCode() == 0;
    }

    // The scenario's roster in its groups, as the buddy list shows it; online contacts in their
    // groups, the offline one under Offline.
    void expectRosterInGroups()
    {
        for (const char* text : {"Friends (2/2)", "Ann", "Ben", "Work (1/2)", "Cleo", "Offline (1)", "Dev"})
            EXPECT_FALSE(client.waitForLabel(QString::fromLatin1(text)).isEmpty()) << text << " is not shown";
        const double friends =
            client.waitForLabel(QStringLiteral("Friends (2/2)")).value(QStringLiteral("y")).toDouble();
        const double ann = client.waitForLabel(QStringLiteral("Ann")).value(QStringLiteral("y")).toDouble();
        const double work =
            client.waitForLabel(QStringLiteral("Work (1/2)")).value(QStringLiteral("y")).toDouble();
        const double cleo = client.waitForLabel(QStringLiteral("Cleo")).value(QStringLiteral("y")).toDouble();
        EXPECT_LT(friends, ann);
        EXPECT_LT(ann, work);
        EXPECT_LT(work, cleo);
    }

    // Whether the chats pane is the client's own chat screens rather than its stand-in.
    bool chatScreensShown()
    {
        return !client.ask(QStringLiteral("label ") + kPlaceholderPane)
                    .value(QStringLiteral("found"))
                    .toBool();
    }

    ClientProfile profile;
    SimProgram sim;
    ClientProgram client{profile};
};
