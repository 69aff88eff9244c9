# Every library the program, the tests and the benchmarks use. A missing one stops the
# configure step with the Debian package that provides it (scripts/setup installs them all).
find_package(PkgConfig)
if(NOT PKG_CONFIG_FOUND)
  message(FATAL_ERROR "pkg-config not found: install the Debian package pkg-config")
endif()

function(albumeer_require_pkg prefix module debian_package)
  pkg_check_modules(${prefix} IMPORTED_TARGET GLOBAL ${module})
  if(NOT ${prefix}_FOUND)
    message(FATAL_ERROR "${module} not found: install the Debian package ${debian_package}")
  endif()
endfunction()

albumeer_require_pkg(GTK3 gtk+-3.0 libgtk-3-dev)
albumeer_require_pkg(WEBKIT webkit2gtk-4.1 libwebkit2gtk-4.1-dev)
albumeer_require_pkg(DBUSMENU_GLIB dbusmenu-glib-0.4 libdbusmenu-glib-dev)
albumeer_require_pkg(DBUSMENU_GTK dbusmenu-gtk3-0.4 libdbusmenu-gtk3-dev)
albumeer_require_pkg(CURL libcurl libcurl4-openssl-dev)
albumeer_require_pkg(OPENSSL openssl libssl-dev)
albumeer_require_pkg(BROTLI "libbrotlidec;libbrotlienc" libbrotli-dev)

find_package(nlohmann_json 3.10 QUIET)
if(NOT nlohmann_json_FOUND)
  message(FATAL_ERROR "nlohmann_json not found: install the Debian package nlohmann-json3-dev")
endif()

find_package(Threads REQUIRED)

if(ALBUMEER_BUILD_TESTS)
  find_package(GTest QUIET)
  if(NOT GTest_FOUND)
    message(FATAL_ERROR "GoogleTest not found: install the Debian packages libgtest-dev libgmock-dev")
  endif()
  include(GoogleTest)
endif()

if(ALBUMEER_BUILD_BENCHMARKS)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    message(FATAL_ERROR "Google Benchmark not found: install the Debian package libbenchmark-dev")
  endif()
endif()

find_program(NPM_EXECUTABLE npm)
if(NOT NPM_EXECUTABLE)
  message(FATAL_ERROR "npm not found: install Node.js with npm (Debian package nodejs)")
endif()
