// A whole start-up of the program on the simulated backend from a fuzzed settings
// file, then a little of its life: the lights, the toolbox opened and closed (a save),
// the scene type switched. Nothing may crash, and the picture numbers stay valid.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "engine/mod_RGN_UserFunction.h"
#include "model/Program.h"
#include "platform/sim/SimPlatform.h"
#include "scene/Program.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        std::string f =
            (std::filesystem::temp_directory_path() / ("pinewick-fuzz-" + std::to_string(::rand()))).string();
        std::filesystem::create_directories(f);
        return f;
    }();
    return folder;
}

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pw;
    const std::string path = Folder() + "/pinewick.ini";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    sim::SimConfig config;
    config.settingsFolder = Folder();
    config.today = size > 0 && (data[0] & 1) ? "1224" : "0601";
    auto sim = sim::CreatePlatform(config);
    try {
        StartPinewick(*sim);
        sim->advance(300);
        for (const DecorationSlot& slot : DecorationTable()) Check(slot.Picture >= 0 && slot.Picture < 34);
        using namespace mod_RGN_UserFunction;
        const Point at{TwipsToPixelsX(SceneState().SceneX) + 22, TwipsToPixelsY(SceneState().SceneY) + 60};
        sim->queueMenuChoice({frmMenu().mkazarituke.Caption});
        sim->press(at.x, at.y, kRightButton);
        sim->queueMenuChoice({frmMenu().mClose.Caption});
        sim->press(at.x, at.y, kRightButton);
        sim->queueMenuChoice({frmMenu().mtype.Caption, frmMenu().mt1.Caption});
        sim->press(at.x, at.y, kRightButton);
        sim->advance(100);
    } catch (const sim::ProgramEnded&) {
    } catch (const std::logic_error&) {
        // A press that found no window of the program where the scene should be: the
        // scene may be placed anywhere by a file; the start-up itself did not fail.
    }
    Runtime::get().endRun();
    return 0;
}
