/*
 * Checks that messages, file transfers and room events written to SQLite come back as the same
 * records, and that the paging and start-up queries pick the right rows. Records go in through
 * DomainPort::store and return through DomainPort::select or the message mapper, while RawDb works
 * on the same file directly, to plant rows or to read the stored columns. The account, the
 * outgoing queue double and the file path come from the ChatStoreTest fixture. Several tests count
 * statements on the store's own connection, so the store has to be open before the counter is
 * made.
 */
#include "foundation/Util.h"
#include "model/ChatRoomEvent.h"
#include "model/FileTransfer.h"
#include "store/MessagePersist.h"
#include "store/Persist.h"

#include "ChatStoreTestSupport.h"

#include <QDir>
#include <QFile>

using storetest::ChatStoreTest;
using storetest::RawDb;
using storetest::StatementCounter;

namespace {

// Keeps the order of the list, so comparing the result checks the order of a page as well as its
// members.
QList<std::int32_t> ids(const InstantMessageList& messages)
{
    QList<std::int32_t> out;
    for (const auto& m : messages)
        out.append(m->messageID());
    return out;
}

} // namespace

class MessageMappersTest : public ChatStoreTest {
protected:
    // Looked up again at each call instead of being kept, so it can also be used after a test
    // reopens the store.
    std::shared_ptr<MessagePersist> messages()
    {
        return std::dynamic_pointer_cast<MessagePersist>(Persist::persist(QStringLiteral("message")));
    }
    // Goes through the select by id, so the fields come from the row and not from the object that
    // was stored.
    std::shared_ptr<InstantMessage> reload(std::int32_t id)
    {
        return std::dynamic_pointer_cast<InstantMessage>(DomainPort::select(QStringLiteral("message"), id));
    }
    // Rows of plain messages with consecutive ids, alternating between chats.
    void storeRows(std::int32_t first, std::int32_t last, const QList<std::int32_t>& chats)
    {
        // One transaction around the batch: otherwise SQLite would commit each insert by itself,
        // 1200 times in the paging test.
        SQL::update(QStringLiteral("BEGIN"));
        // The chat is chosen by the distance from the first id: with first 1 and chats {7, 8}, id
        // 1 goes to 7, id 2 to 8 and id 3 to 7 again.
        for (std::int32_t id = first; id <= last; ++id)
            SQL::update(QStringLiteral("INSERT INTO Message (MessageID,ChatID,Message) VALUES (?,?,?)"),
                        {id, chats[(id - first) % chats.size()], QStringLiteral("m%1").arg(id)});
        SQL::update(QStringLiteral("COMMIT"));
    }
};

