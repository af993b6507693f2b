#pragma once

#include "SessionTestSupport.h"
#include "SimXml.h"

#include "model/HoxaAccount.h"
#include "model/Resource.h"
#include "model/ServerClockPort.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "session/Parser.h"
#include "session/XmlParsingException.h"

#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace stest {

// Every case starts from an empty registry holding two own accounts, a thread-service account
// and the plain server clock.
class ParserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        freshLog();
        User::resetForTesting();
        ServerClockPort::install(nullptr);
        alice = std::make_shared<UserAccount>(ServiceAIM, QStringLiteral("alice"));
        alice->updateStatus(ModeAvailable, QString());
        user().addUserAccount(alice);
        yahoo = std::make_shared<UserAccount>(ServiceYahoo, QStringLiteral("heidi"));
        user().addUserAccount(yahoo);
        hoxa = user().hoxaAccountFromUsername(QStringLiteral("dana@pellune.example"), 5001, 6001);
    }
    void TearDown() override
    {
        User::resetForTesting();
        Log::shutdown();
    }

    static QString aliceKey() { return QStringLiteral("aim:alice"); }

    // A parser standing on the begin node of the first child of "body".
    static std::unique_ptr<Parser> onFirstChild(const QString& elementXml)
    {
        auto parser = std::make_unique<Parser>(SimXml::batch({elementXml}));
        parser->read();
        parser->requireBeginElement("body");
        parser->read();
        return parser;
    }

    std::shared_ptr<UserAccount> alice;
    std::shared_ptr<UserAccount> yahoo;
    std::shared_ptr<HoxaAccount> hoxa;
};

// The children of a batch's "body", walked the way the session walks a listen answer: each
// begin element goes to the reader for its name (unknown names are skipped as unexpected tags),
// and the reader goes on from the node the reader left it on.
using ElementReaders = std::map<std::string, std::function<void(Parser&)>>;

inline void walkBatch(Parser& parser, const ElementReaders& readers)
{
    parser.read();
    parser.requireBeginElement("body");
    parser.checkCallResultIsSuccessful();
    parser.read();
    while (!parser.isAtElementEnd()) {
        if (parser.isAtElementBegin()) {
            const auto reader = readers.find(parser.name().toStdString());
            if (reader != readers.end())
                reader->second(parser);
            else
                parser.handleUnexpectedTag(parser.name());
        }
        parser.read();
    }
    parser.requireEndElement("body");
}

} // namespace stest
