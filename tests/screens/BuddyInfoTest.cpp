/*
 * Drives a contact's details screen against a simulated server, covering row values, nickname and
 * group edits, pounces, blocking and linking to a vCard. Each test signs on, pushes the screen
 * over a plain root, clicks its rows and buttons, and checks both what the simulator was asked and
 * what the screen shows next. Requests and roster changes arrive later, so a test waits for the
 * call or the new state before it reads parameters or rows. Clicking, row lookup and polling live
 * in the fixture, and a scoped guard makes the card folder refuse writes for the failed link.
 */
#include "ContactFlowTestSupport.h"

#include "AlertAnswering.h"

#include "chat/ScreenNavigator.h"
#include "contacts/BuddyInfoController.h"
#include "contacts/BuddyListController.h"
#include "platform/addressbookui/PeopleListController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/SegmentedControl.h"
#include "screenkit/AccountTile.h"
#include "shell/EditSelectionController.h"
#include "shell/EditTextController.h"
#include "shell/LabelNameValueCell.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using ctest::ContactFlowTest;

// Carries no X-AIM line, so Bob starts unlinked and the handle found later must come from the
// link. The note and the tea line stand for data that linking has to carry over unchanged. Lines
// end in CRLF, which the searches in the written card rely on.
const QByteArray kBobCard =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:bob-stone\r\nFN:Bob Stone\r\nN:Stone;Bob;;;\r\n"
    "TEL;TYPE=CELL:+1 617 555 0101\r\nNOTE:Met at the tea shop\r\n"
    "X-FAVOURITE-TEA:Oolong\r\nEND:VCARD\r\n";

// A folder no program may write into, root included; back to normal when the guard goes.
class UnwritableFolder {
public:
    // Mode bits stop an ordinary user but not root, so the immutable flag is tried as well. Either
    // step may fail without an error here; the probe at the end decides whether the folder is
    // really closed.
    explicit UnwritableFolder(const QString& path) : path_(path.toLocal8Bit())
    {
        ::chmod(path_.constData(), 0555);
        // The flag ioctls need an open descriptor, and a directory can be opened for reading but
        // not for writing.
        const int fd = ::open(path_.constData(), O_RDONLY | O_DIRECTORY);
        if (fd >= 0) {
            int flags = 0;
            if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                // The flags are read, extended by one bit and written back, so others on the
                // folder survive. Setting this one needs privilege and a file system that supports
                // it.
                flags |= FS_IMMUTABLE_FL;
                immutable_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
            }
            ::close(fd);
        }
        // A real attempt to create a file answers for root, containers and odd file systems alike,
        // which the results of the calls above could not.
        const QByteArray probe = path_ + "/probe";
        const int made = ::open(probe.constData(), O_WRONLY | O_CREAT, 0644);
        holds_ = made < 0;
        // A probe that got through is removed again, so that no stray file stays among the cards.
        if (made >= 0) {
            ::close(made);
            ::unlink(probe.constData());
        }
    }
    ~UnwritableFolder()
    {
        // The flag has to go before the mode is restored: an immutable folder refuses chmod, and
        // would also stop the test's later writes and its removal.
        if (immutable_) {
            const int fd = ::open(path_.constData(), O_RDONLY | O_DIRECTORY);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                // Flags are read afresh and one bit is cleared, leaving the rest as they are now.
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0)
                ::close(fd);
        }
        ::chmod(path_.constData(), 0755);
    }
    // Whether writing there really fails on this machine.
    bool holds() const { return holds_; }

private:
    QByteArray path_;
    // True once the flag was set successfully; tells the destructor that there is a flag to clear.
    bool immutable_ = false;
    // Result of the probe: false means files can still be created, and a test relying on refusal
    // should skip that part.
    bool holds_ = false;
};

