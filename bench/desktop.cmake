# The desktop benchmarks: the client against the least a wx program needs, run on a virtual
# display with the stand-in service. bench_reference_window is that program (idle, or showing a
# local page in a wxWebView); bench_idle measures a client waiting in the tray, bench_startup the
# time to the first page.
add_executable(bench_reference_window reference_window.cpp)
target_link_libraries(bench_reference_window PRIVATE ${wxWidgets_LIBRARIES})
target_include_directories(bench_reference_window SYSTEM PRIVATE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(bench_reference_window PRIVATE ${wxWidgets_DEFINITIONS})
target_compile_options(bench_reference_window PRIVATE ${wxWidgets_CXX_FLAGS})

find_package(X11 REQUIRED)
foreach(bench idle startup)
  add_executable(bench_${bench} ${bench}_bench.cpp process_tree.cpp desktop_profile.cpp)
  target_link_libraries(bench_${bench} PRIVATE vumo_store vumo_test_support X11::X11)
  target_compile_definitions(bench_${bench} PRIVATE VUMO_CLIENT_PATH="$<TARGET_FILE:vumoClient>"
                             VUMO_REFERENCE_PATH="$<TARGET_FILE:bench_reference_window>")
  add_dependencies(bench_${bench} vumoClient bench_reference_window install_files)
  vumo_warnings(bench_${bench})
endforeach()
