# The checks of the recogniser's model files (recognition and voice activity).
dubdesk_fuzzer(fuzz_model_files model_files_fuzz.cpp dubdesk_infer)

add_executable(model_files_seeds model_files_seeds.cpp)
add_dependencies(fuzzers fuzz_model_files model_files_seeds)

set(model_files_corpus ${CMAKE_CURRENT_BINARY_DIR}/model_files_corpus)
add_test(NAME fuzz_model_files_seeds COMMAND model_files_seeds ${model_files_corpus})
set_tests_properties(fuzz_model_files_seeds PROPERTIES FIXTURES_SETUP model_files_corpus)
add_test(NAME fuzz_model_files COMMAND fuzz_model_files -max_total_time=15 ${model_files_corpus})
set_tests_properties(fuzz_model_files PROPERTIES FIXTURES_REQUIRED model_files_corpus TIMEOUT 120)
