// What closing the toolbox costs on a large settings file: one read-modify-write of
// the whole file, whatever its size up to the reading cap.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "model/Program.h"
#include "platform/sim/SimPlatform.h"
#include "runtime/IniDocument.h"
#include "scene/Program.h"

namespace {

namespace fs = std::filesystem;

void BM_CloseToolbox(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / ("pinewick-bench-store-" + std::to_string(getpid()));
    fs::create_directories(folder);
    {
        std::string big = "[Other]\n";
        for (int i = 0; big.size() < std::size_t(state.range(0)) * 1024 * 1024; ++i)
            big += "k" + std::to_string(i) + "=some value of theirs\n";
        std::ofstream(folder / "pinewick.ini", std::ios::binary) << big;
    }
    pw::sim::SimConfig config;
    config.settingsFolder = folder.string();
    auto sim = pw::sim::CreatePlatform(config);
    pw::StartPinewick(*sim);
    const int x = pw::SceneState().SceneX / 15 + 22, y = pw::SceneState().SceneY / 15 + 60;
    for (auto _ : state) {
        state.PauseTiming();
        sim->queueMenuChoice({pw::frmMenu().mkazarituke.Caption});
        sim->press(x, y, pw::kRightButton);
        sim->queueMenuChoice({pw::frmMenu().mClose.Caption});
        state.ResumeTiming();
        sim->press(x, y, pw::kRightButton);  // the close: 132 keys, one save
    }
    state.counters["saves"] = double(sim->savedFiles().size());
    pw::Runtime::get().endRun();
    fs::remove_all(folder);
}
BENCHMARK(BM_CloseToolbox)->Arg(0)->Arg(1)->Arg(10)->ArgNames({"MiB"})->Unit(benchmark::kMillisecond)->Iterations(5);

// A file at the reading cap made of one-letter sections, "[a]" to "[z]" over and over
// (range 1: one-letter keys in the program's main section instead): the most lines a
// file of that size can have, each of them passed by a look-up that walks the file.
// Start-up (range 0: 0), or a toolbox close (1); peak_MB is the process's.
void BM_DenseFile(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / ("pinewick-bench-dense-" + std::to_string(getpid()));
    fs::create_directories(folder);
    {
        const bool keys = state.range(1) == 1;
        std::string dense = keys ? "[ItemTree]\n" : "";
        dense.reserve(pw::ini::IniDocument::kReadCap);
        for (int i = 0; dense.size() + 4 <= pw::ini::IniDocument::kReadCap; ++i) {
            const char letter = char('a' + i % 26);
            dense += keys ? std::string{letter, '=', '1', '\n'} : std::string{'[', letter, ']', '\n'};
        }
        std::ofstream(folder / "pinewick.ini", std::ios::binary) << dense;
    }
    const bool close = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        pw::sim::SimConfig config;
        config.settingsFolder = folder.string();
        auto sim = pw::sim::CreatePlatform(config);
        if (!close) state.ResumeTiming();
        pw::StartPinewick(*sim);
        if (close) {
            const int x = pw::SceneState().SceneX / 15 + 22, y = pw::SceneState().SceneY / 15 + 60;
            sim->queueMenuChoice({pw::frmMenu().mkazarituke.Caption});
            sim->press(x, y, pw::kRightButton);
            sim->queueMenuChoice({pw::frmMenu().mClose.Caption});
            state.ResumeTiming();
            sim->press(x, y, pw::kRightButton);  // the close: 132 keys, one save
        }
        state.PauseTiming();
        pw::Runtime::get().endRun();
        state.ResumeTiming();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
    fs::remove_all(folder);
}
BENCHMARK(BM_DenseFile)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"close", "keys"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
