// A table of 100,000 rows of varying heights scrolled from top to bottom a screen at a time,
// against one of 100 rows doing the same steps: the time of one step and the cells made should
// not depend on the length of the list. So should appending one row at the end, as a chat
// transcript does with each new message.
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
    int count() const { return count_; }
    void setCount(int count) { count_ = count; }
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

// A table of the rows on a screen-sized window, laid out.
struct Shown {
    explicit Shown(Rows& rows)
        : window(std::make_shared<Window>(QRectF(0, 0, 320, 480))),
          table(std::make_shared<TableView>(window->bounds()))
    {
        table->setDataSource(&rows);
        table->setDelegate(&rows);
        window->addSubview(table);
        window->layoutIfNeeded();
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<TableView> table;
};

void BM_TableScrollStep(benchmark::State& state)
{
    const int rowsCount = int(state.range(0));
    Rows rows(rowsCount);
    const Shown shown(rows);
    TableView* table = shown.table.get();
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

// The row appended is taken away again untimed, so every append meets a table of the same length.
void BM_TableAppendRow(benchmark::State& state)
{
    Rows rows(int(state.range(0)));
    const Shown shown(rows);
    TableView* table = shown.table.get();
    table->setContentOffset(table->maximumContentOffset());
    const int base = rows.count();
    for (auto _ : state) {
        rows.setCount(base + 1);
        table->insertRowsAtIndexPaths({IndexPath{0, base}});
        state.PauseTiming();
        rows.setCount(base);
        table->deleteRowsAtIndexPaths({IndexPath{0, base}});
        state.ResumeTiming();
    }
    state.counters["rows"] = table->numberOfRowsInSection(0);
}
BENCHMARK(BM_TableAppendRow)->Arg(100000)->Arg(100);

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
    std::printf("\n");
    if (large > 0 && small > 0)
        bench::figures().atMost("100,000 rows / 100 rows, time per scroll step", large / small, 1.5);
    else
        bench::figures().notMeasured("100,000 rows / 100 rows, time per scroll step");
    const double appendLarge = reporter.median("BM_TableAppendRow/100000");
    const double appendSmall = reporter.median("BM_TableAppendRow/100");
    if (appendLarge > 0 && appendSmall > 0)
        bench::figures().atMost("100,000 rows / 100 rows, time to append one row", appendLarge / appendSmall, 1.3);
    else
        bench::figures().notMeasured("100,000 rows / 100 rows, time to append one row");
    return bench::figures().exitCode();
}
