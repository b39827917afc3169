# Fuzzers of the script text readers: any bytes decoded with detection, read and finished
# into the preview grid, whose promises each target checks.
add_executable(script_text_seeds script_text_seeds.cpp)
add_dependencies(fuzzers script_text_seeds)
set(script_text_corpus ${CMAKE_CURRENT_BINARY_DIR}/script_text_corpus)
add_test(NAME fuzz_script_text_seeds COMMAND script_text_seeds ${script_text_corpus})
set_tests_properties(fuzz_script_text_seeds PROPERTIES FIXTURES_SETUP script_text_corpus)

foreach(kind srt ass txt)
  set(target fuzz_script_text_${kind})
  dubdesk_fuzzer(${target} script_text_${kind}.cpp dubdesk_script)
  add_test(NAME ${target} COMMAND ${target} -max_total_time=15 ${script_text_corpus}/${kind})
  set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED script_text_corpus TIMEOUT 120)
endforeach()
