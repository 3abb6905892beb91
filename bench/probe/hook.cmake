# Included right after the main project's project() call (CMAKE_PROJECT_<name>_INCLUDE, set
# by bench/run.sh), so the probe is built in the same tree without touching the project's own
# CMake files. vfu_app is defined later; target names are resolved when the tree is generated.
add_executable(vfu_bench_probe "${CMAKE_CURRENT_LIST_DIR}/probe_main.cpp")
target_link_libraries(vfu_bench_probe PRIVATE vfu_app)
set_target_properties(vfu_bench_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")

# What a record costs to write, to read back and to send to a PostgreSQL server of its own
# (bench/units_per_hour.py, part "records").
add_executable(record_bench "${CMAKE_CURRENT_LIST_DIR}/record_bench.cpp")
target_link_libraries(record_bench PRIVATE vfu_records)
set_target_properties(record_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")

# How long vfu report takes for 100 000 and 1 000 000 records, locally and from a PostgreSQL
# server of its own (docs/benchmarks.md, "vfu report").
add_executable(report_bench "${CMAKE_CURRENT_LIST_DIR}/report_bench.cpp")
target_link_libraries(report_bench PRIVATE vfu_record_generator)
set_target_properties(report_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")
