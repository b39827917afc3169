# Libraries from Debian's packages. The npm-sourced native libraries have their own files.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(tl-expected REQUIRED)
find_package(spdlog REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
# Signatures of downloaded updates
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
# ZIP containers (documents and exchange packages).
pkg_check_modules(ZIP REQUIRED IMPORTED_TARGET libzip)
# Documents: their XML, legacy spreadsheets; text encodings.
pkg_check_modules(DOCUMENTS REQUIRED IMPORTED_TARGET expat pugixml)
find_package(ICU REQUIRED COMPONENTS uc i18n)
# Audio devices through the sound server; header-only lock-free rings.
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
find_package(Boost 1.74 REQUIRED)
# The 4096-point transform of tone matching.
pkg_check_modules(KISSFFT REQUIRED IMPORTED_TARGET kissfft-float)

if(DUBDESK_SHELL)
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)
endif()
