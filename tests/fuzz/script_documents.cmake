# Fuzzers of the spreadsheet, delimited-text and document readers: any bytes read must give
# bounded rows of valid text or one of the readers' refusals.
add_executable(script_documents_seeds script_documents_seeds.cpp
  ${CMAKE_SOURCE_DIR}/tests/script/sheets/xls_fixture.cpp
  ${CMAKE_SOURCE_DIR}/tests/script/sheets/zip_fixture.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/temp_folder.cpp)
target_include_directories(script_documents_seeds PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(script_documents_seeds PRIVATE PkgConfig::DOCUMENTS PkgConfig::ZIP)
add_dependencies(fuzzers script_documents_seeds)
set(script_documents_corpus ${CMAKE_CURRENT_BINARY_DIR}/script_documents_corpus)
add_test(NAME fuzz_script_documents_seeds
  COMMAND script_documents_seeds ${script_documents_corpus} ${CMAKE_SOURCE_DIR}/tests/script/sheets/fixtures)
set_tests_properties(fuzz_script_documents_seeds PROPERTIES FIXTURES_SETUP script_documents_corpus)

foreach(kind spreadsheet docx fdx delimited)
  set(target fuzz_script_documents_${kind})
  dubdesk_fuzzer(${target} script_documents_${kind}.cpp dubdesk_script)
  add_test(NAME ${target} COMMAND ${target} -max_total_time=15 ${script_documents_corpus}/${kind})
  set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED script_documents_corpus TIMEOUT 120)
endforeach()
