#include "foundation/Log.h"
#include "platform/core/Exception.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "shell/ActionCell.h"
#include "shell/DropDownSectionCell.h"
#include "shell/NameValueParts.h"
#include "shell/ShadowButton.h"

#include <gtest/gtest.h>

#include <QImage>

#include "../platform_graphics/PixelSupport.h"
#include "TestSupport.h"

#include <memory>
#include <stdexcept>

namespace {

struct Target {
    int calls = 0;
};

} // namespace

TEST(ActionCellTest, TheActionRunsOnlyWithALivingTargetAndWhatItThrowsIsLogged)
{
    enum class Throws { Nothing, Exception, Other };
    struct Case {
        const char* name;
        bool target;
        bool action;
        bool targetEnds;
        Throws throws;
        int calls;
        bool logged;
    };
    const Case cases[] = {
        {"plain", true, true, false, Throws::Nothing, 1, false},
        {"no target", false, true, false, Throws::Nothing, 0, false},
        {"no action", true, false, false, Throws::Nothing, 0, false},
        {"ended target", true, true, true, Throws::Nothing, 0, false},
        {"raises", true, true, false, Throws::Exception, 1, true},
        {"throws other", true, true, false, Throws::Other, 1, true},
    };
    for (const Case& c : cases) {
        const QString actionName =
            QStringLiteral("onCase_%1:").arg(QString::fromLatin1(c.name).replace(' ', '_'));
        auto target = std::make_shared<Target>();
        int calls = 0;
        ActionCell cell(QRectF(0, 0, 320, 44), QString());
        if (c.target)
            cell.setTarget(target);
        if (c.action)
            cell.setAction({actionName, [&, t = target.get()](ActionCell* sender) {
                                EXPECT_EQ(sender, &cell);
                                ++t->calls;
                                ++calls;
                                if (c.throws == Throws::Exception)
                                    PelluneException::raise(QStringLiteral("no connection"));
                                if (c.throws == Throws::Other)
                                    throw 42;
                            }});
        if (c.targetEnds)
            target.reset();
        cell.performAction();
        EXPECT_EQ(calls, c.calls) << c.name;
        const QString log = Log::logContent();
        const QString line = QStringLiteral("unable to perform action %1 on target <").arg(actionName);
        EXPECT_EQ(log.contains(line), c.logged) << c.name << "\n" << log.toStdString();
        if (c.throws == Throws::Exception) {
            EXPECT_TRUE(log.contains(QStringLiteral("Target: 0x"))) << "the target's class";
            EXPECT_TRUE(log.contains(QStringLiteral("no connection"))) << "the exception";
        }
    }
}

TEST(ActionCellTest, TheContextObjectAndTargetAreKeptAsSet)
{
    ActionCell cell(QRectF(0, 0, 320, 44), QStringLiteral("logout"));
    EXPECT_FALSE(cell.contextObject().has_value());
    EXPECT_EQ(cell.target(), nullptr);
    auto target = std::make_shared<Target>();
    cell.setTarget(target);
    EXPECT_EQ(cell.target().get(), target.get());
    EXPECT_EQ(target.use_count(), 1) << "not held";
    cell.setContextObject(std::make_shared<int>(7));
    EXPECT_EQ(*std::any_cast<std::shared_ptr<int>>(cell.contextObject()), 7);
    cell.setTarget(nullptr);
    EXPECT_EQ(cell.target(), nullptr);
}

TEST(DropDownSectionCellTest, OpeningTurnsTheChevronOnceAndColoursTheName)
{
    View::setAnimationsFinishAtOnce(true);
    DropDownSectionCell cell;
    ImageView* chevron = cell.chevron();
    EXPECT_FALSE(cell.isOpen());
    EXPECT_EQ(cell.accessoryView(), chevron);
    EXPECT_EQ(cell.accessoryType(), TableViewCellAccessoryType::None);
    EXPECT_EQ(chevron->image().size(), QSizeF(16, 16)) << "drop_down.png";
    EXPECT_EQ(chevron->transform(), QTransform());
    EXPECT_EQ(cell.name()->textColor(), Color::blackColor());

    const QTransform turned = QTransform().rotateRadians(-3.1415);
    for (bool animated : {false, true}) {
        cell.setOpen(true, animated);
        cell.setOpen(true, animated);
        EXPECT_TRUE(cell.isOpen());
        EXPECT_EQ(chevron->transform(), turned) << animated;
        EXPECT_EQ(cell.name()->textColor(), NameValueParts::linkBlue()) << animated;
        cell.setOpen(false, animated);
        EXPECT_EQ(chevron->transform(), QTransform()) << animated;
        EXPECT_EQ(cell.name()->textColor(), Color::blackColor()) << animated;
    }

    cell.setOpenColor(Color::redColor());
    cell.setClosedColor(Color::greenColor());
    EXPECT_EQ(cell.name()->textColor(), Color::greenColor()) << "the closed row takes its new colour";
    cell.setOpen(true);
    EXPECT_EQ(cell.name()->textColor(), Color::redColor());
    EXPECT_EQ(cell.openColor(), Color::redColor());
    View::setAnimationsFinishAtOnce(false);
}

TEST(DropDownSectionCellTest, OpeningWithoutAnimationStaysOutOfAnEnclosingAnimation)
{
    DropDownSectionCell cell;
    View::animate(1.0, [&] { cell.setOpen(true); });
    EXPECT_FALSE(cell.chevron()->isAnimating());
    EXPECT_TRUE(View::areAnimationsEnabled()) << "switched on again";

    View::setAnimationsEnabled(false);
    cell.setOpen(false);
    EXPECT_FALSE(View::areAnimationsEnabled()) << "left as the caller had it";
    View::setAnimationsEnabled(true);

    cell.setOpen(true, true);
    EXPECT_TRUE(cell.chevron()->isAnimating());
    EXPECT_EQ(cell.chevron()->transform(), QTransform().rotateRadians(-3.1415)) << "the model at once";
}

TEST(ShadowButtonTest, TheButtonCastsItsShadowInItsColour)
{
    struct Case {
        Color color;
        QColor inShadow;
    };
    // The standard shadow is black at a third over white.
    for (const Case& c : {Case{Color(), QColor(170, 170, 170)}, Case{Color::redColor(), QColor(Qt::red)}}) {
        auto window = std::make_shared<Window>(QRectF(0, 0, 120, 80));
        window->setBackgroundColor(Color::whiteColor());
        auto button = std::make_shared<ShadowButton>(ButtonType::Custom, QRectF(20, 20, 40, 20));
        button->setBackgroundImage(Image(pixels::filled(40, 20, Qt::blue)));
        if (!c.color.isNull())
            button->setShadowColor(c.color);
        button->setShadowOffset(QSizeF(10, 10));
        window->addSubview(button);
        EXPECT_EQ(button->shadowBlur(), 0);
        EXPECT_EQ(button->layer().shadowRadius(), 1) << "a blur of 0 counts as 1";

        const Image screen = window->renderImage(1);
        EXPECT_TRUE(pixels::near(pixels::at(screen, 40, 30), Qt::blue));
        EXPECT_TRUE(pixels::near(pixels::at(screen, 65, 45), c.inShadow, 12))
            << "below and right of the frame";
        EXPECT_TRUE(pixels::near(pixels::at(screen, 15, 15), Qt::white));
        EXPECT_TRUE(pixels::near(pixels::at(screen, 100, 60), Qt::white));

        button->setShadowBlur(4);
        EXPECT_EQ(button->layer().shadowRadius(), 4);
    }
}
