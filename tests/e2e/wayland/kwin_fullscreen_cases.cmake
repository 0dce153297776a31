# The program on its native Wayland backend under kwin_wayland (virtual backend): another
# program's full-screen window, told by KDE's window management (label e2e).
foreach(case IN ITEMS fullscreen start_over other_output other_desktop)
  add_test(NAME e2e_native_kwin_fullscreen_${case}
    COMMAND ${Python3_EXECUTABLE} -B ${CMAKE_CURRENT_SOURCE_DIR}/kwin_fullscreen_e2e.py ${case}
            --program $<TARGET_FILE:pinewick> --wlclient $<TARGET_FILE:wlclient>
            --desktop-entry ${CMAKE_SOURCE_DIR}/packaging/linux/pinewick.desktop.in
            --work ${CMAKE_CURRENT_BINARY_DIR}/kwin-fullscreen-work)
  set_tests_properties(e2e_native_kwin_fullscreen_${case} PROPERTIES LABELS e2e TIMEOUT 120 SKIP_RETURN_CODE 77)
endforeach()