class BuddyInfoTest : public ContactFlowTest {
protected:
    // The contact's details pushed over the buddy list, as a tile's Info does without a view.
    BuddyInfoController* openDetails(const std::shared_ptr<Account>& account)
    {
        // A screen of our own at the root: the buddy list itself lives in the split view.
        auto home = std::make_shared<ViewController>();
        showRoot(home);
        BuddyInfoController::showDetails(account, *home, nullptr, navigator);
        BuddyInfoController* shown = waitForTop<BuddyInfoController>();
        // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void.
        // Callers therefore check the returned pointer themselves before using it.
        EXPECT_NE(shown, nullptr);
        return shown;
    }
    // Gives a missing row a text of its own, so it cannot pass for a row with an empty value, such
    // as Carol's nickname.
    static QString rowValue(BuddyInfoController& details, const char* key)
    {
        auto* row = dynamic_cast<LabelNameValueCell*>(details.cellWithKey(QString::fromLatin1(key)));
        return row != nullptr ? row->valueString() : QStringLiteral("<no row>");
    }
    // Finds the row by key at the moment of the click, so tests do not depend on its position. A
    // failed ASSERT leaves this helper only; the calling test runs on.
    void clickRowWithKey(BuddyInfoController& details, const char* key)
    {
        TableViewCell* row = details.cellWithKey(QString::fromLatin1(key));
        ASSERT_NE(row, nullptr) << key;
        const auto path = details.tableView()->indexPathForCell(row);
        ASSERT_TRUE(path.has_value()) << key;
        clickRow(details.tableView(), *path);
    }
    // Footer buttons may lie below the visible part of the table, so the enclosing table is found
    // by walking up the superviews and scrolled until the button can be clicked.
    void clickFooterButton(Button* button)
    {
        ASSERT_NE(button, nullptr);
        for (View* v = button; v != nullptr; v = v->superview()) {
            if (auto* table = dynamic_cast<TableView*>(v)) {
                // The button's bounds are in its own coordinates and must be converted to the
                // table's before scrolling.
                table->scrollRectToVisible(button->convertRectToView(button->bounds(), table), false);
                break;
            }
        }
        clickView(button);
    }
    // Looks the row up again on each poll, so a table rebuilt meanwhile does no harm, and settles
    // first so that pending work can reach the screen. Returns false when the limit passes without
    // the value appearing.
    bool waitForRow(BuddyInfoController& details, const char* key, const QString& value)
    {
        return ptest::waitUntil(
            [&] {
                settle();
                return rowValue(details, key) == value;
            },
            kLimit);
    }
};

} // namespace

