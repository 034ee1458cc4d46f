# The program and its end-to-end tests (included by the top-level CMakeLists when every area is
# built).
add_executable(mireloquin ${PROJECT_SOURCE_DIR}/src/main.cpp)
# The shell brings the dispatcher, handlers and setup hook; the area list every area that joins it.
target_link_libraries(mireloquin PRIVATE mireloquin_config mireloquin_framework mireloquin_areas)

# A stand-in StatusNotifierWatcher for the end-to-end tests.
pkg_check_modules(MIRELOQUIN_GIO REQUIRED IMPORTED_TARGET gio-2.0)
add_executable(mireloquin_fake_tray_host ${PROJECT_SOURCE_DIR}/tests/e2e/fake_tray_host.c)
target_link_libraries(mireloquin_fake_tray_host PRIVATE PkgConfig::MIRELOQUIN_GIO)

find_program(NODE_EXECUTABLE node REQUIRED)
file(GLOB MIRELOQUIN_E2E_TESTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/e2e/*.test.mjs)
foreach(test_file IN LISTS MIRELOQUIN_E2E_TESTS)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${test_file})
  add_test(NAME ${rel} COMMAND ${NODE_EXECUTABLE} --test --test-reporter=tap ${test_file}
           WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  # The real program under Xvfb: alone, so a machine busy with browser tests cannot time it out
  # and no other test holds tosu's or the stream server's ports or runs a fake osu! of this user.
  set_tests_properties(${rel} PROPERTIES LABELS e2e TIMEOUT 300 RUN_SERIAL TRUE
    ENVIRONMENT "MIRELOQUIN_BIN=$<TARGET_FILE:mireloquin>;MIRELOQUIN_PROBE=$<TARGET_FILE:mireloquin_framework_probe>;MIRELOQUIN_FAKE_TRAY_HOST=$<TARGET_FILE:mireloquin_fake_tray_host>")
endforeach()

# A small program on the framework with fixture pages, for the framework's end-to-end tests.
mireloquin_asset_source(${PROJECT_SOURCE_DIR}/tests/e2e/probe_ui probe_table probe_source)
add_executable(mireloquin_framework_probe ${PROJECT_SOURCE_DIR}/tests/e2e/framework_probe.cpp ${probe_source})
target_link_libraries(mireloquin_framework_probe PRIVATE mireloquin_config mireloquin_framework)

# The bare WebKitGTK program the start-up benchmark compares against (tests/bench/foundation.bench.mjs).
pkg_check_modules(MIRELOQUIN_BENCH_WEBKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
add_executable(mireloquin_minimal_webview ${PROJECT_SOURCE_DIR}/tests/bench/minimal_webview.c)
target_link_libraries(mireloquin_minimal_webview PRIVATE PkgConfig::MIRELOQUIN_BENCH_WEBKIT)

# JavaScriptCore's parser alone over a page's scripts: the least the engine spends on them.
add_executable(mireloquin_parse_floor ${PROJECT_SOURCE_DIR}/tests/bench/parse_floor.c)
target_link_libraries(mireloquin_parse_floor PRIVATE PkgConfig::MIRELOQUIN_BENCH_WEBKIT)
