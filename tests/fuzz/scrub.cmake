# The redaction of free texts that leave the machine.
add_executable(fuzz_scrub scrub_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/src/telemetry/scrub.cpp
  ${CMAKE_SOURCE_DIR}/src/telemetry/shorten_path.cpp)
target_compile_options(fuzz_scrub PRIVATE ${fuzz_flags})
target_link_options(fuzz_scrub PRIVATE ${fuzz_flags})
target_include_directories(fuzz_scrub PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(fuzz_scrub PRIVATE dubdesk_core)

add_executable(scrub_seeds scrub_seeds.cpp)
add_dependencies(fuzzers fuzz_scrub scrub_seeds)

set(scrub_corpus ${CMAKE_CURRENT_BINARY_DIR}/scrub_corpus)
add_test(NAME fuzz_scrub_seeds COMMAND scrub_seeds ${scrub_corpus})
set_tests_properties(fuzz_scrub_seeds PROPERTIES FIXTURES_SETUP scrub_corpus)
# A time-out per input catches a redaction that turns slow on some text.
add_test(NAME fuzz_scrub COMMAND fuzz_scrub -max_total_time=15 -timeout=10 ${scrub_corpus})
set_tests_properties(fuzz_scrub PROPERTIES FIXTURES_REQUIRED scrub_corpus TIMEOUT 120)
