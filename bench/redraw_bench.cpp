// What a redraw of the decorated tree costs, and what a start-up holds in memory,
// on the simulated backend at two screen sizes: both must not grow with the screen.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sim/SimPlatform.h"
#include "scene/Program.h"
#include "model/Pictures.h"
#include "scene/Scene.h"
#include "snow/Snow.h"

namespace {

namespace fs = std::filesystem;

// Every ornament on the tree, spread over it, lights among them.
std::string DecoratedTree(int width, int workArea) {
    const int sceneX = width * 15 - 675 - 2700, sceneY = workArea * 15 - 1020;
    std::string ini = "[ItemTree]\nTYPE=Tree\nX=" + std::to_string(sceneX) + "\nY=" + std::to_string(sceneY) + "\n";
    for (int i = 0; i < 32; ++i)
        ini += "[Item" + std::to_string(i + 1) + "]\nINBOX=False\nX=" + std::to_string(60 + (i % 6) * 90) +
               "\nY=" + std::to_string(330 + (i / 6) * 120) + "\n";
    return ini;
}

struct Run {
    Run(int width, int height) {
        folder =
            fs::temp_directory_path() / ("pinewick-bench-" + std::to_string(getpid()) + "-" + std::to_string(width));
        fs::create_directories(folder);
        std::ofstream(folder / "pinewick.ini") << DecoratedTree(width, height - 40);
        pw::sim::SimConfig config;
        config.screenWidth = width;
        config.screenHeight = height;
        config.workAreaHeight = height - 40;
        config.settingsFolder = folder.string();
        sim = pw::sim::CreatePlatform(config);
        pw::StartPinewick(*sim, {"", "1224"});  // Christmas Eve: the snow falls
    }
    ~Run() {
        pw::Runtime::get().endRun();
        fs::remove_all(folder);
    }
    fs::path folder;
    std::unique_ptr<pw::sim::SimPlatform> sim;
};

void BM_RedrawTree(benchmark::State& state) {
    Run run(int(state.range(0)), int(state.range(1)));
    pw::PauseAnimation();  // only the benchmark redraws
    for (auto _ : state) pw::RedrawTree();
    state.counters["shape_calls"] = double(run.sim->shapeCalls());
}
BENCHMARK(BM_RedrawTree)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);

// One tick as the timer runs it: the blink step and the redraw, lights changing.
void BM_TreeTick(benchmark::State& state) {
    Run run(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) run.sim->advance(20);
}
BENCHMARK(BM_TreeTick)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);

// The timer's tick alone, with and without a light on the tree changing state: a tick
// that changes nothing composes and sends nothing.
void BM_TickLightChange(benchmark::State& state) {
    Run run(1920, 1080);
    const bool changes = state.range(0) != 0;
    pw::frmTreeForm& tree = pw::frmTree();
    pw::PauseAnimation();  // the benchmark runs the ticks itself
    tree.Timer1.SetEnabled(true);
    const std::uint64_t images = run.sim->imageCalls();
    for (auto _ : state) {
        for (pw::DecorationSlot& slot : pw::DecorationTable())
            if (pw::pictures::IsLight(slot.Picture)) {
                // Due this tick, or far from it.
                slot.BlinkPeriod = 400;
                slot.BlinkElapsed = changes ? 401 : 0;
            }
        tree.Timer1.Tick();
    }
    state.counters["images_sent"] =
        benchmark::Counter(double(run.sim->imageCalls() - images), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TickLightChange)->Arg(0)->Arg(1)->ArgNames({"light_changes"})->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // `redraw_bench --startup-memory W H`: peak memory of one start-up, in a process of its own.
    if (argc == 4 && std::string(argv[1]) == "--startup-memory") {
        {
            Run run(std::stoi(argv[2]), std::stoi(argv[3]));
            run.sim->advance(1000);
        }
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("start-up at %sx%s: peak RSS %ld KiB\n", argv[2], argv[3], usage.ru_maxrss);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
