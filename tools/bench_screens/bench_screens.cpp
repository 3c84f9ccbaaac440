// Showing the fuel screen over 100,000 fill-ups: the screen's ten steps on a shown data page and
// the grid's first paint, against re-reading the query alone and against formatting every cell
// (what a grid that formatted each row up front would pay); and every data screen opened as the
// window opens it over the benchmarks' log base of a million or ten million rows per table, and
// a new period reaching the open screens.
//
// Run by hand: QT_QPA_PLATFORM=offscreen bench_screens [--benchmark_filter=...].

#include "screens/data_page.h"
#include "screens/query_table_model.h"
#include "screens/screen_catalogue.h"
#include "store/data_module.h"
#include "store/program_state.h"
#include "store/record_filters.h"
#include "store/screen_definitions.h"
#include "tools/bench_support/bench_support.h"
#include "store/empty_base.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QLocale>
#include <QTableView>
#include <QTemporaryDir>

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

constexpr std::uint32_t kFuelRows = 100'000;
constexpr int kPlaces = 30;
constexpr int kVehicles = 4;

void makeBase(const QString& folder)
{
    rulmo::base::makeEmptyBase(folder);
    bench::addPlaces(folder, kPlaces, QStringLiteral("АЗС №%1"));
    bench::addVehicles(folder, kVehicles);
    auto fuel = bench::openForWriting(folder, QStringLiteral("fuel"));
    const QDate start(2000, 1, 1);
    for (std::uint32_t i = 0; i < kFuelRows; ++i) {
        bench::appendFillUp(*fuel, i, qlonglong(i % kVehicles), qlonglong(i % kPlaces), start.addDays(i % 7300),
            500 + static_cast<int>(i % 5500));
    }
}

struct Bench
{
    Bench()
        : screens(data, page, {{}, {}, {}, {}})
    {
        base = std::make_unique<QTemporaryDir>();
        const QString folder = QDir(base->path()).filePath(QStringLiteral("base"));
        makeBase(folder);
        data.connectFolder(folder);
        page.resize(856, 420);
        page.show();
        QApplication::processEvents();
        // The first statement over a table builds the connection's copy of it; keep that out.
        screens.actFuelExecute();
        QApplication::processEvents();
    }

    std::unique_ptr<QTemporaryDir> base;
    store::DataModule data;
    screens::DataPage page;
    screens::TableScreens screens;
};

std::unique_ptr<Bench> g_bench;

Bench& bench()
{
    if (!g_bench)
        g_bench = std::make_unique<Bench>();
    return *g_bench;
}

// The fuel action on the shown page (a stay screen: the query is read again) and the grid painted.
void showFuelScreen(benchmark::State& state)
{
    Bench& b = bench();
    for (auto _ : state) {
        b.screens.actFuelExecute();
        b.page.grid()->viewport()->repaint();
        QApplication::processEvents();
    }
    state.counters["rows"] = b.data.qryFuel.recordCount();
}
BENCHMARK(showFuelScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

// Only the re-read of the query, for comparison.
void reopenFuelQuery(benchmark::State& state)
{
    Bench& b = bench();
    for (auto _ : state) {
        b.data.qryFuel.close();
        b.data.qryFuel.open();
    }
}
BENCHMARK(reopenFuelQuery)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every cell of the dressed grid formatted once: what showing would cost without on-demand cells.
void formatEveryCell(benchmark::State& state)
{
    Bench& b = bench();
    b.screens.actFuelExecute();
    const screens::QueryTableModel& model = *b.page.gridModel();
    for (auto _ : state) {
        qsizetype characters = 0;
        for (int row = 0; row < model.rowCount(); ++row)
            for (int column = 0; column < model.columnCount(); ++column)
                characters += model.index(row, column).data().toString().size();
        benchmark::DoNotOptimize(characters);
    }
    state.counters["cells"] = double(model.rowCount()) * model.columnCount();
}
BENCHMARK(formatEveryCell)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every data screen opened in turn on a shown page, as the window opens them under the header's
// period and vehicle (2020, vehicle 3), over the log base of state.range(0) rows: a new connection
// each iteration, so that the first screen over each table builds its copy. Processor time of
// each opening (its grid painted), their sum, the rows shown and held, and the peak resident size.
void openEachScreen(benchmark::State& state)
{
    const QString folder = bench::logBase(state.range(0));
    std::map<std::string, std::vector<double>> cpu;
    std::vector<double> total;
    for (auto _ : state) {
        store::DataModule data;
        screens::DataPage page;
        screens::TableScreens screens(data, page, {{}, {}, {}, {}});
        data.connectFolder(folder);
        store::ProgramState programState;
        programState.selectedVehicle = 3;
        store::SetDateFilter(data, programState, QDate(2020, 1, 1), QDate(2020, 12, 31));
        page.resize(856, 420);
        page.show();
        QApplication::processEvents();
        double sum = 0;
        for (const store::ScreenDefinition& screen : store::screenCatalogue()) {
            const double seconds = bench::cpuOf([&] {
                screens.open(screen.screen);
                page.grid()->viewport()->repaint();
                QApplication::processEvents();
            });
            cpu[screen.action.toStdString()].push_back(seconds);
            if (const db::Query* query = store::queryByName(data, screen.queryName)) {
                state.counters["rows_" + screen.action.toStdString()] = double(query->recordCount());
                state.counters["held_" + screen.action.toStdString()] = double(query->heldRowCount());
            }
            sum += seconds;
        }
        total.push_back(sum);
    }
    for (const auto& [action, seconds] : cpu)
        state.counters["cpu_" + action + "_ms"] = bench::median(seconds) * 1000;
    state.counters["cpu_all_ms"] = bench::median(total) * 1000;
    state.counters["peak_MiB"] = bench::peakMiB();
}
BENCHMARK(openEachScreen)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(5);

// A new period and vehicle reaching the open fuel, run and purchase screens, as a refresh brings
// them (SetDateFilter), over the log base of state.range(0) rows; state.range(1) = 0 reads every
// row and filters here, as the screens did before their filters went to the tables. Processor time
// of one change (the two periods taken in turn) and the peak resident size.
void changePeriodOnOpenScreens(benchmark::State& state)
{
    const QString folder = bench::logBase(state.range(0));
    store::DataModule data;
    if (state.range(1) == 0) {
        for (db::Query* query : {&data.qryFuel, &data.qryRun, &data.qryPay, &data.qryWork})
            query->setFilterSource(std::nullopt);
    }
    data.connectFolder(folder);
    store::ProgramState programState;
    programState.selectedVehicle = 3;
    store::SetDateFilter(data, programState, QDate(2020, 1, 1), QDate(2020, 12, 31));
    for (db::Query* query : {&data.qryFuel, &data.qryRun, &data.qryPay})
        query->open();
    std::vector<double> cpu;
    bool other = false;
    for (auto _ : state) {
        other = !other;
        cpu.push_back(bench::cpuOf([&] {
            programState.selectedVehicle = other ? 0 : 3;
            store::SetDateFilter(data, programState, other ? QDate(2019, 7, 1) : QDate(2020, 1, 1),
                other ? QDate(2020, 6, 30) : QDate(2020, 12, 31));
        }));
    }
    state.counters["cpu_ms"] = bench::median(cpu) * 1000;
    state.counters["held_fuel"] = data.qryFuel.heldRowCount();
    state.counters["peak_MiB"] = bench::peakMiB();
}
BENCHMARK(changePeriodOnOpenScreens)
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Args({10000000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_bench.reset(); // the page goes while the application is still there
    return 0;
}
