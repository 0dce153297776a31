// Pinewick on Linux: the X11 backend under the program.
#include <cstdio>

#include "platform/x11/X11Platform.h"
#include "scene/Program.h"

int main(int argc, char** argv) {
    try {
        const auto platform = pw::x11::CreatePlatform(argc, argv);
        return pw::RunPinewick(*platform);
    } catch (const pw::x11::NoDisplay& e) {
        std::fprintf(stderr,
                     "pinewick: %s.\n"
                     "Pinewick is a desktop program for an X display. Run it from a terminal of your desktop,\n"
                     "or start a virtual display first:  Xvfb :5 -screen 0 1280x800x24 &  DISPLAY=:5 %s\n",
                     e.what(), argc > 0 ? argv[0] : "pinewick");
        return 1;
    }
}
