/*
 * Gives a test a private folder, starts the program there on the simulated platform, and carries
 * the test's clicks and questions to it. The platform and the settings file have to be in place
 * before start(). Clicks go through press(), which turns the program's ending from an exception
 * into a return value. Answers come from the settings file, the platform's windows or the scene's
 * own state.
 */
#include "tests/support/Harness.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/frm_RGN_Picture.h"
#include "runtime/Ini.h"
#include "scene/Program.h"

namespace pw::test {

namespace fs = std::filesystem;

// create_directory returns true only for a folder it has just made, so a name already taken leads
// to another try, up to 1000 in all.
TempDir::TempDir() {
    static int counter = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const fs::path p = fs::temp_directory_path() /
                           ("pinewick-test-" + std::to_string(std::rand()) + "-" + std::to_string(++counter));
        std::error_code ec;
        if (fs::create_directory(p, ec)) {
            path_ = p.string();
            return;
        }
    }
    throw std::runtime_error("no temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // The form with an error code reports file system errors without throwing, which would end the
    // process from a destructor.
    fs::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

PinewickRun::PinewickRun(RunConfig config, const std::string& ini, bool startNow) : start_(config.start) {
    config.settingsFolder = dir_.path();
    sim_ = sim::CreatePlatform(config);
    if (!ini.empty()) WriteFile(iniPath(), ini);
    if (startNow) start();
}

// The body runs before the members are destroyed; after it the platform goes, and the folder last.
PinewickRun::~PinewickRun() { Runtime::get().endRun(); }

void PinewickRun::start() { StartPinewick(*sim_, start_); }

void PinewickRun::catchUp() {
    if (Runtime::get().installed()) Runtime::get().CatchUpTimers();
}

std::string PinewickRun::setting(const std::string& section, const std::string& key) const {
    return ini::ReadProfileString(iniPath(), section, key);
}

bool PinewickRun::press(int x, int y, int button) {
    try {
        sim_->press(x, y, button);
    } catch (const sim::ProgramEnded&) {
        return true;
    }
    return false;
}

bool PinewickRun::choose(int x, int y, std::vector<std::string> path) {
    // Queued before the click, so the choice is waiting when the menu opens.
    sim_->queueMenuChoice(std::move(path));
    return press(x, y, kRightButton);
}

// The scene's position is held in twips: at 15 to the pixel, 11985 gives 799.
int PinewickRun::sceneLeftPx() const { return SceneState().SceneX / sim_->config().twipsPerPixel; }
int PinewickRun::sceneTopPx() const { return SceneState().SceneY / sim_->config().twipsPerPixel; }

const sim::SimWindow& PinewickRun::window(const std::string& formName) const {
    const sim::SimWindow* w = sim_->windowNamed(formName);
    if (!w) throw std::logic_error("no window " + formName);
    return *w;
}

bool PinewickRun::saveScreenshot(const std::string& name) const {
    const fs::path dir = fs::path(PW_BINARY_DIR) / "test-shots";
    std::error_code ec;
    fs::create_directories(dir, ec);
    return sim_->saveScreenshot((dir / (name + ".png")).string());
}

std::uint32_t PicturePixel(int picture, int x, int y) {
    const rgn_data::PictureBits& p = frm_RGN_Picture::pPicture(picture);
    // Pixels lie row by row: with a width of 10, (3, 2) is at 2 * 10 + 3 = 23. The point must lie
    // inside the picture, as no range is checked here.
    return p.pixels[std::size_t(y) * p.width + x];
}

bool PictureOpaque(int picture, int x, int y) {
    return PicturePixel(picture, x, y) != frm_RGN_Picture::pPicture(picture).background;
}

}  // namespace pw::test