// Bob's details as the simulator describes him: the markup of his status and profile shown as
// text; his nickname and group edited through the server.
TEST_F(BuddyInfoTest, AContactsDetailsShowPlainTextAndEditNicknameAndGroup)
{
    startSignedOn();
    const auto bob = contactOf(alice, QStringLiteral("bob"));
    BuddyInfoController* details = openDetails(bob);
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->buddyAccount(), bob);
    EXPECT_EQ(details->navigationItem()->title(), QStringLiteral("Buddy Info"));
    EXPECT_EQ(rowValue(*details, "username"), QStringLiteral("bob"));
    EXPECT_EQ(rowValue(*details, "nickname"), QStringLiteral("Bob"));
    EXPECT_EQ(rowValue(*details, "status"), QStringLiteral("At lunch & back at 2"));
    EXPECT_EQ(rowValue(*details, "profile"), QStringLiteral("Tea lover\nBoston"));
    EXPECT_EQ(rowValue(*details, "group"), QStringLiteral("Friends"));
    EXPECT_EQ(details->serviceTabs(), nullptr) << "not on a card";
    // A tile built on its own shows the same account, so the byline can be compared without
    // finding the tile in the list.
    const auto tile = AccountTile::tileWithFrame(QRectF(0, 0, 320, 50));
    tile->setAccount(bob);
    EXPECT_EQ(tile->displayByline(), QStringLiteral("At lunch & back at 2")) << "the list's tile too";
    ASSERT_NE(details->blockButton(), nullptr);
    EXPECT_EQ(details->blockButton()->currentTitle(), QStringLiteral("Block Buddy"));
    EXPECT_EQ(details->addRemoveButton()->currentTitle(), QStringLiteral("Delete Buddy"));
    screenshot(QStringLiteral("contact-details-contact"));

    clickRowWithKey(*details, "nickname");
    auto* editor = waitForTop<EditTextController>();
    ASSERT_NE(editor, nullptr) << "the nickname editor";
    auto* field = dynamic_cast<TextField*>(editor->textWidget());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("Bob"));
    field->setText(QString());
    // The field was emptied first, so the value is just what is typed. The trailing space is
    // deliberate: "Bobby " goes in and "Bobby" must reach the server.
    typeInto(field, QStringLiteral("Bobby "));
    clickRight(*editor);
    // Comparing pointers shows that the editor was popped and the same details screen came back,
    // not a new one.
    ASSERT_EQ(waitForTop<BuddyInfoController>(), details);
    ASSERT_TRUE(waitForCall(QStringLiteral("editcontact")));
    EXPECT_EQ(lastParam(QStringLiteral("editcontact"), QStringLiteral("contact")), QStringLiteral("bob"));
    EXPECT_EQ(lastParam(QStringLiteral("editcontact"), QStringLiteral("nickname")), QStringLiteral("Bobby"));
    EXPECT_TRUE(waitForRow(*details, "nickname", QStringLiteral("Bobby")));

    clickRowWithKey(*details, "group");
    auto* picker = waitForTop<EditSelectionController>();
    ASSERT_NE(picker, nullptr) << "the group picker";
    EXPECT_EQ(picker->title(), QStringLiteral("Select Group"));
    const int row = int(user().groupNames().indexOf(QStringLiteral("Work")));
    // indexOf gives -1 for a missing group, which must not become a row number.
    ASSERT_GE(row, 0);
    // With a "new" option the existing groups sit in section 1, otherwise in section 0; the row
    // within the section is the group's index.
    clickRow(picker->tableView(), IndexPath::forRow(row, picker->hasNewOption() ? 1 : 0));
    // The nickname edit already made one editcontact call. Waiting for the second keeps lastParam
    // from reading that earlier one.
    ASSERT_TRUE(waitForCall(QStringLiteral("editcontact"), 2));
    EXPECT_EQ(lastParam(QStringLiteral("editcontact"), QStringLiteral("group")), QStringLiteral("Work"));
    EXPECT_EQ(lastParam(QStringLiteral("editcontact"), QStringLiteral("oldgroup")),
              QStringLiteral("Friends"));
    ASSERT_EQ(waitForTop<BuddyInfoController>(), details);
    EXPECT_TRUE(waitForRow(*details, "group", QStringLiteral("Work"))) << "the simulator's roster change";
    // Exactly one group: Bob was moved from Friends to Work, not added to a second group.
    EXPECT_EQ(bob->groups(), QStringList{QStringLiteral("Work")});
}

// A pounce set on offline Carol alerts when the simulator brings her online; Yes opens her chat.
TEST_F(BuddyInfoTest, APounceAlertsWhenTheContactComesOnline)
{
    startSignedOn();
    const auto carol = contactOf(alice, QStringLiteral("carol"));
    // She has to start offline, or the presence event below would not be a change to online.
    ASSERT_FALSE(carol->online());
    BuddyInfoController* details = openDetails(carol);
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(rowValue(*details, "nickname"), QString()) << "no nickname of her own";
    // The button is the accessory of the username row. For a blocked contact that place holds an
    // image, and this cast would give null.
    auto* pounce = dynamic_cast<Button*>(details->cellWithKey(QStringLiteral("username"))->accessoryView());
    ASSERT_NE(pounce, nullptr) << "the pounce button";
    clickView(pounce);
    ASSERT_TRUE(ptest::waitUntil([] { return ptest::showingAlert() != nullptr; }));
    EXPECT_EQ(ptest::showingAlert()->title(), QStringLiteral("Set Buddy Pounce"));
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("Set Pounce")));
    settle();
    EXPECT_TRUE(user().isPounceSetForBuddyAccount(*carol));

    SimEvent online;
    online.kind = SimEvent::Kind::Presence;
    online.from = QStringLiteral("carol");
    online.mode = QStringLiteral("available");
    sim.runEvent(QStringLiteral("aim:alice"), online);
    // The title is part of the condition, so that another alert still on screen does not end the
    // wait early.
    ASSERT_TRUE(ptest::waitUntil(
        [] {
            return ptest::showingAlert() != nullptr &&
                   ptest::showingAlert()->title() == QLatin1String("Buddy Pounce");
        },
        kLimit));
    // Carol has no nickname, so the message names her by her username.
    EXPECT_EQ(ptest::showingAlert()->message(),
              QStringLiteral("carol just came online. Do you want to start a chat?"));
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("Yes")));
    ASSERT_TRUE(ptest::waitUntil([&] { return !chats->shown.empty(); }, kLimit));
    EXPECT_EQ(contactOfStream(chats->shown.back()), carol);
    EXPECT_FALSE(user().isPounceSetForBuddyAccount(*carol)) << "a pounce alerts once";
}

