/*
 * Looks the run's state up in the runtime on each call, so a reference must not be kept across
 * runs.
 */
#include "model/Program.h"

#include <stdexcept>

namespace pw {

ProgramState& Program() {
    ProgramState* program = Runtime::get().run().find<ProgramState>();
    if (!program) throw std::logic_error("Pinewick has not started");
    return *program;
}

ProgramState& InstallProgram(std::unique_ptr<ProgramState> program) {
    return Runtime::get().run().put(std::move(program));
}

}  // namespace pw
