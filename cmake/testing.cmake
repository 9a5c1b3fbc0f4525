# quendrava_unit_test(<name> SOURCES <files...> LIBS <targets...> [LABELS ...] [PROCESSORS n])
# Each GoogleTest case becomes one CTest test, so the summary counts cases.
# PROCESSORS tells ctest how many cores each case really keeps busy, so that
# parallel runs do not starve timing- and audio-sensitive tests.
function(quendrava_unit_test name)
  cmake_parse_arguments(ARG "" "PROCESSORS" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  quendrava_warnings(${name})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(NOT ARG_PROCESSORS)
    set(ARG_PROCESSORS 1)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}" PROCESSORS ${ARG_PROCESSORS})
endfunction()

# Adds every sub-folder of the calling folder that has a CMakeLists.txt.
function(quendrava_add_test_folders)
  file(GLOB _dirs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(dir IN LISTS _dirs)
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
