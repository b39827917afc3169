# The take metadata text reader with the records it reads.
dubdesk_fuzzer(fuzz_take_meta take_meta_fuzz.cpp dubdesk_takes)

add_executable(take_meta_seeds take_meta_seeds.cpp)
add_dependencies(fuzzers fuzz_take_meta take_meta_seeds)

set(take_meta_corpus ${CMAKE_CURRENT_BINARY_DIR}/take_meta_corpus)
add_test(NAME fuzz_take_meta_seeds COMMAND take_meta_seeds ${take_meta_corpus})
set_tests_properties(fuzz_take_meta_seeds PROPERTIES FIXTURES_SETUP take_meta_corpus)
add_test(NAME fuzz_take_meta COMMAND fuzz_take_meta -max_total_time=15 ${take_meta_corpus})
set_tests_properties(fuzz_take_meta PROPERTIES FIXTURES_REQUIRED take_meta_corpus TIMEOUT 120)
