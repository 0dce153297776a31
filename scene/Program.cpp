// The program's lifetime: one run from start-up to the backend's main loop.
#include "scene/Program.h"

#include "engine/mod_RGN_UserFunction.h"
#include "model/Program.h"
#include "scene/Scene.h"
#include "scene/SceneForms.h"

namespace pw {

namespace {
// Sets up a run by replacing the earlier run's state with new forms, routing the platform's events
// to the scene's functions and loading the tree form last. The options kept here stay readable for
// the whole run.
StartOptions g_options;
}

const StartOptions& CurrentStartOptions() { return g_options; }

void StartPinewick(Platform& platform, const StartOptions& options) {
    DiscardProgram();
    g_options = options;
    Runtime::get().install(platform);
    mod_RGN_UserFunction::ResetEngine();
    // A press depth left above zero would make PlaceOnScreen and UpdateStepAside put off their
    // work.
    ForgetPresses();
    auto program = std::make_unique<ProgramState>();
    program->frmTree = std::make_unique<TreeForm>();
    program->frmBOX = std::make_unique<BoxForm>();
    program->frmDummy = std::make_unique<frmDummyForm>();
    program->frmMenu = std::make_unique<MenuForm>();
    InstallProgram(std::move(program));
    // Unlike ExitCommand, this also saves the decoration while the toolbox is open.
    Runtime::get().onCloseRequested = SessionEndCommand;
    Runtime::get().onWakeRequested = ShowSceneCommand;
    Runtime::get().onScreenChanged = PlaceOnScreen;
    Runtime::get().onFullScreenChanged = UpdateStepAside;
    Runtime::get().onMotionPreferenceChanged = MotionPreferenceChanged;
    Runtime::get().onSessionHiddenChanged = SceneVisibilityChanged;
    Runtime::get().onTrayActivated = ShowSceneCommand;
    Runtime::get().onTrayMenu = TrayMenu;
    // Comes after the options, forms and callbacks, so the start-up it runs finds them in place.
    frmTree().Load();
}

int RunPinewick(Platform& platform, const StartOptions& options) {
    StartPinewick(platform, options);
    platform.run();
    return 0;
}

}  // namespace pw
