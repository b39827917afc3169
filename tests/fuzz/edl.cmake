# The edit decision list reader, with the timecode and text helpers it counts through.
dubdesk_fuzzer(fuzz_parse_edl edl_fuzz.cpp dubdesk_edl)

add_executable(edl_seeds edl_seeds.cpp)
add_dependencies(fuzzers fuzz_parse_edl edl_seeds)

set(edl_corpus ${CMAKE_CURRENT_BINARY_DIR}/edl_corpus)
add_test(NAME fuzz_edl_seeds COMMAND edl_seeds ${edl_corpus})
set_tests_properties(fuzz_edl_seeds PROPERTIES FIXTURES_SETUP edl_corpus)
add_test(NAME fuzz_edl COMMAND fuzz_parse_edl -max_total_time=15 ${edl_corpus})
set_tests_properties(fuzz_edl PROPERTIES FIXTURES_REQUIRED edl_corpus TIMEOUT 120)
