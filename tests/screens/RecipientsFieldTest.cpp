/*
 * Drives a recipients field in a window with keys, taps and resizes, and checks its layout and
 * what it reports to its delegate. The owner is model and recorder at once: it hands the field the
 * recipients, and a deletion reported to it shrinks that same list. showField has to come first in
 * a test, since it fills the owner and makes the field. Keys then go to whichever line edit has
 * the Qt focus, and waitForLayout lets layout and selection settle before the checks.
 */
#include "chat/MultiTextFieldView.h"
#include "chat/MultiTextFieldViewDelegate.h"
#include "chat/RoundedRectangleView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

#include "ContactListTestSupport.h"

#include <QApplication>
#include <QLineEdit>

namespace {

// The owner of the field: its recipients and what the field told it.
class RecipientsOwner : public MultiTextFieldViewDelegate {
public:
    QList<std::shared_ptr<Account>> modelObjects() override { return recipients; }
    void viewboundsChanged() override { ++heightChanges; }
    void textFieldReturnButtonClickedWithText(const QString& text) override { returned.append(text); }
    void textFieldDeleteButtonClicked(const std::shared_ptr<Account>& object) override
    {
        deleted.append(object);
        // modelObjects hands out this list, so without the removal the field would still be given
        // the deleted recipient.
        recipients.removeAll(object);
    }
    void searchWithText(const QString& text) override { searches.append(text); }

    QList<std::shared_ptr<Account>> recipients;
    int heightChanges = 0;
    QStringList returned;
    QList<std::shared_ptr<Account>> deleted;
    QStringList searches;
};

class RecipientsFieldTest : public listtest::ContactListTest {
protected:
    void SetUp() override
    {
        ContactListTest::SetUp();
        me = account(ServiceJabber, QStringLiteral("me@jabber.example"));
    }
    void TearDown() override
    {
        // The field was given the plain address of owner, a member of this fixture, so the link is
        // cut before the base class tears down. The field is null if a test ended before showField
        // made one.
        if (field != nullptr)
            field->setDelegate(nullptr);
        ContactListTest::TearDown();
    }

    std::shared_ptr<Account> recipient(const QString& nickname)
    {
        return contact(me, nickname.toLower() + QStringLiteral("@jabber.example"), ModeAvailable, {}, nickname);
    }
    // The field across the top of a screen of that width.
    void showField(qreal width, const QStringList& nicknames = {})
    {
        // Recipients go in before the field exists, so its first layout can already find them.
        // They are appended, so a test that calls this in a loop resets the owner first.
        for (const QString& name : nicknames)
            owner.recipients.append(recipient(name));
        host = std::make_shared<ViewController>();
        host->view()->setBackgroundColor(Color::whiteColor());
        show(host, QSizeF(width, 300));
        field = std::make_shared<MultiTextFieldView>(
            QRectF(0, 0, host->view()->bounds().width(), MultiTextFieldView::kLineHeight));
        field->setAutoresizingMask(FlexibleWidth);
        field->setPlaceholder(QStringLiteral("buddy username or nickname"));
        field->setDelegate(&owner);
        host->view()->addSubview(field);
        waitForLayout();
    }
    void waitForLayout()
    {
        // Settled means that no layout is pending and that the keyboard agrees with the selection:
        // index -1 is no selected token, and then the input must be first responder; with any
        // other index it must not be. A failure here ends only this helper, not the calling test.
        ASSERT_TRUE(ptest::waitUntil([&] {
            settle();
            return !field->needsLayout() && field->inputField()->isFirstResponder() == (field->highlightIndex() == -1);
        })) << "laid out: " << !field->needsLayout() << ", selected: " << field->highlightIndex();
    }
    // Null when nothing has the focus or the widget is no line edit. press counts on a line edit
    // having it both while the input is active and while a token is selected.
    QLineEdit* focused() const { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }
    void press(Qt::Key key)
    {
        ASSERT_NE(focused(), nullptr) << "no text field has the keyboard";
        QTest::keyClick(focused(), key);
        settle();
        waitForLayout();
    }
    // The pointer is borrowed from the field's own tokens, so the tests fetch it anew after each
    // key instead of keeping it.
    RoundedRectangleView* selectedToken() const
    {
        for (const auto& token : field->tokens())
            if (token->isSelected())
                return token.get();
        return nullptr;
    }

