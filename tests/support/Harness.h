#pragma once
// Runs the whole program on the simulated backend, in a settings folder of its own.
#include <memory>
#include <string>
#include <utility>

#include "platform/sim/SimPlatform.h"
#include "scene/Program.h"
#include "scene/Scene.h"

namespace pw::test {

// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

// What a test starts a run with: the simulated system, and what the command line asked.
struct RunConfig : sim::SimConfig {
    RunConfig() = default;
    RunConfig(sim::SimConfig system) : sim::SimConfig(std::move(system)) {}  // a system, no options
    StartOptions start;
};

// One run of Pinewick. The settings file (pinewick.ini) is written before start-up
// when `ini` is not empty. start() runs the start-up; a test may also construct the
// run, adjust the simulated platform's config first, then start().
class PinewickRun {
public:
    explicit PinewickRun(RunConfig config = {}, const std::string& ini = "", bool startNow = true);
    ~PinewickRun();  // the run's state goes while its platform still stands

    void start();
    // Time passes only as the simulated loop lets it: the program wakes when its timers
    // are due, and ticks it batched run when they are. A test that reads the program's
    // own state (not the screen) between wakes brings it up to now first, as stopping
    // the timers would.
    void catchUp();
    sim::SimPlatform& sim() { return *sim_; }
    const std::string& folder() const { return dir_.path(); }
    std::string iniPath() const { return dir_.path() + "/pinewick.ini"; }
    std::string iniText() const { return ReadFile(iniPath()); }
    std::string setting(const std::string& section, const std::string& key) const;
    bool ended() const { return sim_->ended(); }

    // A press that may end the program; true when it did.
    bool press(int x, int y, int button = kLeftButton);
    // Right-click at (x, y) and choose a menu item by its caption path.
    bool choose(int x, int y, std::vector<std::string> path);

    // Where the scene picture stands, in pixels of the screen.
    int sceneLeftPx() const;
    int sceneTopPx() const;
    const sim::SimWindow& window(const std::string& formName) const;
    bool saveScreenshot(const std::string& name) const;  // into build/test-shots/<name>.png

private:
    TempDir dir_;
    std::unique_ptr<sim::SimPlatform> sim_;
    StartOptions start_;
};

// The pixel of a picture (0..33) at (x, y) of the picture itself.
std::uint32_t PicturePixel(int picture, int x, int y);
bool PictureOpaque(int picture, int x, int y);  // not the background colour

}  // namespace pw::test
