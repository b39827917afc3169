# The media listener's request head reader and the Range value parser: any bytes must give
# a well-formed head or a refusal, and a range inside the file or none.
dubdesk_fuzzer(fuzz_media_request media_request_fuzz.cpp dubdesk_media)

add_executable(media_request_seeds media_request_seeds.cpp)
add_dependencies(fuzzers fuzz_media_request media_request_seeds)

set(media_request_corpus ${CMAKE_CURRENT_BINARY_DIR}/media_request_corpus)
add_test(NAME fuzz_media_request_seeds COMMAND media_request_seeds ${media_request_corpus})
set_tests_properties(fuzz_media_request_seeds PROPERTIES FIXTURES_SETUP media_request_corpus)
add_test(NAME fuzz_media_request COMMAND fuzz_media_request -max_total_time=15 ${media_request_corpus})
set_tests_properties(fuzz_media_request PROPERTIES FIXTURES_REQUIRED media_request_corpus TIMEOUT 120)
