# Warnings as errors for our own code only; JUCE comes in as system headers.
add_library(krevo_warnings INTERFACE)
target_compile_options(krevo_warnings INTERFACE
    -Wall -Wextra -Werror -Wimplicit-fallthrough -Wno-unused-parameter)

# The audio code is built at -O3 outside Debug builds, whatever the build type asks for: the render loops gain
# about 5 % from it. No fast-math: the output stays bit for bit what the plain IEEE operations give.
add_library(krevo_dsp_optimisation INTERFACE)
target_compile_options(krevo_dsp_optimisation INTERFACE $<$<NOT:$<CONFIG:Debug>>:-O3>)

# krevo_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [SERIAL]): a GoogleTest binary registered with CTest.
# Tests that need a display carry the label "gui"; test.sh runs every test under a virtual display. SERIAL tests
# run alone: synthetic mouse input lands on whatever window is under the pointer, another test's too.
function(krevo_add_test name)
    cmake_parse_arguments(ARG "SERIAL" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} krevo_test_support krevo_warnings)
    set(labels ${ARG_LABELS})
    if(NOT labels)
        set(labels unit)
    endif()
    set(serial FALSE)
    if(ARG_SERIAL)
        set(serial TRUE)
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${labels}" RUN_SERIAL ${serial})
endfunction()
