# The redaction of free texts that leave the machine.
dubdesk_fuzzer(fuzz_scrub scrub_fuzz.cpp dubdesk_telemetry)

add_executable(scrub_seeds scrub_seeds.cpp)
add_dependencies(fuzzers fuzz_scrub scrub_seeds)

set(scrub_corpus ${CMAKE_CURRENT_BINARY_DIR}/scrub_corpus)
add_test(NAME fuzz_scrub_seeds COMMAND scrub_seeds ${scrub_corpus})
set_tests_properties(fuzz_scrub_seeds PROPERTIES FIXTURES_SETUP scrub_corpus)
# A time-out per input catches a redaction that turns slow on some text.
add_test(NAME fuzz_scrub COMMAND fuzz_scrub -max_total_time=15 -timeout=10 ${scrub_corpus})
set_tests_properties(fuzz_scrub PROPERTIES FIXTURES_REQUIRED scrub_corpus TIMEOUT 120)
