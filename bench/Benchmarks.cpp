// Each measured path beside its floor: the panel's start-up beside a bare window with the same
// fourteen widgets, a slider change beside the bare register write, a safe save beside a plain
// rewrite in place, the board's start-up from a long journal beside a one-line one. The ratios
// and differences are printed after the runs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>

#include "app/settings/PortSettingLookup.h"
#include "app/settings/Settings.h"
#include "app/settings/StationSettings.h"
#include "app/window/TForm1.h"
#include "app/window/TrackBar.h"
#include "bench/BareControls.h"
#include "port/simulated/SimulatedBoard.h"
#include "presets/PresetFile.h"

namespace {

const fm::PresetTable kPresets{5, 0, 17, 254, 0, 128, 0, 99, 200};

void BM_StartUpPanel(benchmark::State& state) {
    fm::SimulatedBoard board;
    for (auto _ : state) {
        fm::Panel panel(board);
        TForm1 form(panel);
        benchmark::DoNotOptimize(form.panel().tuneValue());
    }
}
BENCHMARK(BM_StartUpPanel);

void BM_StartUpBareWindow(benchmark::State& state) {
    for (auto _ : state) {
        QWidget window;
        fm::bench::addBareControls(window);
        window.resize(537, 132);
        benchmark::DoNotOptimize(window.children().size());
    }
}
BENCHMARK(BM_StartUpBareWindow);

void BM_RegisterWrite(benchmark::State& state) {
    fm::SimulatedBoard board;
    std::uint8_t value = 0;
    for (auto _ : state) {
        board.write(fm::Register::Data, value ^= 1);
    }
}
BENCHMARK(BM_RegisterWrite);

void sliderSteps(benchmark::State& state, fm::Port& port) {
    fm::Panel panel(port);
    TForm1 form(panel);
    bool right = true;
    for (auto _ : state) {
        form.TrackBar1->triggerAction(right ? QAbstractSlider::SliderSingleStepAdd
                                            : QAbstractSlider::SliderSingleStepSub);
        right = !right;
    }
    benchmark::DoNotOptimize(form.panel().tuneValue());
}

void BM_SliderEvent(benchmark::State& state) {
    fm::SimulatedBoard board;
    sliderSteps(state, board);
}
BENCHMARK(BM_SliderEvent);

void BM_JournaledRegisterWrite(benchmark::State& state) {
    QTemporaryDir dir;
    fm::SimulatedBoard board(dir.filePath("port.journal").toStdString());
    std::uint8_t value = 0;
    for (auto _ : state) {
        board.write(fm::Register::Data, value ^= 1);
    }
}
BENCHMARK(BM_JournaledRegisterWrite);

void BM_JournaledSliderEvent(benchmark::State& state) {
    QTemporaryDir dir;
    fm::SimulatedBoard board(dir.filePath("port.journal").toStdString());
    sliderSteps(state, board);
}
BENCHMARK(BM_JournaledSliderEvent);

// A journal of `lines` lines as the panel leaves them: sessions that switch on, read the latched
// station back, sweep the slider and switch off. Written a piece at a time, so that making it
// does not raise this process's peak memory.
void writeSessions(const std::string& path, std::int64_t lines) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    static const char* const session[] = {
        "write 0x37a 0\n",   "read 0x378 128\n",  "write 0x378 128\n", "read 0x37a 0\n",
        "write 0x378 129\n", "write 0x378 130\n", "write 0x378 131\n", "write 0x37a 2\n"};
    if (lines == 1) {
        std::fputs("write 0x378 128\n", file);
    }
    for (std::int64_t line = lines == 1 ? 1 : 0; line < lines; ++line) {
        std::fputs(session[line % std::size(session)], file);
    }
    // On the disk before the runs, so that no write-back of it runs beside them.
    std::fflush(file);
    ::fsync(::fileno(file));
    std::fclose(file);
}

