# The application context is generated from config/ at configure time.
set(DUBDESK_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(READ ${CMAKE_SOURCE_DIR}/config/app.json app_json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/config/app.json)
foreach(key productName version identifier packageName description)
  string(JSON DUBDESK_APP_${key} GET "${app_json}" ${key})
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/cmake/templates/app_identity.hpp.in
  ${DUBDESK_GENERATED_DIR}/generated/app_identity.hpp @ONLY)
