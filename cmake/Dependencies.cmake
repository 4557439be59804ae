# Every library comes from a Debian 12 package (scripts/install-deps.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL 3.0 REQUIRED)
find_package(Boost 1.74 REQUIRED CONFIG COMPONENTS filesystem system thread program_options iostreams date_time)
find_package(leveldb REQUIRED CONFIG)
find_package(nlohmann_json 3.11 REQUIRED)
pkg_check_modules(SECP256K1 REQUIRED IMPORTED_TARGET libsecp256k1)
pkg_check_modules(MINIUPNPC REQUIRED IMPORTED_TARGET miniupnpc)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)

find_path(BDB_INCLUDE_DIR db_cxx.h PATH_SUFFIXES db5.3)
find_library(BDB_CXX_LIBRARY NAMES db_cxx-5.3 db_cxx)
if(NOT BDB_INCLUDE_DIR OR NOT BDB_CXX_LIBRARY)
    message(FATAL_ERROR "Berkeley DB 5.3 C++ (libdb5.3++-dev) not found")
endif()
add_library(BerkeleyDB::CXX UNKNOWN IMPORTED)
set_target_properties(BerkeleyDB::CXX PROPERTIES IMPORTED_LOCATION "${BDB_CXX_LIBRARY}"
                      INTERFACE_INCLUDE_DIRECTORIES "${BDB_INCLUDE_DIR}")

if(NOT FUZZ)
    find_package(GTest REQUIRED)
    if(BUILD_BENCH)
        find_package(benchmark REQUIRED)
    endif()
endif()

# The desktop interface: Qt 5.15 from Debian (qtbase5-dev, qttools5-dev for the translation tools). Its tests use
# Qt Test; the fuzz build needs only the libraries.
if(WITH_GUI)
    set(TOVALINT_QT_COMPONENTS Core Gui Widgets Network DBus LinguistTools)
    if(NOT FUZZ)
        list(APPEND TOVALINT_QT_COMPONENTS Test)
    endif()
    find_package(Qt5 5.15 REQUIRED COMPONENTS ${TOVALINT_QT_COMPONENTS})
endif()
