# The edit decision list reader, with the timecode and text helpers it counts through.
add_executable(fuzz_parse_edl edl_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/src/edl/edl.cpp
  ${CMAKE_SOURCE_DIR}/src/timecode/timecode.cpp
  ${CMAKE_SOURCE_DIR}/src/timecode/rate.cpp
  ${CMAKE_SOURCE_DIR}/src/core/utf8_text.cpp)
target_compile_options(fuzz_parse_edl PRIVATE ${fuzz_flags})
target_link_options(fuzz_parse_edl PRIVATE ${fuzz_flags})
target_include_directories(fuzz_parse_edl PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(fuzz_parse_edl PRIVATE dubdesk_core ICU::uc)

add_executable(edl_seeds edl_seeds.cpp)
add_dependencies(fuzzers fuzz_parse_edl edl_seeds)

set(edl_corpus ${CMAKE_CURRENT_BINARY_DIR}/edl_corpus)
add_test(NAME fuzz_edl_seeds COMMAND edl_seeds ${edl_corpus})
set_tests_properties(fuzz_edl_seeds PROPERTIES FIXTURES_SETUP edl_corpus)
add_test(NAME fuzz_edl COMMAND fuzz_parse_edl -max_total_time=15 ${edl_corpus})
set_tests_properties(fuzz_edl PROPERTIES FIXTURES_REQUIRED edl_corpus TIMEOUT 120)
