/*
 * Holds the one current run; installing another destroys the run before it, and references taken
 * through the accessors die with it.
 */
#include "model/Program.h"

#include <stdexcept>

namespace pw {

namespace {
std::unique_ptr<ProgramState> g_program;
}

ProgramState& Program() {
    if (!g_program) throw std::logic_error("Pinewick has not started");
    return *g_program;
}

void InstallProgram(std::unique_ptr<ProgramState> program) { g_program = std::move(program); }

void DiscardProgram() { g_program.reset(); }

}  // namespace pw