// The text holds both kinds of quote and an SQL statement. It has to come back unchanged, and the
// row count at the end also shows that the table is still there.
TEST_F(MessageMappersTest, MessageFieldsSurviveAReload)
{
    auto m = InstantMessage::initWithUserAccount(me, QStringLiteral("Ann Smith"), QStringLiteral("phone"),
                                                 false, QDateTime(),
                                                 QStringLiteral("it's \"quoted\"; DROP TABLE Message;--"));
    m->setChatID(4);
    m->setServerMessageId(QStringLiteral("srv-9"));
    m->setServerThreadId(QStringLiteral("thr-2"));
    m->setLocalTime(QDateTime::fromMSecsSinceEpoch(1700000000750, Qt::UTC)); // .75 past a second
    m->setError(3, QStringLiteral("bounced"));
    m->setAutoReply(true);
    m->setOffline(true);
    m->setParseState(InstantMessage::ParsePlainText, {});
    ASSERT_TRUE(DomainPort::store(m));
    // An invalid server time is stored as the real number 0, which reads back as invalid further
    // down. The file columns of a plain message get 0 or NULL.
    EXPECT_EQ(RawDb(path).one("SELECT ServerTime,IsFile,FileName,FileLength FROM Message"),
              QStringLiteral("0.0|0|NULL|0"));

    const auto back = reload(m->messageID());
    ASSERT_NE(back, nullptr);
    // The row was stored with IsFile 0, so what comes back must be a plain message and not a
    // transfer.
    EXPECT_EQ(dynamic_cast<FileTransfer*>(back.get()), nullptr);
    EXPECT_EQ(back->chatID(), 4);
    EXPECT_EQ(back->serverMessageId(), QStringLiteral("srv-9"));
    EXPECT_EQ(back->serverThreadId(), QStringLiteral("thr-2"));
    // The name given as "Ann Smith" comes back normalized, in lower case and without its space.
    EXPECT_EQ(back->buddyUsername(), QStringLiteral("annsmith"));
    EXPECT_TRUE(back->isIncoming());
    EXPECT_FALSE(back->serverTime().isValid());
    // Times come back in whole seconds with the fraction cut, not rounded: 1700000000750 ms gives
    // 1700000000 s, where rounding would give 1700000001.
    EXPECT_EQ(back->localTime(), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    EXPECT_EQ(back->errorCode(), 3);
    EXPECT_EQ(back->errorMessage(), QStringLiteral("bounced"));
    EXPECT_TRUE(back->isAutoReply());
    EXPECT_TRUE(back->isOffline());
    EXPECT_EQ(back->text(), m->text());
    EXPECT_EQ(back->parseState(), InstantMessage::ParsePlainText);
    EXPECT_EQ(back->status(), Domain::StatusRead);
    EXPECT_TRUE(queue->checked.isEmpty()); // incoming messages are not the queue's
    // No chat of that id is loaded, so no account.
    EXPECT_EQ(back->userAccount(), nullptr);

    // Edits update every column.
    back->setText(QStringLiteral("edited"));
    // Nothing here calls edit(): the setters have to mark the record themselves, because storing a
    // record that is still StatusRead writes nothing.
    back->setParseState(InstantMessage::ParseNotCut, {});
    ASSERT_TRUE(DomainPort::store(back));
    EXPECT_EQ(reload(m->messageID())->text(), QStringLiteral("edited"));
    // Still one row: the second store updated the message under its id instead of inserting
    // another.
    EXPECT_EQ(RawDb(path).one("SELECT count(*) FROM Message"), QStringLiteral("1"));
}

TEST_F(MessageMappersTest, TextsOfEveryKindAreStoredAsUtf8AndComeBackAsThemselves)
{
    // 0xD83D is the first half of a surrogate pair, here followed by a plain letter, so it has no
    // valid UTF-8 form of its own.
    const QChar lone[] = {QChar(u'a'), QChar(0xD83D), QChar(u'b')};
    struct Case {
        const char* name;
        QString text;
        QByteArray stored;
    } cases[] = {
        {"empty, not null", QStringLiteral(""), QByteArray("")},
        {"latin", QStringLiteral("caf\u00e9"), QByteArray("caf\xc3\xa9")},
        {"outside the first plane", QStringLiteral("ok \U0001F600"), QByteArray("ok \xf0\x9f\x98\x80")},
        {"a nul inside", QString::fromUtf16(u"a\u0000b", 3), QByteArray("a\0b", 3)},
        // A half of a pair alone is written as a text conversion writes it.
        {"a lone surrogate", QString(lone, 3), QString(lone, 3).toUtf8()},
        {"long", QStringLiteral("\u00e9x").repeated(50000), QByteArray("\xc3\xa9x").repeated(50000)},
    };
    // Lengths in characters and in bytes differ in these cases: the long text has 100000 UTF-16
    // units but 150000 bytes, so binding it with the character count would cut off its last third.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = InstantMessage::initWithUserAccount(me, QStringLiteral("ann"), QString(), false, QDateTime(),
                                                     c.text);
        m->setChatID(4);
        ASSERT_TRUE(DomainPort::store(m));
        Statement st =
            SQL::query(QStringLiteral("SELECT Message, typeof(Message) FROM Message WHERE MessageID=?"),
                       {m->messageID()});
        ASSERT_TRUE(st);
        ASSERT_EQ(sqlite3_step(st.get()), SQLITE_ROW);
        // Compared by byte count and not as a C string, which would end at the embedded nul:
        // "a\0b" has to be found as three bytes.
        EXPECT_EQ(QByteArray(static_cast<const char*>(sqlite3_column_blob(st.get(), 0)),
                             sqlite3_column_bytes(st.get(), 0)),
                  c.stored);
        // Qt treats a null and an empty string as equal, so the comparison above can't tell NULL
        // from ''. The column type can: NULL would answer "null" here.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1))), "text");
        // Ends this read before the next one goes through the store.
        st.reset();
        // Expected from the stored bytes and not from c.text, since a lone surrogate is replaced
        // during conversion and can't come back.
        EXPECT_EQ(reload(m->messageID())->text(), QString::fromUtf8(c.stored));
    }
}

