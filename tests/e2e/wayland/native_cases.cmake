# The program on its native Wayland backend (chosen by itself: the compositor offers the
# layer shell) under sway, headless: each case its own sway (label e2e).
foreach(case IN ITEMS shows click_through drag menu menu_closes scale2 outputs fullscreen snow copies decorate dock
                     lights)
  add_test(NAME e2e_native_sway_${case}
    COMMAND ${Python3_EXECUTABLE} -B ${CMAKE_CURRENT_SOURCE_DIR}/native_e2e.py ${case}
            --program $<TARGET_FILE:pinewick>
            --wlinput $<TARGET_FILE:wlinput> --wlclient $<TARGET_FILE:wlclient>
            --work ${CMAKE_CURRENT_BINARY_DIR}/native-work)
  set_tests_properties(e2e_native_sway_${case} PROPERTIES LABELS e2e TIMEOUT 120 SKIP_RETURN_CODE 77)
endforeach()

# Those that need no second output and no toplevel list of sway's, under kwin_wayland
# nested in a private Xvfb whose input it takes as its own (kwintest.py; scale 2 is
# kwin's own output scale): skipped where kwin-wayland is not installed (label e2e).
foreach(case IN ITEMS shows click_through drag menu menu_closes scale2 dock snow decorate)
  add_test(NAME e2e_native_kwin_${case}
    COMMAND ${Python3_EXECUTABLE} -B ${CMAKE_CURRENT_SOURCE_DIR}/native_e2e.py ${case} --compositor kwin
            --program $<TARGET_FILE:pinewick>
            --wlinput $<TARGET_FILE:wlinput> --wlclient $<TARGET_FILE:wlclient>
            --work ${CMAKE_CURRENT_BINARY_DIR}/native-kwin-work)
  set_tests_properties(e2e_native_kwin_${case} PROPERTIES LABELS e2e TIMEOUT 120 SKIP_RETURN_CODE 77)
endforeach()

# The notification-area icon, with a tray of our own on a private session bus.
if(TARGET sni_desktop AND PW_DBUS_DAEMON)
  add_test(NAME e2e_native_sway_tray
    COMMAND ${Python3_EXECUTABLE} -B ${CMAKE_CURRENT_SOURCE_DIR}/native_e2e.py tray
            --program $<TARGET_FILE:pinewick>
            --wlinput $<TARGET_FILE:wlinput> --wlclient $<TARGET_FILE:wlclient>
            --work ${CMAKE_CURRENT_BINARY_DIR}/native-work
            --dbus-daemon ${PW_DBUS_DAEMON} --sni-desktop $<TARGET_FILE:sni_desktop>)
  set_tests_properties(e2e_native_sway_tray PROPERTIES LABELS e2e TIMEOUT 120 SKIP_RETURN_CODE 77)
endif()