    std::shared_ptr<UserAccount> me;
    RecipientsOwner owner;
    std::shared_ptr<ViewController> host;
    std::shared_ptr<MultiTextFieldView> field;
};

} // namespace

TEST_F(RecipientsFieldTest, WithoutRecipientsTheInputShowsThePlaceholderOnOneLine)
{
    showField(360);
    EXPECT_EQ(field->frame().height(), 40);
    EXPECT_EQ(field->inputField()->text(), QString());
    EXPECT_EQ(field->inputField()->placeholder(), QStringLiteral("buddy username or nickname"));
    EXPECT_TRUE(field->isEmpty());
    EXPECT_EQ(owner.heightChanges, 0);
    EXPECT_EQ(field->toLabel()->text(), QStringLiteral("To:"));
    EXPECT_EQ(field->toLabel()->frame().x(), 8);
}

// Tokens fill a line, then start the next one 32 points lower at x 4; the field grows with them
// and tells its owner once per height change. The input needs 80 points on the line.
TEST_F(RecipientsFieldTest, TokensWrapOntoNewLinesAndTheFieldGrows)
{
    struct Case {
        qreal width;
        QStringList names;
        int lines;     // of tokens
        bool ownLine;  // the input below the last token
    };
    const std::vector<Case> cases{
        {360, {QStringLiteral("Al")}, 1, false},
        {360, {QStringLiteral("Alexandra"), QStringLiteral("Bartholomew"), QStringLiteral("Cornelius")}, 2, false},
        {220, {QStringLiteral("Alexandra"), QStringLiteral("Bartholomew")}, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.join(QLatin1Char(',')).toStdString() + " at " + std::to_string(int(c.width)));
        // Drops the recipients and counters of the round before, as the height changes are counted
        // from zero.
        owner = RecipientsOwner();
        showField(c.width, c.names);
        ASSERT_EQ(field->tokens().size(), size_t(c.names.size()));
        EXPECT_EQ(field->inputField()->placeholder(), QString()) << "no placeholder beside tokens";
        // One space looks empty, yet leaves the delete key something to delete.
        EXPECT_EQ(field->inputField()->text(), QStringLiteral(" ")) << "the delete key's sentinel";
        qreal lastY = field->tokens().front()->frame().y();
        int lines = 1;
        for (const auto& token : field->tokens()) {
            EXPECT_LE(token->frame().right(), c.width - 4);
            if (token->frame().y() > lastY) {
                ++lines;
                EXPECT_EQ(token->frame().x(), 4) << "a new line starts at the left";
                EXPECT_EQ(token->frame().y() - lastY, 32);
                lastY = token->frame().y();
            }
        }
        EXPECT_EQ(lines, c.lines);
        // Counted from zero. In the third case two token lines and an input on its own line give 2
        // - 1 + 1 = 2, so the input is at y 64 and the field is 40 + 64 = 104 high, still
        // announced once.
        const int inputLine = c.lines - 1 + (c.ownLine ? 1 : 0);
        EXPECT_EQ(field->inputField()->frame().y(), 32 * inputLine);
        EXPECT_EQ(field->frame().height(), 40 + 32 * inputLine);
        EXPECT_EQ(owner.heightChanges, inputLine > 0 ? 1 : 0) << "one notice for the one change";
        EXPECT_GE(field->inputField()->frame().width(), 80 - 8);
    }
}