// Alice's privacy allows anyone: blocking asks to change it first, and blocks only once the
// server took the new setting; a refused change is shown and blocks nothing.
TEST_F(BuddyInfoTest, BlockingChangesThePrivacySettingFirstThenUnblocks)
{
    startSignedOn();
    const auto bob = contactOf(alice, QStringLiteral("bob"));
    BuddyInfoController* details = openDetails(bob);
    ASSERT_NE(details, nullptr);
    // Used for both the refused and the accepted attempt. The button is fetched anew on each call,
    // since the footer may have changed in between.
    const auto askToChange = [&] {
        clickFooterButton(details->blockButton());
        ASSERT_TRUE(ptest::waitUntil([] { return ptest::showingActionSheet() != nullptr; }));
        EXPECT_EQ(
            ptest::showingActionSheet()->title(),
            QStringLiteral("Your privacy setting is set to \"Allow anyone\".  In order to block, it must be "
                           "set to \"Block specific people\", do you want to change it now?"));
        ASSERT_TRUE(ptest::answerActionSheet(QStringLiteral("Yes, change my setting")));
    };

    // The prepared failure serves one call: the second attempt below goes through with no further
    // setup.
    sim.answerCode(QStringLiteral("setproperty"), 500);
    askToChange();
    const auto [title, message] = takeAlert();
    EXPECT_EQ(title, QStringLiteral("Privacy Not Changed"));
    EXPECT_EQ(message, QStringLiteral("Your privacy setting could not be changed, so Bob was not blocked."));
    EXPECT_EQ(sim.callCount(QStringLiteral("blockcontact")), 0);
    // The local copy keeps "1", the value behind "Allow anyone" in the question, because the
    // server refused the change to "4".
    EXPECT_EQ(alice->extendedProperty(QStringLiteral("privacy")), QStringLiteral("1"));

    askToChange();
    ASSERT_TRUE(waitForCall(QStringLiteral("blockcontact")));
    EXPECT_EQ(lastParam(QStringLiteral("setproperty"), QStringLiteral("name")), QStringLiteral("privacy"));
    EXPECT_EQ(lastParam(QStringLiteral("setproperty"), QStringLiteral("value")), QStringLiteral("4"));
    EXPECT_EQ(alice->extendedProperty(QStringLiteral("privacy")), QStringLiteral("4"));
    ASSERT_TRUE(ptest::waitUntil(
        [&] {
            settle();
            return bob->isBlocked();
        },
        kLimit));
    // The button may be missing while the footer is rebuilt, so null counts as not ready yet.
    ASSERT_TRUE(ptest::waitUntil([&] {
        settle();
        return details->blockButton() != nullptr &&
               details->blockButton()->currentTitle() == QLatin1String("Unblock Buddy");
    }));
    EXPECT_NE(dynamic_cast<ImageView*>(details->cellWithKey(QStringLiteral("username"))->accessoryView()),
              nullptr)
        << "the blocked mark in place of the pounce";

    clickFooterButton(details->blockButton());
    ASSERT_TRUE(waitForCall(QStringLiteral("unblockcontact")));
    ASSERT_TRUE(ptest::waitUntil(
        [&] {
            settle();
            return !bob->isBlocked();
        },
        kLimit));
    EXPECT_EQ(ptest::showingActionSheet(), nullptr) << "privacy already allows blocking";
    // One refused and one accepted change make two; unblocking adds no third.
    EXPECT_EQ(sim.callCount(QStringLiteral("setproperty")), 2);
}

