# The exchange package reader: opening a package and reading its members under their caps.
dubdesk_fuzzer(fuzz_package_reader package_reader_fuzz.cpp dubdesk_package)

find_package(ZLIB REQUIRED)
add_executable(package_reader_seeds package_reader_seeds.cpp ${CMAKE_SOURCE_DIR}/tests/support/raw_zip.cpp)
target_include_directories(package_reader_seeds PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(package_reader_seeds PRIVATE ZLIB::ZLIB)
add_dependencies(fuzzers fuzz_package_reader package_reader_seeds)

set(package_reader_corpus ${CMAKE_CURRENT_BINARY_DIR}/package_reader_corpus)
add_test(NAME fuzz_package_reader_seeds COMMAND package_reader_seeds ${package_reader_corpus})
set_tests_properties(fuzz_package_reader_seeds PROPERTIES FIXTURES_SETUP package_reader_corpus)
add_test(NAME fuzz_package_reader COMMAND fuzz_package_reader -max_total_time=15
                                          ${package_reader_corpus})
set_tests_properties(fuzz_package_reader PROPERTIES FIXTURES_REQUIRED package_reader_corpus
                                                    TIMEOUT 120)
