# dubdesk_library(<folder> [LINKS <folder>...] [LIBRARIES <target>...])
# The static library dubdesk_<folder> of every source in the calling folder of src/. LINKS
# names the folders whose headers it includes, and nothing else: scripts/check_includes.py
# (the test "include_layers") holds the includes to this list and keeps the folders free
# of circles and of arrows up a layer. LIBRARIES names outside libraries.
function(dubdesk_library folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LINKS;LIBRARIES")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(TRANSFORM arg_LINKS PREPEND dubdesk_)
  set(target dubdesk_${folder})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_link_libraries(${target} PUBLIC ${arg_LINKS} ${arg_LIBRARIES})
    target_compile_options(${target} PRIVATE -Wall -Wextra)
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${arg_LINKS} ${arg_LIBRARIES})
  endif()
endfunction()