// The card picker links Bob to his card: the handle goes into the card, whose other lines stay,
// and the screen shows the person. A card that cannot be written links nothing.
TEST_F(BuddyInfoTest, LinkingToACardWritesTheHandleAndStaysAcrossARestart)
{
    // The card has to be in the folder before sign-on, so that the picker has one person to offer.
    writeCardFile(QStringLiteral("bob.vcf"), kBobCard);
    startSignedOn();
    const auto bob = contactOf(alice, QStringLiteral("bob"));
    // The matching name alone does not link them.
    ASSERT_EQ(bob->ABPerson(), nullptr);
    BuddyInfoController* details = openDetails(bob);
    ASSERT_NE(details, nullptr);
    ASSERT_NE(details->linkToABCardButton(), nullptr);

    // Clicks through the picker and waits until its popover is gone, so that the next step acts on
    // the details screen. Shared by the failing and the successful link.
    const auto pick = [&] {
        clickFooterButton(details->linkToABCardButton());
        auto* people = waitForPopoverTop<PeopleListController>();
        ASSERT_NE(people, nullptr) << "the card picker";
        ASSERT_EQ(people->people().size(), 1);
        screenshot(QStringLiteral("contact-details-card-picker"));
        clickRow(people->tableView(), IndexPath::forRow(0, 0));
        ASSERT_TRUE(ptest::waitUntil([] { return PopoverController::visiblePopover() == nullptr; }));
    };
    {
        // The inner scope ends the guard before the second pick, which needs a writable folder.
        UnwritableFolder locked(cardFolder());
        // Where writes still succeed, the pick would link Bob and the expectations inside would be
        // wrong, so the part is skipped.
        if (locked.holds()) {
            pick();
            const auto [title, message] = takeAlert();
            EXPECT_EQ(title, QStringLiteral("Card Not Linked"));
            EXPECT_EQ(bob->ABPerson(), nullptr) << "the link went back with the card";
            EXPECT_EQ(details->buddyAccount(), bob) << "still the contact";
        }
    }
    // Holds either way: after a refused write and when the locked part was skipped.
    EXPECT_EQ(cardFile(QStringLiteral("bob.vcf")), kBobCard);

    pick();
    ASSERT_NE(bob->ABPerson(), nullptr);
    ASSERT_TRUE(ptest::waitUntil([&] {
        settle();
        return details->personObject() != nullptr;
    }));
    EXPECT_EQ(details->personObject(), bob->ABPerson());
    ASSERT_NE(details->serviceTabs(), nullptr);
    // The screen now describes the person: segment 0 is the card as a whole and is selected first,
    // and the phone row comes from the card's TEL line.
    EXPECT_EQ(details->serviceTabs()->numberOfSegments(), 2) << "the person and Bob";
    EXPECT_EQ(details->serviceTabs()->selectedSegmentIndex(), 0);
    EXPECT_NE(details->cellWithKey(QStringLiteral("phone")), nullptr);
    settle();
    screenshot(QStringLiteral("contact-details-person"));
    const QByteArray written = cardFile(QStringLiteral("bob.vcf"));
    // Line breaks on both sides demand a whole line, so "X-AIM:bobby" would not pass. The lines
    // below are looked up one by one, leaving their order free.
    EXPECT_TRUE(written.contains("\r\nX-AIM:bob\r\n")) << written.constData();
    for (const char* line :
         {"FN:Bob Stone", "NOTE:Met at the tea shop", "X-FAVOURITE-TEA:Oolong", "UID:bob-stone"})
        EXPECT_TRUE(written.contains(line)) << line;

    restart();
    // Accounts fetched before the restart belong to the earlier run, so Alice and Bob are both
    // looked up again.
    alice = user().existingUserAccountFromKey(QStringLiteral("aim:alice"));
    ASSERT_NE(alice, nullptr);
    // Quit without signing off: the next launch takes the session up again.
    ASSERT_TRUE(ptest::waitUntil([&] { return alice->online(); }, kLimit));
    std::shared_ptr<BuddyAccount> again;
    // The assignment inside the condition keeps the contact once it is found; until the roster has
    // him the lookup gives null and the wait goes on.
    ASSERT_TRUE(ptest::waitUntil([&] { return (again = contactOf(alice, QStringLiteral("bob"))) != nullptr; },
                                 kLimit));
    ASSERT_NE(again->ABPerson(), nullptr) << "still linked";
    auto* person = dynamic_cast<ABPersonObject*>(again->ABPerson().get());
    ASSERT_NE(person, nullptr);
    EXPECT_EQ(person->display(), QStringLiteral("Bob Stone"));
    // Restarting reads the card and the link without rewriting a byte.
    EXPECT_EQ(cardFile(QStringLiteral("bob.vcf")), written);
}
