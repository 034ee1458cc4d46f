# The part of the platform layer that needs no system library: text rules, settings texts, error texts, whole-file
# reads, atomic writes and bounded appends, the program's own executable, how its processes keep freed memory. Areas include this file so they have it
# even when built without the platform folder.
include_guard(GLOBAL)
add_library(mireloquin_platform_portable STATIC ${CMAKE_CURRENT_LIST_DIR}/text.cpp
            ${CMAKE_CURRENT_LIST_DIR}/os_error.cpp ${CMAKE_CURRENT_LIST_DIR}/read_file.cpp
            ${CMAKE_CURRENT_LIST_DIR}/settings_text.cpp
            ${CMAKE_CURRENT_LIST_DIR}/linux/atomic_write.cpp
            ${CMAKE_CURRENT_LIST_DIR}/linux/append_file.cpp ${CMAKE_CURRENT_LIST_DIR}/linux/self_executable.cpp
            ${CMAKE_CURRENT_LIST_DIR}/linux/heaps.cpp)
target_include_directories(mireloquin_platform_portable PUBLIC ${PROJECT_SOURCE_DIR}/src)
if(MIRELOQUIN_FUZZ)
  # The readers' fuzzers steer by the coverage of this code too.
  target_compile_options(mireloquin_platform_portable PRIVATE -fsanitize=fuzzer-no-link)
endif()
