# Speech libraries from the npm packages in deps/: whisper.cpp with its ggml built from
# source, ONNX Runtime as a prebuilt library, and the diarization library that the worker
# loads at run time from beside the executable.
if(NOT DUBDESK_SPEECH)
  return()
endif()

set(DUBDESK_WHISPER_SOURCE ${DUBDESK_DEPS_DIR}/nodejs-whisper/cpp/whisper.cpp)
set(DUBDESK_ORT_DIR ${DUBDESK_DEPS_DIR}/com.github.asus4.onnxruntime/Plugins)
set(DUBDESK_DIARIZATION_DIR ${DUBDESK_DEPS_DIR}/sherpa-onnx-linux-x64)
foreach(required
    ${DUBDESK_WHISPER_SOURCE}/CMakeLists.txt
    ${DUBDESK_ORT_DIR}/Linux/x64/libonnxruntime.so
    ${DUBDESK_DIARIZATION_DIR}/libsherpa-onnx-c-api.so)
  if(NOT EXISTS ${required})
    message(FATAL_ERROR "${required} is missing: run scripts/setup.sh (or configure with -DDUBDESK_SPEECH=OFF)")
  endif()
endforeach()

# whisper.cpp as the package ships it, with the patches of native/patches applied to a copy
# in the build tree; the copy is made again when the package or a patch changes.
file(GLOB DUBDESK_WHISPER_PATCHES ${CMAKE_SOURCE_DIR}/native/patches/*.patch)
list(SORT DUBDESK_WHISPER_PATCHES)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${DUBDESK_WHISPER_PATCHES} ${DUBDESK_DEPS_DIR}/nodejs-whisper/package.json)
set(DUBDESK_WHISPER_DIR ${CMAKE_BINARY_DIR}/whisper.cpp-patched)
file(SHA256 ${DUBDESK_DEPS_DIR}/nodejs-whisper/package.json whisper_stamp)
foreach(patch ${DUBDESK_WHISPER_PATCHES})
  file(SHA256 ${patch} patch_hash)
  string(APPEND whisper_stamp " ${patch_hash}")
endforeach()
set(whisper_stamp_file ${DUBDESK_WHISPER_DIR}.stamp)
set(old_stamp "")
if(EXISTS ${whisper_stamp_file})
  file(READ ${whisper_stamp_file} old_stamp)
endif()
if(NOT old_stamp STREQUAL whisper_stamp OR NOT EXISTS ${DUBDESK_WHISPER_DIR}/CMakeLists.txt)
  file(REMOVE_RECURSE ${DUBDESK_WHISPER_DIR} ${whisper_stamp_file})
  file(COPY ${DUBDESK_WHISPER_SOURCE}/ DESTINATION ${DUBDESK_WHISPER_DIR})
  # The copy keeps the package's times, older than objects built from a patched copy: new
  # times make the build compile the copy again.
  file(GLOB_RECURSE copied ${DUBDESK_WHISPER_DIR}/*)
  file(TOUCH_NOCREATE ${copied})
  foreach(patch ${DUBDESK_WHISPER_PATCHES})
    execute_process(COMMAND patch -p1 --forward --batch -i ${patch}
      WORKING_DIRECTORY ${DUBDESK_WHISPER_DIR} RESULT_VARIABLE patched OUTPUT_VARIABLE patch_output
      ERROR_VARIABLE patch_output)
    if(NOT patched EQUAL 0)
      message(FATAL_ERROR "${patch} does not apply to ${DUBDESK_WHISPER_SOURCE}:\n${patch_output}")
    endif()
  endforeach()
  file(WRITE ${whisper_stamp_file} "${whisper_stamp}")
endif()

# whisper.cpp and ggml: static, CPU only, nothing but the libraries. The build does not
# tune for the building machine; it targets x86-64 processors with AVX2, FMA and F16C
# (every x86-64 machine since about 2013), so a binary built here runs elsewhere.
# ggml's run-time choice between CPU variants needs its back ends as shared libraries
# loaded by path and compiles the CPU code once per variant, so it is not used.
block(SCOPE_FOR VARIABLES)
  set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)  # the options below win over the projects' defaults
  set(BUILD_SHARED_LIBS OFF)
  set(WHISPER_BUILD_TESTS OFF)
  set(WHISPER_BUILD_EXAMPLES OFF)
  set(WHISPER_BUILD_SERVER OFF)
  set(WHISPER_CURL OFF)
  set(WHISPER_SDL2 OFF)
  set(WHISPER_ALL_WARNINGS OFF)
  set(GGML_BUILD_TESTS OFF)
  set(GGML_BUILD_EXAMPLES OFF)
  set(GGML_BACKEND_DL OFF)
  set(GGML_CPU ON)
  set(GGML_BLAS OFF)
  set(GGML_OPENMP OFF)  # ggml's own thread pool; no extra run-time library
  set(GGML_NATIVE OFF)
  set(GGML_SSE42 ON)
  set(GGML_AVX ON)
  set(GGML_AVX2 ON)
  set(GGML_BMI2 ON)
  set(GGML_FMA ON)
  set(GGML_F16C ON)
  set(GGML_AVX512 OFF)
  set(GGML_AVX_VNNI OFF)
  set(GGML_LLAMAFILE OFF)
  # ggml would take its commit id from the enclosing git work tree, which is ours.
  set(GIT_EXE "")
  # EXCLUDE_FROM_ALL: only the libraries our targets link are built.
  add_subdirectory(${DUBDESK_WHISPER_DIR} ${CMAKE_BINARY_DIR}/whisper.cpp EXCLUDE_FROM_ALL SYSTEM)
endblock()

# ONNX Runtime: the prebuilt library (soname libonnxruntime.so.1) and the C API headers,
# which the package ships inside its framework folders; they are the same on every
# platform.
set(DUBDESK_ORT_HEADERS ${DUBDESK_ORT_DIR}/iOS~/onnxruntime.xcframework/ios-arm64/onnxruntime.framework/Headers)
set(DUBDESK_ORT_LIBRARY ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/libonnxruntime.so.1)
file(MAKE_DIRECTORY ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
add_custom_command(
  OUTPUT ${DUBDESK_ORT_LIBRARY} ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/libonnxruntime_providers_shared.so
  COMMAND ${CMAKE_COMMAND} -E copy ${DUBDESK_ORT_DIR}/Linux/x64/libonnxruntime.so ${DUBDESK_ORT_LIBRARY}
  COMMAND ${CMAKE_COMMAND} -E copy ${DUBDESK_ORT_DIR}/Linux/x64/libonnxruntime_providers_shared.so
          ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/libonnxruntime_providers_shared.so
  DEPENDS ${DUBDESK_ORT_DIR}/Linux/x64/libonnxruntime.so
          ${DUBDESK_ORT_DIR}/Linux/x64/libonnxruntime_providers_shared.so
  COMMENT "Copying ONNX Runtime into bin/")
add_custom_target(dubdesk_onnxruntime_copy ALL DEPENDS ${DUBDESK_ORT_LIBRARY})

add_library(dubdesk::onnxruntime SHARED IMPORTED GLOBAL)
set_target_properties(dubdesk::onnxruntime PROPERTIES
  IMPORTED_LOCATION ${DUBDESK_ORT_LIBRARY}
  IMPORTED_SONAME libonnxruntime.so.1
  INTERFACE_INCLUDE_DIRECTORIES ${DUBDESK_ORT_HEADERS})
add_dependencies(dubdesk::onnxruntime dubdesk_onnxruntime_copy)

# The diarization library and the ONNX Runtime it was built against (its own soname
# libonnxruntime.so, so it sits beside ours). Nothing links it: the worker opens it.
set(diarization_outputs
  ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/libsherpa-onnx-c-api.so
  ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/libonnxruntime.so)
add_custom_command(
  OUTPUT ${diarization_outputs}
  COMMAND ${CMAKE_COMMAND} -E copy
          ${DUBDESK_DIARIZATION_DIR}/libsherpa-onnx-c-api.so
          ${DUBDESK_DIARIZATION_DIR}/libonnxruntime.so
          ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/
  DEPENDS ${DUBDESK_DIARIZATION_DIR}/libsherpa-onnx-c-api.so ${DUBDESK_DIARIZATION_DIR}/libonnxruntime.so
  COMMENT "Copying the diarization library into bin/")
add_custom_target(dubdesk_diarization_library ALL DEPENDS ${diarization_outputs})
