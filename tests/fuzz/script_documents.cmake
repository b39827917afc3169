# Fuzzers of the spreadsheet, delimited-text and document readers: any bytes read must give
# bounded rows of valid text or one of the readers' refusals.
file(GLOB script_documents_sources CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/script/sheets/*.cpp
  ${CMAKE_SOURCE_DIR}/src/script/documents/*.cpp)
list(APPEND script_documents_sources
  ${CMAKE_SOURCE_DIR}/src/script/script_text.cpp
  ${CMAKE_SOURCE_DIR}/src/script/timed_lines.cpp
  ${CMAKE_SOURCE_DIR}/src/core/utf8_text.cpp)

add_executable(script_documents_seeds script_documents_seeds.cpp
  ${CMAKE_SOURCE_DIR}/tests/script/sheets/zip_fixture.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/temp_folder.cpp)
target_include_directories(script_documents_seeds PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(script_documents_seeds PRIVATE PkgConfig::DOCUMENTS)
add_dependencies(fuzzers script_documents_seeds)
set(script_documents_corpus ${CMAKE_CURRENT_BINARY_DIR}/script_documents_corpus)
add_test(NAME fuzz_script_documents_seeds
  COMMAND script_documents_seeds ${script_documents_corpus} ${CMAKE_SOURCE_DIR}/tests/script/sheets/fixtures)
set_tests_properties(fuzz_script_documents_seeds PROPERTIES FIXTURES_SETUP script_documents_corpus)

add_library(script_documents_objects OBJECT ${script_documents_sources})
target_include_directories(script_documents_objects PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_options(script_documents_objects PRIVATE ${fuzz_object_flags})
target_link_libraries(script_documents_objects PRIVATE dubdesk_core PkgConfig::DOCUMENTS ICU::uc)

foreach(kind spreadsheet docx fdx delimited)
  set(target fuzz_script_documents_${kind})
  add_executable(${target} script_documents_${kind}.cpp $<TARGET_OBJECTS:script_documents_objects>)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${fuzz_flags})
  target_link_options(${target} PRIVATE ${fuzz_flags})
  target_link_libraries(${target} PRIVATE dubdesk_core PkgConfig::DOCUMENTS ICU::uc)
  add_dependencies(fuzzers ${target})
  add_test(NAME ${target} COMMAND ${target} -max_total_time=15 ${script_documents_corpus}/${kind})
  set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED script_documents_corpus TIMEOUT 120)
endforeach()