TEST_F(RecipientsFieldTest, TheDeleteKeySelectsTheLastTokenThenRemovesTokenAfterToken)
{
    showField(360, {QStringLiteral("Ann"), QStringLiteral("Ben"), QStringLiteral("Cid")});
    // Kept apart, because the owner's list shrinks with each deletion.
    const auto ann = owner.recipients[0];
    const auto ben = owner.recipients[1];
    const auto cid = owner.recipients[2];
    ASSERT_TRUE(field->inputField()->isFirstResponder());

    press(Qt::Key_Backspace);
    ASSERT_NE(selectedToken(), nullptr) << "the empty-looking input selects the last token";
    EXPECT_EQ(selectedToken()->object(), cid);
    EXPECT_TRUE(owner.deleted.isEmpty());
    EXPECT_EQ(field->highlightIndex(), 2);

    // Other keys on a selected token change nothing.
    QTest::keyClicks(focused(), QStringLiteral("xy"));
    settle();
    EXPECT_EQ(selectedToken()->object(), cid);
    EXPECT_EQ(owner.recipients.size(), 3);

    press(Qt::Key_Backspace);
    EXPECT_EQ(owner.deleted, (QList<std::shared_ptr<Account>>{cid}));
    ASSERT_NE(selectedToken(), nullptr);
    EXPECT_EQ(selectedToken()->object(), ben) << "the one before is selected next";

    // The first press removes Ben and selects Ann, the second removes Ann and leaves nothing to
    // select.
    press(Qt::Key_Backspace);
    press(Qt::Key_Backspace);
    EXPECT_EQ(owner.deleted, (QList<std::shared_ptr<Account>>{cid, ben, ann}));
    EXPECT_EQ(selectedToken(), nullptr);
    EXPECT_TRUE(field->inputField()->isFirstResponder()) << "after the first token the input has the keyboard";
    // The sentinel space has to go with the last token, or it would hide the placeholder.
    EXPECT_EQ(field->inputField()->text(), QString());
    EXPECT_EQ(field->inputField()->placeholder(), QStringLiteral("buddy username or nickname"));
}

TEST_F(RecipientsFieldTest, ATappedTokenIsSelectedUntilTheInputIsTapped)
{
    showField(360, {QStringLiteral("Ann"), QStringLiteral("Ben")});
    click(*field->tokens()[0]);
    ASSERT_TRUE(ptest::waitUntil([&] { return selectedToken() != nullptr; }));
    EXPECT_EQ(selectedToken()->object(), owner.recipients[0]);
    EXPECT_TRUE(field->hasFocus());
    saveScreenshot(*window, QStringLiteral("recipients-field-selected-token"));
    click(*field->inputField());
    ASSERT_TRUE(ptest::waitUntil([&] { return selectedToken() == nullptr; }));
    EXPECT_TRUE(field->inputField()->isFirstResponder());
}

TEST_F(RecipientsFieldTest, TypedTextReachesTheOwnerTrimmedAndReturnUntrimmedAfterTheEvent)
{
    showField(360, {QStringLiteral("Ann")});
    QTest::keyClicks(focused(), QStringLiteral("bo "));
    settle();
    // The input now holds " bo ": the sentinel in front, the typed space behind. Searches and
    // typedText drop both.
    EXPECT_EQ(owner.searches.last(), QStringLiteral("bo"));
    EXPECT_EQ(field->inputField()->text(), QStringLiteral(" bo "));
    EXPECT_EQ(field->typedText(), QStringLiteral("bo"));

    // Sent directly and not through press, which would settle and so hide that the owner is told
    // later.
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_TRUE(owner.returned.isEmpty()) << "told after the key's own handling";
    settle();
    EXPECT_EQ(owner.returned, QStringList{QStringLiteral(" bo ")});
    EXPECT_TRUE(field->inputField()->isFirstResponder()) << "the keyboard stays";
}

// A window resize lays the field out again; what the user typed stays, with its search.
TEST_F(RecipientsFieldTest, TypedTextSurvivesEveryLayout)
{
    for (const QStringList& names : {QStringList{}, QStringList{QStringLiteral("Ann"), QStringLiteral("Ben")}}) {
        SCOPED_TRACE(names.size());
        owner = RecipientsOwner();
        showField(360, names);
        QTest::keyClicks(focused(), QStringLiteral("car"));
        settle();
        // The new width has to arrive before the layout is asked for, or the field could be laid
        // out at the old one.
        window->widget()->resize(300, 300);
        ASSERT_TRUE(ptest::waitUntil([&] { return window->bounds().width() == 300; }));
        field->setNeedsLayout();
        waitForLayout();
        EXPECT_EQ(field->frame().width(), 300);
        EXPECT_EQ(field->typedText(), QStringLiteral("car"));
        EXPECT_EQ(owner.searches.last(), QStringLiteral("car")) << "the results stay those of the text";
        // The cursor must still be at the end: at the start, the key would give "scar" in the
        // round without tokens.
        QTest::keyClick(focused(), Qt::Key_S);
        settle();
        EXPECT_EQ(field->typedText(), QStringLiteral("cars")) << "typing goes on where it was";
    }
}
