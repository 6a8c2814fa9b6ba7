# Every dependency comes from Debian 12 packages (scripts/install-deps.sh).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(LibXml2 REQUIRED)
find_package(Protobuf REQUIRED)
find_package(Boost 1.74 REQUIRED)
find_package(absl REQUIRED)
find_package(uriparser 0.9 REQUIRED CONFIG)

# CivetWeb's packaged CMake file is broken; find the libraries directly.
find_path(CIVETWEB_INCLUDE_DIR CivetServer.h REQUIRED)
find_library(CIVETWEB_CPP_LIBRARY civetweb-cpp REQUIRED)
find_library(CIVETWEB_LIBRARY civetweb REQUIRED)
add_library(qm_civetweb INTERFACE)
target_include_directories(qm_civetweb INTERFACE ${CIVETWEB_INCLUDE_DIR})
target_link_libraries(qm_civetweb INTERFACE ${CIVETWEB_CPP_LIBRARY} ${CIVETWEB_LIBRARY})

# The program's built-in self-checks ("--test") and the route checks run on
# Catch, with or without the test suite.
find_path(CATCH_INCLUDE_DIR catch.hpp REQUIRED)

if(QM_BUILD_TESTS)
    find_package(GTest REQUIRED)
endif()
if(QM_BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
endif()
