// The Wayland client library as the backend opens it at run time.
#include <gtest/gtest.h>

#include "platform/wayland/Libraries.h"

namespace pw::wayland {
namespace {

TEST(WaylandLibraries, TheClientFunctionsComeOnlyFromALibraryThatHasThemAll) {
    struct Case {
        const char* library;
        bool opens;
        const char* reason;  // a part of the reason given when it does not
    } const cases[] = {
        {"libwayland-client.so.0", true, ""},
        {"libpinewick-absent.so.0", false, "libpinewick-absent.so.0"},
        // A library that exists but is not the client library.
        {"libxkbcommon.so.0", false, "libxkbcommon.so.0 has no wl_display_connect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        WaylandClientLibrary lib;
        std::string why;
        EXPECT_EQ(OpenWaylandClient(c.library, lib, &why), c.opens);
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        int taken = 0, all = 0;
#define PW_COUNT(name) all++, taken += lib.name != nullptr;
        PW_WL_FUNCTIONS(PW_COUNT)
#undef PW_COUNT
        // All or nothing: a half-filled table would be called.
        EXPECT_EQ(taken, c.opens ? all : 0);
    }
}

}  // namespace
}  // namespace pw::wayland
