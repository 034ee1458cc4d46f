# Page tests: every tests/ui/**/*.test.{js,mjs} file is one CTest entry run by node's own test
# runner. Files under tests/ui/browser/ drive Debian's chromium through playwright-core;
# tests/e2e/ run the real program under Xvfb (registered by the program's own cmake file).
find_program(NODE_EXECUTABLE node REQUIRED)
# Tests that count what a page does within a few tens of milliseconds (the party broadcast's
# 50 ms window) run alone: beside the other browser tests the messages they send in one burst
# reach the page spread over more than that.
set(MIRELOQUIN_TIMED_PAGE_TESTS ui/browser/friends.test.mjs)
# The hub's screenshot, contrast and reach checks open each tab and panel at two sizes in two
# languages, some seventy pages shared among three files: they get more time than one page test.
set(MIRELOQUIN_LONG_PAGE_TESTS ui/browser/hub-screens.test.mjs ui/browser/hub-screens-play.test.mjs
  ui/browser/hub-screens-panels.test.mjs)
file(GLOB_RECURSE MIRELOQUIN_PAGE_TESTS CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/tests/ui/*.test.js ${PROJECT_SOURCE_DIR}/tests/ui/*.test.mjs)
foreach(test_file IN LISTS MIRELOQUIN_PAGE_TESTS)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${test_file})
  if(rel MATCHES "^ui/browser/")
    set(label browser)
  else()
    set(label pages)
  endif()
  add_test(NAME ${rel} COMMAND ${NODE_EXECUTABLE} --test --test-reporter=tap ${test_file}
           WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(${rel} PROPERTIES LABELS ${label} TIMEOUT 300)
  if(rel IN_LIST MIRELOQUIN_LONG_PAGE_TESTS)
    set_tests_properties(${rel} PROPERTIES TIMEOUT 1200)
  endif()
  if(rel IN_LIST MIRELOQUIN_TIMED_PAGE_TESTS)
    set_tests_properties(${rel} PROPERTIES RUN_SERIAL TRUE)
  endif()
  # A browser test that serves on tosu's or the stream server's own ports takes them alone.
  file(READ ${test_file} test_text)
  string(FIND "${test_text}" "24050" uses_tosu_port)
  if(rel MATCHES "^ui/browser/" AND NOT uses_tosu_port EQUAL -1)
    set_tests_properties(${rel} PROPERTIES RESOURCE_LOCK "tosu-port;stream-ports")
  endif()
endforeach()
