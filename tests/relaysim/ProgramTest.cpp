/*
 * Runs the built simulator as a separate process and judges it from outside, by its output, port
 * file, exit code and answers. One test starts it on a free port and signs on over HTTP with
 * raw::post; the other expects it to refuse a non-loopback address. Both skip when the program is
 * not there.
 */
#include "RawWire.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The program as scripts/run.sh starts it: the port on stdout and in the port file.
TEST(Program, StartsOnAFreePortWithTheDemoScenario)
{
    const QString program = QCoreApplication::applicationDirPath() + "/../tools/relaysim/pellune-relaysim";
    if (!QFileInfo::exists(program))
        GTEST_SKIP() << "program not built";
    QTemporaryDir dir;
    const QString portFile = dir.filePath("port");
    QProcess process;
    // Port 0 lets the system pick a free port, so the test must learn the number from the program.
    process.start(program,
                  {"--address", "127.0.0.1", "--port", "0", "--scenario",
                   qEnvironmentVariable("PELLUNE_SOURCE_DIR") + "/tools/relaysim/scenarios/demo.scenario",
                   "--port-file", portFile});
    ASSERT_TRUE(process.waitForStarted());
    QByteArray out;
    // Output can arrive in pieces; waiting for the newline keeps a half-written port number from
    // being parsed.
    ASSERT_TRUE(ptest::waitUntil([&] {
        out += process.readAllStandardOutput();
        return out.endsWith('\n');
    })) << process.readAllStandardError().toStdString();
    const quint16 port = out.trimmed().toUShort();
    QFile file(portFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file is read as soon as the line is on stdout, so the program has to finish the port
    // file before it prints.
    EXPECT_EQ(file.readAll().trimmed().toUShort(), port);

    const auto answer = raw::post(port, {{"call", "signon"},
                                         {"accounts", "1"},
                                         {"service0", "aim"},
                                         {"user0", "demo"},
                                         {"password0", "demo"}});
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->xml.contains("<account error=\"false\">aim:demo</account>"));
    process.terminate();
    process.waitForFinished();
}

TEST(Program, RefusesAnAddressOffLoopback)
{
    const QString program = QCoreApplication::applicationDirPath() + "/../tools/relaysim/pellune-relaysim";
    if (!QFileInfo::exists(program))
        GTEST_SKIP() << "program not built";
    QProcess process;
    process.start(program, {"--address", "0.0.0.0", "--port", "0"});
    // The program has to exit by itself here; if it went on serving, this wait would time out and
    // fail.
    ASSERT_TRUE(process.waitForFinished());
    EXPECT_NE(process.exitCode(), 0);
    EXPECT_TRUE(process.readAllStandardError().contains("loopback"));
}

} // namespace
