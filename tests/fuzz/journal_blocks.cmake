# The journal's reader of block files left on disk, and the join of the blocks into a take.
dubdesk_fuzzer(fuzz_journal_blocks journal_blocks_fuzz.cpp dubdesk_journal)

add_executable(journal_blocks_seeds journal_blocks_seeds.cpp)
add_dependencies(fuzzers fuzz_journal_blocks journal_blocks_seeds)

set(journal_blocks_corpus ${CMAKE_CURRENT_BINARY_DIR}/journal_blocks_corpus)
add_test(NAME fuzz_journal_blocks_seeds COMMAND journal_blocks_seeds ${journal_blocks_corpus})
set_tests_properties(fuzz_journal_blocks_seeds PROPERTIES FIXTURES_SETUP journal_blocks_corpus)
add_test(NAME fuzz_journal_blocks COMMAND fuzz_journal_blocks -max_total_time=15
                                          ${journal_blocks_corpus})
set_tests_properties(fuzz_journal_blocks PROPERTIES FIXTURES_REQUIRED journal_blocks_corpus
                                                    TIMEOUT 120)
