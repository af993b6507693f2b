/*
 * Runs a contact search against a small screen that supplies both the candidates and the top edge
 * for the search views. The fixture gives the screen four contacts before it builds the search;
 * the tests then pass texts through filter() and read the matches back in order. Two tests cover
 * what matches and when the candidates are fetched again, which the screen counts itself. The last
 * one puts the standalone views in a window and follows the mask, the results table, the "No
 * Results" label and the shading as text and options change.
 */
#include "contacts/BuddySearchDelegate.h"
#include "contacts/BuddySearchDelegateDataSource.h"
#include "contacts/BuddySearchViewsDelegate.h"
#include "model/Service.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "shell/GradientBgView.h"

#include "ContactListTestSupport.h"

using listtest::ContactListTest;

namespace {

// A screen that searches the contacts it holds, with the results below a field 60 points high.
class SearchingScreen : public ViewController,
                        public BuddySearchDelegateDataSource,
                        public BuddySearchViewsDelegate {
public:
    // The count lets a test tell a fresh fetch from a reuse of candidates the search already has.
    AccountList allAccounts() override
    {
        ++asked;
        return candidates;
    }
    double topPositionForSearchViews() override { return 60; }

    AccountList candidates;
    int asked = 0;
};

class BuddySearchTest : public ContactListTest {
protected:
    void SetUp() override
    {
        ContactListTest::SetUp();
        jabber = account(ServiceJabber, QStringLiteral("me@jabber.example"));
        const auto add = [&](const char* name, const char* nick, const char* status) {
            auto c = contact(jabber, QString::fromLatin1(name), ModeAway, {}, QString::fromLatin1(nick),
                             QString::fromLatin1(status));
            screen->candidates.append(c);
            return c;
        };
        // For "pat" the four differ on purpose: Bobby matches by display name alone, Trish by user
        // name alone, Pat Pat by both, and Quinn by neither, since the text stands only in the
        // status line.
        bobby = add("bobby@jabber.example", "Bobby PATterson", "");
        patricia = add("patricia@jabber.example", "Trish", "");
        both = add("pat.pat@jabber.example", "Pat Pat", "");
        quinn = add("quinn@jabber.example", "Quinn", "patching the roof");
        search =
            std::make_unique<BuddySearchDelegate>(screen.get(), std::weak_ptr<AccountTileActionDelegate>());
    }
    // Keeps the order of filteredAccounts(), so a comparison fails on a wrong order or a contact
    // listed twice, not just on a missing name.
    QStringList found() const
    {
        QStringList names;
        for (const auto& a : search->filteredAccounts())
            names << a->display();
        return names;
    }

    std::shared_ptr<SearchingScreen> screen = std::make_shared<SearchingScreen>();
    std::unique_ptr<BuddySearchDelegate> search;
    std::shared_ptr<UserAccount> jabber;
    std::shared_ptr<BuddyAccount> bobby, patricia, both, quinn;
};

} // namespace

TEST_F(BuddySearchTest, NamesAndUserNamesHoldTheTextWhateverItsCase)
{
    struct Case {
        const char* text;
        QStringList found;
    };
    const Case cases[] = {
        // In a name in capitals, at the start of a user name, both in one contact (listed once);
        // never in a status line.
        {"pat", {QStringLiteral("Bobby PATterson"), QStringLiteral("Trish"), QStringLiteral("Pat Pat")}},
        {"PAT PAT", {QStringLiteral("Pat Pat")}},
        {"jabber.example",
         {QStringLiteral("Bobby PATterson"), QStringLiteral("Trish"), QStringLiteral("Pat Pat"),
          QStringLiteral("Quinn")}},
        {"roof", {}},
        {"pat\npat.pat", {}}, // a pasted line break matches no name and user name together
        {"", {}},
    };
    // One search runs through all the texts, so a match left over from the text before would show
    // up here. The empty text gives an empty list, not all the candidates.
    for (const Case& c : cases) {
        search->filter(QString::fromLatin1(c.text));
        EXPECT_EQ(found(), c.found) << c.text;
        EXPECT_EQ(search->isEmpty(), c.found.isEmpty()) << c.text;
        EXPECT_EQ(search->searchText(), QString::fromLatin1(c.text));
    }
    EXPECT_EQ(screen->asked, 1) << "the candidates are taken once";
}

