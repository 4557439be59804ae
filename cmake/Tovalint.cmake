# Project-wide flags and the helpers that turn each folder of src/ into one library.

# A result declared [[nodiscard]] (a failure that must not pass unnoticed) is handled or cast to void with a reason.
set(TOVALINT_WARNINGS -Wall -Wextra -Werror=unused-result)
# Clang's lock analysis over the libraries (the attributes of util/threadsafety.h); its findings fail the build.
if(THREAD_SAFETY)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "THREAD_SAFETY=ON needs clang: cmake -DCMAKE_CXX_COMPILER=clang++")
    endif()
    set(TOVALINT_LIBRARY_WARNINGS -Wthread-safety -Werror=thread-safety)
endif()

if(SANITIZE)
    add_compile_options(-fsanitize=${SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${SANITIZE})
endif()

if(FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "FUZZ=ON needs clang: cmake -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
    endif()
    # A sanitizer report stops the fuzzer at once, as a crash, so that UBSan findings are kept as inputs.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
    # Fuzz-only switches in the libraries (TOVALINT_FUZZING) exist in this build alone.
    add_compile_definitions(TOVALINT_FUZZING)
elseif(CMAKE_CXX_FLAGS MATCHES "TOVALINT_FUZZING" OR CMAKE_C_FLAGS MATCHES "TOVALINT_FUZZING")
    message(FATAL_ERROR "TOVALINT_FUZZING is set only by -DFUZZ=ON: a normal build never skips the block checks")
endif()

# tovalint_library(<layer> DEPS <targets...>)
# Builds src/<layer>/*.cpp into the static library tovalint_<layer>; does nothing while the folder has no sources,
# so that every layer can be declared once, below, before its code exists.
function(tovalint_library layer)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*.cpp")
    if(NOT sources)
        return()
    endif()
    add_library(tovalint_${layer} STATIC ${sources})
    target_include_directories(tovalint_${layer} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_compile_options(tovalint_${layer} PRIVATE ${TOVALINT_WARNINGS} ${TOVALINT_LIBRARY_WARNINGS})
    target_link_libraries(tovalint_${layer} PUBLIC ${ARG_DEPS})
    if(NOT TARGET tovalint_libraries)
        add_custom_target(tovalint_libraries)
    endif()
    add_dependencies(tovalint_libraries tovalint_${layer})
endfunction()

# tovalint_highest_layer(<var> <layer>...)
# Sets <var> to the library of the first named layer that exists (highest first), or to nothing.
function(tovalint_highest_layer var)
    set(found)
    foreach(layer ${ARGN})
        if(TARGET tovalint_${layer})
            set(found tovalint_${layer})
            break()
        endif()
    endforeach()
    set(${var} ${found} PARENT_SCOPE)
endfunction()

# tovalint_unit_tests(<layer>)
# One GoogleTest binary per layer from tests/unit/<layer>/*_tests.cpp, linked with that layer's library
# and the shared test helpers.
function(tovalint_unit_tests layer)
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*_tests.cpp")
    if(NOT sources OR NOT TARGET tovalint_${layer})
        return()
    endif()
    add_executable(unit_${layer} ${sources})
    target_compile_options(unit_${layer} PRIVATE ${TOVALINT_WARNINGS})
    target_include_directories(unit_${layer} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
    target_link_libraries(unit_${layer} PRIVATE tovalint_${layer} GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(unit_${layer} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
endfunction()
