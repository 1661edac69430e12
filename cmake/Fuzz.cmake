# The fuzz targets need clang's libFuzzer, so they are a separate project built with clang.
find_program(VUMO_CLANGXX NAMES clang++ clang++-14)
if(NOT VUMO_CLANGXX)
  message(WARNING "clang++ not found: the fuzz targets are not built (run scripts/bootstrap)")
  return()
endif()

include(ExternalProject)
set(fuzz_build ${CMAKE_BINARY_DIR}/fuzz)
ExternalProject_Add(fuzzers
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/fuzz
  BINARY_DIR ${fuzz_build}
  CMAKE_ARGS -DCMAKE_CXX_COMPILER=${VUMO_CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")

include(${PROJECT_SOURCE_DIR}/fuzz/targets.cmake)
foreach(target ${VUMO_FUZZ_TARGETS})
  add_test(NAME fuzz_${target}
           COMMAND ${PROJECT_SOURCE_DIR}/fuzz/run-target ${fuzz_build}/fuzz_${target}
                   ${PROJECT_SOURCE_DIR}/fuzz/corpus/${target} ${fuzz_build}/run/${target}
                   ${VUMO_FUZZ_SECONDS})
  set_tests_properties(fuzz_${target} PROPERTIES TIMEOUT 300 LABELS fuzz)
endforeach()
