// A table of 100,000 rows of varying heights scrolled from top to bottom a screen at a time,
// against one of 100 rows doing the same steps: the time of one step and the cells made should
// not depend on the length of the list.
#include "BenchRatio.h"

#include "foundation/Log.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    explicit Rows(int count) : count_(count) {}
    int numberOfRowsInSection(TableView*, int) override { return count_; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* table, const IndexPath& path) override
    {
        auto cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("row"));
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, QStringLiteral("row"));
            ++made;
        }
        cell->textLabel()->setText(QStringLiteral("Message %1").arg(path.row));
        cell->detailTextLabel()->setText(QStringLiteral("from someone"));
        return cell;
    }
    double heightForRowAtIndexPath(TableView*, const IndexPath& path) override { return 40 + (path.row * 37) % 60; }
    int made = 0;

private:
    int count_;
};

void BM_TableScrollStep(benchmark::State& state)
{
    const int rowsCount = int(state.range(0));
    Rows rows(rowsCount);
    auto window = std::make_shared<Window>(QRectF(0, 0, 320, 480));
    auto table = std::make_shared<TableView>(window->bounds());
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    window->addSubview(table);
    window->layoutIfNeeded();
    const double screen = table->bounds().height();
    double y = 0;
    long steps = 0;
    for (auto _ : state) {
        y += screen;
        if (y > table->maximumContentOffset().y()) {
            state.PauseTiming();
            y = 0;
            table->setContentOffset(QPointF(0, 0));
            state.ResumeTiming();
            continue;
        }
        table->setContentOffset(QPointF(0, y));
        benchmark::DoNotOptimize(table->cellsInUse());
        ++steps;
    }
    state.counters["cells_made"] = rows.made;
    state.counters["cells_in_use"] = table->cellsInUse();
    state.counters["steps"] = double(steps);
}
BENCHMARK(BM_TableScrollStep)->Arg(100000)->Arg(100);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Log::setLevel(Log::Silent);
    View::setAnimationsFinishAtOnce(true);
    bench::MedianReporter reporter;
    if (bench::runWithMedians(argc, argv, 5, reporter) != 0)
        return 1;
    const double large = reporter.median("BM_TableScrollStep/100000");
    const double small = reporter.median("BM_TableScrollStep/100");
    if (large > 0 && small > 0)
        std::printf("\n100,000 rows / 100 rows, time per step (medians): %.3f (target <= 1.5)\n", large / small);
    return 0;
}