TEST_F(MessageMappersTest, TheAccountIsTheLoadedChats)
{
    // Creating the chat through the user is what makes it a loaded one. With no such chat, as in
    // MessageFieldsSurviveAReload, the account of a reloaded message is null.
    auto chat = user().chatFromBuddyAccountAndCreateIfNotExists(contact(QStringLiteral("ann")));
    chat->addMessage(incoming(chat, QStringLiteral("hi")));
    const auto back = reload(chat->lastMessageID());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->userAccount(), me);
}

// The queue settles what was left unsent; confirmed, failed and incoming messages and outgoing
// transfers keep their state.
TEST_F(MessageMappersTest, LoadedOutgoingMessagesAreSettledByTheQueue)
{
    RawDb(path).exec("INSERT INTO Message (MessageID,ChatID,Outgoing,OutgoingState,IsFile) VALUES "
                     "(1,1,1,1,0),(2,1,1,2,0),(3,1,1,101,0),(4,1,0,1,0),(5,1,1,1,1),(6,1,1,100,NULL);");
    const auto all = messages()->messagesFromChat(1, ChatStorePort::kAll, ChatStorePort::kAll);
    ASSERT_EQ(all.size(), 6);
    // Message 4 is incoming and 5 is a transfer, so neither reaches the queue. Message 6 does: a
    // NULL in IsFile counts as not a file.
    EXPECT_EQ(queue->checked, (QList<std::int32_t>{1, 2, 3, 6}));
    EXPECT_EQ(all[0]->outgoingMessageState(), InstantMessage::OutgoingFailed);
    // Being checked doesn't mean being changed: this one passes through the queue too and stays
    // confirmed.
    EXPECT_EQ(all[1]->outgoingMessageState(), InstantMessage::OutgoingConfirmed);
    EXPECT_EQ(all[2]->outgoingMessageState(), InstantMessage::OutgoingFailed);
    // Stored with the same state 1 as the first message, which ended as failed. As an incoming
    // message it is not handed to the queue.
    EXPECT_EQ(all[3]->outgoingMessageState(), InstantMessage::OutgoingNew);
    EXPECT_EQ(all[4]->outgoingMessageState(), InstantMessage::OutgoingNew); // a transfer's is not read
    EXPECT_EQ(all[5]->outgoingMessageState(), InstantMessage::OutgoingFailed);
}

// Looked for at every start among the whole history: a file made before the index gets it on
// opening, and the query goes through it instead of reading the table.
TEST_F(MessageMappersTest, UnsettledOutgoingMessagesAreFoundThroughAnIndexAlsoInAnOlderFile)
{
    // The store lets go of the file first, so that the index is dropped by the raw connection
    // alone and has to be made again by reopen().
    SQL::setPersistence(nullptr);
    {
        RawDb db(path);
        db.exec("DROP INDEX IF EXISTS MessageUnsettledIndex");
        db.exec("INSERT INTO Message (MessageID,ChatID,Outgoing,OutgoingState,IsFile) VALUES "
                "(1,1,1,1,0),(2,1,1,2,0),(3,1,1,101,0),(4,1,0,1,0),(5,1,1,1,1),(6,1,1,100,0),(7,1,1,0,0),"
                "(8,1,1,NULL,0);");
    }
    reopen();
    StatementCounter statements(SQL::persistence()->connection(), QStringLiteral("Message"));
    // Left out are the confirmed message 2, the incoming 4, the transfer 5, and 6 and 8, whose
    // states are 100 and NULL. State 0 counts as unsettled, so 7 is found.
    EXPECT_EQ(ids(messages()->unsettledOutgoingMessages()), (QList<std::int32_t>{1, 3, 7}));
    // Has to be exactly one, because the recorded text is put behind EXPLAIN QUERY PLAN below and
    // must be a single statement.
    ASSERT_EQ(statements.count(), 1) << statements.texts().toStdString();

    const QByteArray plan = "EXPLAIN QUERY PLAN " + statements.texts().toUtf8();
    // Asked over a separate connection, so the index has to be in the file itself for the plan to
    // name it.
    const QStringList steps = RawDb(path).rows(plan.constData());
    EXPECT_TRUE(steps.join(QLatin1Char('\n')).contains(QStringLiteral("USING INDEX MessageUnsettledIndex")))
        << steps.join(QLatin1Char('\n')).toStdString();
}

