# Warnings as errors for our own code only; JUCE comes in as system headers.
add_library(krevo_warnings INTERFACE)
target_compile_options(krevo_warnings INTERFACE
    -Wall -Wextra -Werror -Wimplicit-fallthrough -Wno-unused-parameter)

# krevo_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...]): a GoogleTest binary registered with CTest.
# Tests that need a display carry the label "gui"; test.sh runs every test under a virtual display.
function(krevo_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} krevo_test_support krevo_warnings)
    set(labels ${ARG_LABELS})
    if(NOT labels)
        set(labels unit)
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${labels}")
endfunction()
