// A tree of 1,000 views built, laid out and painted into an image, against the same tree of
// bare QWidgets placed by the same grid and painting the same backgrounds, in one run.
#include "BenchRatio.h"

#include "foundation/Log.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/View.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// 1 + 9 + 90 + 900 views.
constexpr int kFanOut[] = {9, 10, 10};
// Has to equal the number of entries in kFanOut. Both builders read kFanOut[level] while level is
// below it, so a larger value would read past the array.
constexpr int kDepth = 3;
constexpr int kSide = 1000;

QRectF gridCell(const QSizeF& size, int index, int count)
{
    const int columns = int(std::ceil(std::sqrt(double(count))));
    const int rows = (count + columns - 1) / columns;
    const qreal w = size.width() / columns;
    const qreal h = size.height() / rows;
    // The margin of 1 on each side takes 2 off the width and height, and the clamp keeps a tiny
    // parent from giving a negative size.
    return QRectF((index % columns) * w + 1, (index / columns) * h + 1, std::max(0.0, w - 2),
                  std::max(0.0, h - 2));
}

QColor colourFor(int level, int index)
{
    return QColor::fromHsv((level * 70 + index * 13) % 360, 160, 230);
}

class GridView : public View {
public:
    void layoutSubviews() override
    {
        const int n = int(subviews().size());
        for (int i = 0; i < n; ++i)
            subviews()[size_t(i)]->setFrame(gridCell(bounds().size(), i, n));
    }
};

// Frames are not set here: the tree gets its geometry later, when layout runs from the root.
std::shared_ptr<View> buildViews(int level, int index)
{
    auto view = std::make_shared<GridView>();
    view->setBackgroundColor(Color::fromQColor(colourFor(level, index)));
    if (level < kDepth)
        for (int i = 0; i < kFanOut[level]; ++i)
            view->addSubview(buildViews(level + 1, i));
    return view;
}

class BareWidget : public QWidget {
public:
    BareWidget(QWidget* parent, const QColor& colour) : QWidget(parent), colour_(colour) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), colour_);
    }

private:
    QColor colour_;
};

// Qt's parent ownership keeps the children alive, so the recursive call's result can be dropped
// and deleting the root frees the whole tree.
QWidget* buildWidgets(QWidget* parent, int level, int index)
{
    auto* widget = new BareWidget(parent, colourFor(level, index));
    if (level < kDepth)
        for (int i = 0; i < kFanOut[level]; ++i)
            buildWidgets(widget, level + 1, i);
    return widget;
}

// Works from the top down: a child needs its geometry before the recursion, which divides that
// child's size among its own children. The caller sizes the root first.
void layoutWidgets(QWidget* widget)
{
    const QList<QWidget*> children = widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    const int n = int(children.size());
    for (int i = 0; i < n; ++i) {
        // Widgets take whole pixels, so the cell grows outwards to them: a span from 334.33 to
        // 665.67 becomes 334 to 666.
        children[i]->setGeometry(gridCell(widget->size(), i, n).toAlignedRect());
        layoutWidgets(children[i]);
    }
}

void BM_ViewTree(benchmark::State& state)
{
    // Made outside the loop so that its creation is not timed. Building, layout, painting and the
    // release of the tree at the end of the pass all are.
    ImageContext context(QSizeF(kSide, kSide), false, 1);
    for (auto _ : state) {
        auto root = buildViews(0, 0);
        root->setFrame(QRectF(0, 0, kSide, kSide));
        root->layoutIfNeeded();
        root->renderInContext(context.graphics());
        benchmark::DoNotOptimize(root.get());
    }
}
BENCHMARK(BM_ViewTree)->Unit(benchmark::kMillisecond);

void BM_BareWidgetTree(benchmark::State& state)
{
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        std::unique_ptr<QWidget> root(buildWidgets(nullptr, 0, 0));
        root->resize(kSide, kSide);
        layoutWidgets(root.get());
        QPainter p(&image);
        root->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        p.end();
        benchmark::DoNotOptimize(root.get());
    }
}
BENCHMARK(BM_BareWidgetTree)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication, whose constructor picks the platform plugin. A platform the
    // user has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Log::setLevel(Log::Silent);
    bench::MedianReporter reporter;
    if (bench::runWithMedians(argc, argv, 9, reporter) != 0)
        return 1;
    const double ours = reporter.median("BM_ViewTree");
    const double bare = reporter.median("BM_BareWidgetTree");
    std::printf("\n");
    if (ours > 0 && bare > 0)
        bench::figures().atMost("views / bare QWidgets", ours / bare, 1.5);
    else
        bench::figures().notMeasured("views / bare QWidgets");
    return bench::figures().exitCode();
}
