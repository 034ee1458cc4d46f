# The area list: every area of this build with an install function (src/<area>/install.h, in
# its library mireloquin_<area>) joins the program through the made src/areas.cpp, in the order
# of MIRELOQUIN_ALL_AREAS. Nothing else names the areas a build has.
set(MIRELOQUIN_AREA_INCLUDES "")
set(MIRELOQUIN_AREA_JOINS "")
set(MIRELOQUIN_AREA_NAMES "")
set(MIRELOQUIN_AREA_LIBRARIES "")
foreach(area IN LISTS MIRELOQUIN_ALL_AREAS)
  if(TARGET mireloquin_${area} AND EXISTS ${PROJECT_SOURCE_DIR}/src/${area}/install.h)
    string(APPEND MIRELOQUIN_AREA_INCLUDES "#include \"${area}/install.h\"\n")
    string(APPEND MIRELOQUIN_AREA_JOINS "    joins.join(\"${area}\", ${area}::install);\n")
    list(APPEND MIRELOQUIN_AREA_NAMES "\"${area}\"")
    list(APPEND MIRELOQUIN_AREA_LIBRARIES mireloquin_${area})
  endif()
endforeach()
list(JOIN MIRELOQUIN_AREA_NAMES ", " MIRELOQUIN_AREA_NAMES)
configure_file(${PROJECT_SOURCE_DIR}/src/areas.cpp.in ${PROJECT_BINARY_DIR}/generated/areas.cpp @ONLY)

add_library(mireloquin_areas STATIC ${PROJECT_BINARY_DIR}/generated/areas.cpp)
target_include_directories(mireloquin_areas PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(mireloquin_areas PUBLIC mireloquin_shell ${MIRELOQUIN_AREA_LIBRARIES})
