// What closing the toolbox costs on a large settings file: one read-modify-write of
// the whole file, whatever its size up to the reading cap.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "model/Program.h"
#include "platform/sim/SimPlatform.h"
#include "scene/Program.h"

namespace {

namespace fs = std::filesystem;

// Each iteration opens the toolbox with the clock stopped, then times only the press whose menu
// choice closes it again.
void BM_CloseToolbox(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / ("pinewick-bench-store-" + std::to_string(getpid()));
    fs::create_directories(folder);
    {
        std::string big = "[Other]\n";
        // Pads the file to at least the asked number of MiB; for 0 the loop never runs and only
        // the section header is written.
        for (int i = 0; big.size() < std::size_t(state.range(0)) * 1024 * 1024; ++i)
            big += "k" + std::to_string(i) + "=some value of theirs\n";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the program starts.
        std::ofstream(folder / "pinewick.ini", std::ios::binary) << big;
    }
    pw::sim::SimConfig config;
    config.settingsFolder = folder.string();
    auto sim = pw::sim::CreatePlatform(config);
    pw::StartPinewick(*sim);
    // Scene positions count 15 units to a pixel, while presses are given in pixels.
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
    // The program goes first, while the platform it runs on still exists.
    pw::DiscardProgram();
    fs::remove_all(folder);
}
BENCHMARK(BM_CloseToolbox)->Arg(0)->Arg(1)->Arg(10)->ArgNames({"MiB"})->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