// The number after `field` in one of this process's /proc files of "name value" lines.
std::int64_t valueIn(const char* file, const char* field) {
    std::ifstream status(file);
    for (std::string name; status >> name;) {
        if (name == field) {
            std::int64_t value = 0;
            status >> value;
            return value;
        }
        status.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return -1;
}

// Building the board from its journal, as start-up does, with journals of state.range(0) lines.
// Reports the peak resident memory the runs added, from a peak reset to the present before them,
// and the bytes each start-up read, which unlike its time no neighbour can disturb.
void BM_StartUpFromJournal(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string journal = dir.filePath("port.journal").toStdString();
    writeSessions(journal, state.range(0));
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::int64_t resident = valueIn("/proc/self/status", "VmRSS:");
    const std::int64_t readBefore = valueIn("/proc/self/io", "rchar:");
    for (auto _ : state) {
        fm::SimulatedBoard board(journal);
        benchmark::DoNotOptimize(board);
    }
    const std::int64_t read = valueIn("/proc/self/io", "rchar:") - readBefore;
    state.counters["bytes_read"] =
        static_cast<double>(read) / static_cast<double>(state.iterations());
    state.counters["peak_rss_growth_KiB"] =
        static_cast<double>(valueIn("/proc/self/status", "VmHWM:") - resident);
    state.counters["journal_MB"] =
        static_cast<double>(QFileInfo(dir.filePath("port.journal")).size()) / 1e6;
}
// A few microseconds of system calls: on a shared machine the fastest repetition shows their
// cost, the others mostly the neighbours.
BENCHMARK(BM_StartUpFromJournal)
    ->Arg(1)
    ->Arg(10000)
    ->Arg(2000000)
    ->ComputeStatistics("min", [](const std::vector<double>& times) {
        return *std::min_element(times.begin(), times.end());
    });

void BM_LoadPresets(benchmark::State& state) {
    fm::PresetTable presets{};
    for (auto _ : state) {
        fm::loadPresets(fm::kPresetFileName, presets);
    }
    benchmark::DoNotOptimize(presets);
}
BENCHMARK(BM_LoadPresets);

void BM_SafeSave(benchmark::State& state) {
    for (auto _ : state) {
        fm::savePresets(fm::kPresetFileName, kPresets);
    }
}
BENCHMARK(BM_SafeSave);

// The save as it was before it became safe: truncate the file and write it in place.
void BM_PlainRewrite(benchmark::State& state) {
    const std::string text = fm::presetFileText(kPresets);
    for (auto _ : state) {
        const int fd = ::open(fm::kPresetFileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        benchmark::DoNotOptimize(::write(fd, text.data(), text.size()));
        ::close(fd);
    }
}
BENCHMARK(BM_PlainRewrite);

// A settings file with the port, the scale and `lines` names of presets under [Stations].
void writeSettings(const std::string& path, std::int64_t lines) {
    std::ofstream file(path, std::ios::binary);
    file << "port=simulated\n[Scale]\nfirst=98.7\nlast=108.4\n[Stations]\n";
    for (std::int64_t line = 0; line < lines; ++line) {
        file << line % 9 + 1 << "=n\n";
    }
}

// The settings as a start or a command takes them: read, then asked for the port and the
// stations.
void BM_ReadSettings(benchmark::State& state) {
    writeSettings("fm.conf", state.range(0));
    for (auto _ : state) {
        const fm::Settings settings("fm.conf");
        benchmark::DoNotOptimize(fm::lookUpPortSetting(std::nullopt, settings));
        benchmark::DoNotOptimize(fm::stationsFrom(settings));
    }
}
// 16 000 lines of one-letter names are 64 KB; 260 000 are the 1 MiB that a settings file may be.
BENCHMARK(BM_ReadSettings)->Arg(1)->Arg(16000)->Arg(260000)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration in nanoseconds, for the comparisons at the end.
class ComparingReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the median stands for the benchmark, otherwise its one run.
        for (const auto& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((median || run.run_type == Run::RT_Iteration) && run.iterations > 0) {
                nanoseconds[run.run_name.str()] = run.GetAdjustedRealTime() * nanosecondsPer(run);
            }
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min") {
                fastest[run.run_name.str()] = run.GetAdjustedRealTime() * nanosecondsPer(run);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> nanoseconds;
    // The fastest repetition, for the benchmarks that compute it.
    std::map<std::string, double> fastest;

private:
    static double nanosecondsPer(const Run& run) {
        switch (run.time_unit) {
            case benchmark::kSecond:
                return 1e9;
            case benchmark::kMillisecond:
                return 1e6;
            case benchmark::kMicrosecond:
                return 1e3;
            case benchmark::kNanosecond:
                return 1;
        }
        return 1;
    }
};

void printComparisons(const std::map<std::string, double>& ns,
                      const std::map<std::string, double>& fastest) {
    const auto has = [&](const char* name) { return ns.count(name) != 0; };
    if (has("BM_StartUpPanel") && has("BM_StartUpBareWindow")) {
        // A figure without a target: the start-up as a process, startup.py's, is the yardstick.
        std::printf("window construction: %.2f times the bare window's\n",
                    ns.at("BM_StartUpPanel") / ns.at("BM_StartUpBareWindow"));
    }
    if (has("BM_SliderEvent") && has("BM_RegisterWrite")) {
        std::printf("slider event: %.2f us beyond the register write (target under 5)\n",
                    (ns.at("BM_SliderEvent") - ns.at("BM_RegisterWrite")) / 1e3);
    }
    if (has("BM_JournaledSliderEvent") && has("BM_JournaledRegisterWrite")) {
        std::printf("journaled slider event: %.2f us beyond the journaled register write\n",
                    (ns.at("BM_JournaledSliderEvent") - ns.at("BM_JournaledRegisterWrite")) / 1e3);
    }
    const auto quickest = [&](const std::string& name) {
        return fastest.count(name) != 0 ? fastest.at(name) : ns.at(name);
    };
    if (has("BM_StartUpFromJournal/2000000") && has("BM_StartUpFromJournal/1")) {
        std::printf(
            "journal start-up: 2 000 000 lines take %.3f times 1 line (target under 1.05)\n",
            quickest("BM_StartUpFromJournal/2000000") / quickest("BM_StartUpFromJournal/1"));
    }
    if (has("BM_SafeSave") && has("BM_PlainRewrite")) {
        std::printf("safe save: %.1f times a plain rewrite in place\n",
                    ns.at("BM_SafeSave") / ns.at("BM_PlainRewrite"));
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir workFolder;
    QDir::setCurrent(workFolder.path());
    // The panel's start-up loads the preset file; without one it would stop at the error box.
    fm::savePresets(fm::kPresetFileName, kPresets);

    benchmark::Initialize(&argc, argv);
    ComparingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printComparisons(reporter.nanoseconds, reporter.fastest);
    return 0;
}
