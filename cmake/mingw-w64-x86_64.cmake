# Cross toolchain: MinGW-w64 for 64-bit Windows, run under Wine for the tests.
# The -posix compilers have the posix thread model (std::thread, std::mutex);
# -static keeps libstdc++, libgcc and winpthread inside the executable.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PW_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PW_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PW_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${PW_MINGW_PREFIX}-windres)
set(CMAKE_AR ${PW_MINGW_PREFIX}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${PW_MINGW_PREFIX}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${PW_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test executables run under Wine, through a wrapper that keeps a quiet,
# prepared prefix in the build folder (see platform/win32/wine-run.sh).
# The prefix lives in the build folder: the first argument of the wrapper.
# wine-retry.sh runs a program once more when Wine's loader asserted at its
# exit, which says nothing about the program (gtest discovery included).
get_filename_component(PW_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${PW_SOURCE_ROOT}/platform/win32/wine-retry.sh
    ${PW_SOURCE_ROOT}/platform/win32/wine-run.sh ${CMAKE_BINARY_DIR}/wine)