TEST_F(MessageMappersTest, FileTransfersShareTheTable)
{
    QDir(Util::docPath()).mkpath(FileTransfer::folderName());
    RawDb(path).exec(
        "INSERT INTO Message (MessageID,ChatID,Outgoing,IsFile,FileTransferToken,FileName,FileLength,"
        "FileCompletedLength,FileTransferState,FilePath,IsLink,LinkURL,Message) VALUES "
        "(1,2,0,1,'tk','song.mp3',4096,4096,4,'ft_docs/song.mp3',0,NULL,'take this'),"
        "(2,2,0,0,'tk','ignored.txt',9,9,4,'ft_docs/ignored.txt',1,'http://x',NULL),"
        "(3,2,1,1,NULL,'big.bin',-5,9999999999,3,'../outside',1,'http://example.org/f',NULL);");
    const auto all = messages()->messagesFromChat(2, ChatStorePort::kAll, ChatStorePort::kAll);
    ASSERT_EQ(all.size(), 3);
    const auto song = std::dynamic_pointer_cast<FileTransfer>(all[0]);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->transferToken(), QStringLiteral("tk"));
    EXPECT_EQ(song->fileName(), QStringLiteral("song.mp3"));
    EXPECT_EQ(song->length(), 4096u);
    EXPECT_EQ(song->state(), FileTransfer::StateDone);
    EXPECT_EQ(song->savedFilePathRelativeToDocRoot(), QStringLiteral("ft_docs/song.mp3"));
    EXPECT_EQ(dynamic_cast<FileTransfer*>(all[1].get()), nullptr); // file columns of a message are ignored
    // Out-of-range sizes are clamped; a path outside the folder and a transfer cut short are
    // handled by the record.
    const auto big = std::dynamic_pointer_cast<FileTransfer>(all[2]);
    ASSERT_NE(big, nullptr);
    // The stored -5 becomes 0, and 9999999999 becomes 4294967295, the largest value of 32 unsigned
    // bits. A plain cast would have wrapped both into other sizes.
    EXPECT_EQ(big->length(), 0u);
    EXPECT_EQ(big->completedLength(), 4294967295u);
    // Stored as state 3, a transfer under way, which can't go on after a reload.
    EXPECT_EQ(big->state(), FileTransfer::StateFailed);
    EXPECT_TRUE(big->savedFilePathRelativeToDocRoot().isNull());
    EXPECT_TRUE(big->isByLink());
    EXPECT_EQ(big->linkUrl(), QStringLiteral("http://example.org/f"));

    // Stored and read back through the mapper.
    song->setChatID(3);
    // Marks the record as edited outright, so the store below writes the row whether or not
    // setChatID does so.
    song->setStatus(Domain::StatusEdited);
    ASSERT_TRUE(DomainPort::store(song));
    EXPECT_EQ(RawDb(path).one("SELECT ChatID,IsFile,FileTransferToken,FileLength,FileTransferState,IsLink "
                              "FROM Message WHERE MessageID=1"),
              QStringLiteral("3|1|tk|4096|4|0"));
}

// Pages are the newest messages below an id, oldest first.
TEST_F(MessageMappersTest, PagesOfOneChat)
{
    storeRows(1, 1200, {7, 8}); // chat 7 has the odd ids
    const auto page = messages()->messagesFromChat(7, 1000, 25);
    QList<std::int32_t> expected;
    // Chat 7 has only odd ids, and the bound 1000 is exclusive: 25 of them counted down from 999
    // end at 999 - 2 * 24 = 951.
    for (std::int32_t id = 951; id <= 999; id += 2)
        expected.append(id);
    EXPECT_EQ(ids(page), expected);
    // The odd ids below 61 run from 1 to 59, which makes 30.
    EXPECT_EQ(messages()->messagesFromChat(7, 61, 0).size(), 30); // no limit: every older one
    const auto whole = messages()->messagesFromChat(8, ChatStorePort::kAll, ChatStorePort::kAll);
    EXPECT_EQ(whole.size(), 600);
    EXPECT_EQ(whole.first()->messageID(), 2);
    EXPECT_EQ(whole.last()->messageID(), 1200);
    EXPECT_TRUE(messages()->messagesFromChat(9, ChatStorePort::kAll, 50).isEmpty());
    // The newest page of a chat has the largest ids.
    EXPECT_EQ(ids(messages()->messagesFromChat(8, ChatStorePort::kAll, 3)),
              (QList<std::int32_t>{1196, 1198, 1200}));
}