TEST_F(BuddySearchTest, ANewContactIsFoundOnlyAfterTheSearchIsInvalidated)
{
    // None of the four contacts holds "ra", but this call already takes the candidates. That is
    // why "rae" finds nothing below, although the contact is on the screen's list by then.
    search->filter(QStringLiteral("ra"));
    EXPECT_EQ(found(), QStringList{});
    const auto rae =
        contact(jabber, QStringLiteral("rae@jabber.example"), ModeAvailable, {}, QStringLiteral("Rae"));
    screen->candidates.append(rae);
    search->filter(QStringLiteral("rae"));
    EXPECT_EQ(found(), QStringList{});
    search->invalidateData();
    EXPECT_EQ(found(), QStringList{QStringLiteral("Rae")}) << "the last text is searched again";
    EXPECT_EQ(screen->asked, 2);
}

TEST_F(BuddySearchTest, StandaloneViewsMaskTheScreenUntilThereAreResults)
{
    show(screen, QSizeF(400, 600));
    auto field = std::make_shared<View>(QRectF(0, 0, 400, 60));
    screen->view()->addSubview(field);
    search->setUpSearchViewsForController(*screen, field.get());
    search->repositionSearchViewsTopWithDelegate(*screen, *screen);
    TableView* results = search->searchTableView();
    ASSERT_NE(results, nullptr);
    Control* mask = static_cast<Control*>(search->topMostSearchView());
    // The screen is 600 high and the search views start at 60, which leaves 540 for the table and
    // the mask alike.
    EXPECT_EQ(results->frame(), QRectF(0, 60, 400, 540));
    EXPECT_EQ(mask->frame(), QRectF(0, 60, 400, 540));
    EXPECT_EQ(screen->view()->indexOfSubview(results), screen->view()->indexOfSubview(field.get()) + 1);
    // The mask has to lie above the label as well, or it could not cover the views and take the
    // taps.
    EXPECT_GT(screen->view()->indexOfSubview(mask), screen->view()->indexOfSubview(search->noResultsLabel()));
    int shadingNotices = 0;
    Lifetime watch;
    SearchShadingStateChangeNotification.observe(watch, search.get(), [&] { ++shadingNotices; });
    int maskTaps = 0;
    search->addSearchMaskTouchUpTarget([&] { ++maskTaps; }, watch);

    struct Step {
        const char* text;
        bool useMask;
        bool useNoResults;
        qreal maskAlpha;
        qreal tableAlpha;
        qreal labelAlpha;
        int rows;
        bool shading;
    };
    const Step steps[] = {
        {"", true, false, 0.85, 1, 0, 0, false},    // the screen darkens under the field
        {"pat", true, false, 0, 1, 0, 3, true},     // results, with the shading at their top
        {"zzz", true, false, 0.85, 1, 0, 0, false}, // no match keeps the mask
        {"zzz", true, true, 0, 1, 1, 0, false},     // "No Results" when asked for
        {"", false, false, 0, 0, 0, 0, false},      // without the mask the results table hides
    };
    // The steps share one search and build on each other, so their order matters. Both options are
    // set before the text, and the checks see the state after all three calls.
    for (const Step& step : steps) {
        search->setUseMask(step.useMask);
        search->setUseNoResults(step.useNoResults);
        search->filter(QString::fromLatin1(step.text));
        EXPECT_DOUBLE_EQ(mask->alpha(), step.maskAlpha) << step.text;
        EXPECT_DOUBLE_EQ(results->alpha(), step.tableAlpha) << step.text;
        EXPECT_DOUBLE_EQ(search->noResultsLabel()->alpha(), step.labelAlpha) << step.text;
        EXPECT_EQ(results->numberOfRowsInSection(0), step.rows) << step.text;
        EXPECT_EQ(!search->isGradientLayerHidden(), step.shading) << step.text;
    }
    // The shading column reads false, true, false, false, false. That is two changes, and the
    // steps that leave it hidden must not post again.
    EXPECT_EQ(shadingNotices, 2) << "shown once, hidden once";
    // The divisions are between integers: 540 / 51 gives 10 whole rows, half of that is 5, and 60
    // + 51 * 5 puts the label at 315.
    EXPECT_EQ(search->noResultsLabel()->frame().y(), 60 + 51 * (540 / 51 / 2)) << "in the middle row";

    // The last step switched the mask off, so it has to come back, with an empty text, before it
    // can take a click.
    search->setUseMask(true);
    search->filter(QString());
    settle();
    click(*mask);
    settle();
    EXPECT_EQ(maskTaps, 1) << "the owner closes the search from the mask";

    search->filter(QStringLiteral("pat"));
    settle();
    saveScreenshot(*window, QStringLiteral("contact-search-standalone"));
}
