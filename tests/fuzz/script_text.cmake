# Fuzzers of the script text readers: any bytes decoded with detection, read and finished
# into the preview grid, whose promises each target checks.
set(script_text_sources
  ${CMAKE_SOURCE_DIR}/src/script/text_decoding.cpp
  ${CMAKE_SOURCE_DIR}/src/script/script_text.cpp
  ${CMAKE_SOURCE_DIR}/src/script/finish_grid.cpp
  ${CMAKE_SOURCE_DIR}/src/script/subtitle_markup.cpp
  ${CMAKE_SOURCE_DIR}/src/script/srt_vtt_reader.cpp
  ${CMAKE_SOURCE_DIR}/src/script/ass_reader.cpp
  ${CMAKE_SOURCE_DIR}/src/script/timed_lines.cpp
  ${CMAKE_SOURCE_DIR}/src/core/utf8_text.cpp)

add_executable(script_text_seeds script_text_seeds.cpp)
add_dependencies(fuzzers script_text_seeds)
set(script_text_corpus ${CMAKE_CURRENT_BINARY_DIR}/script_text_corpus)
add_test(NAME fuzz_script_text_seeds COMMAND script_text_seeds ${script_text_corpus})
set_tests_properties(fuzz_script_text_seeds PROPERTIES FIXTURES_SETUP script_text_corpus)

add_library(script_text_objects OBJECT ${script_text_sources})
target_include_directories(script_text_objects PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_options(script_text_objects PRIVATE ${fuzz_object_flags})
target_link_libraries(script_text_objects PRIVATE dubdesk_core ICU::uc)

foreach(kind srt ass txt)
  set(target fuzz_script_text_${kind})
  add_executable(${target} script_text_${kind}.cpp $<TARGET_OBJECTS:script_text_objects>)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${fuzz_flags})
  target_link_options(${target} PRIVATE ${fuzz_flags})
  target_link_libraries(${target} PRIVATE dubdesk_core ICU::uc)
  add_dependencies(fuzzers ${target})
  add_test(NAME ${target} COMMAND ${target} -max_total_time=15 ${script_text_corpus}/${kind})
  set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED script_text_corpus TIMEOUT 120)
endforeach()