TEST_F(MessageMappersTest, PagesOverSeveralChats)
{
    storeRows(1, 30, {1, 2, 3});
    auto a = std::make_shared<Chat>();
    auto b = std::make_shared<Chat>();
    // Never gets an id, so it must be left out of the query without spoiling it for the chats
    // beside it.
    auto none = std::make_shared<Chat>();
    a->setChatID(1);
    b->setChatID(3);
    // The limit holds for the chats together, not for each. Going down from 27, ids of chat 1
    // leave remainder 1 when divided by 3 and those of chat 3 leave 0, so the newest five are 27,
    // 25, 24, 22 and 21.
    const auto page = messages()->messagesFromChatArray({a, none, b}, 28, 5);
    EXPECT_EQ(ids(page), (QList<std::int32_t>{21, 22, 24, 25, 27}));
    EXPECT_EQ(messages()->messagesFromChatArray({a, b}, ChatStorePort::kAll, ChatStorePort::kAll).size(), 20);

    // Nothing to ask for: no statement at all.
    StatementCounter counter(SQL::persistence()->connection());
    EXPECT_TRUE(messages()->messagesFromChatArray({none, std::make_shared<Chat>()}, 100, 10).isEmpty());
    EXPECT_TRUE(messages()->messagesFromChatArray({}, 100, 10).isEmpty());
    EXPECT_EQ(counter.count(), 0);
}

TEST_F(MessageMappersTest, RoomEventsSurviveAReload)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1700000123400, Qt::UTC);
    auto added = ChatRoomEvent::initRoomMembersAddedWithUserAccount(
        me, QStringLiteral("lounge"), {QStringLiteral("ann"), QStringLiteral("o'neil")}, at);
    auto joined = ChatRoomEvent::initRoomJoinedWithUserAccount(me, QStringLiteral("lounge"), QDateTime());
    for (const auto& e : {added, joined}) {
        e->setChatID(12);
        ASSERT_TRUE(DomainPort::store(e));
    }
    // Two columns are selected and RawDb joins them with '|', so the second '|' in the first row
    // belongs to UserNames itself: the names are stored in one column with that separator.
    EXPECT_EQ(RawDb(path).rows("SELECT EventType,UserNames FROM ChatRoomEvent ORDER BY ChatRoomEventID"),
              (QStringList{QStringLiteral("a|ann|o'neil"), QStringLiteral("j|NULL")}));
    const auto events = DomainPort::select(QStringLiteral("chatroomevent"), QStringLiteral("ChatID=?"), {12});
    ASSERT_EQ(events.size(), 2);
    const auto first = std::static_pointer_cast<ChatRoomEvent>(events[0]);
    EXPECT_EQ(first->chatRoomEventID(), added->chatRoomEventID());
    EXPECT_EQ(first->type(), ChatRoomEvent::TypeMembersAdded);
    EXPECT_EQ(*first->buddyUsernames(), (QStringList{QStringLiteral("ann"), QStringLiteral("o'neil")}));
    // The 400 ms past the second are cut, as for messages.
    EXPECT_EQ(first->serverTime(), QDateTime::fromSecsSinceEpoch(1700000123, Qt::UTC));
    EXPECT_TRUE(first->localTime().isValid());
    const auto second = std::static_pointer_cast<ChatRoomEvent>(events[1]);
    EXPECT_EQ(second->type(), ChatRoomEvent::TypeJoined);
    // NULL comes back as no list at all, which is not the same as an empty list.
    EXPECT_FALSE(second->buddyUsernames().has_value());
    EXPECT_FALSE(second->serverTime().isValid());
    // An event of this type has no names by nature, so loading it must not log their absence as a
    // problem.
    EXPECT_FALSE(Log::logContent().contains(QStringLiteral("BuddyUserNames are null")));
}

// Bad rows read as no time rather than a wrong one, and never stop a page.
TEST_F(MessageMappersTest, CorruptTimesReadAsNoTime)
{
    // Numbers far outside the range of dates, text in a time column, NULL and fractions. SQLite
    // accepts them all, since a column's declared type doesn't bind its values.
    RawDb(path).exec("INSERT INTO Message (MessageID,ChatID,ServerTime,LocalTime,Message) VALUES "
                     "(1,1,1e300,-1e300,'a'),(2,1,'soon',NULL,'b'),(3,1,-0.5,12.9,'c');");
    const auto all = messages()->messagesFromChat(1, ChatStorePort::kAll, ChatStorePort::kAll);
    ASSERT_EQ(all.size(), 3);
    EXPECT_FALSE(all[0]->serverTime().isValid());
    EXPECT_FALSE(all[0]->localTime().isValid());
    EXPECT_FALSE(all[1]->serverTime().isValid());
    EXPECT_FALSE(all[2]->serverTime().isValid()); // -0.5 is cut to 0: no time
    EXPECT_EQ(all[2]->localTime(), QDateTime::fromSecsSinceEpoch(12, Qt::UTC));
}
