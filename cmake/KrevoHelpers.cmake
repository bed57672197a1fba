# Warnings for our own code only; JUCE comes in as system headers. They are errors in the tests and CI (test.sh
# turns KREVO_WERROR on), but not in a user's build, which a newer compiler's new warning must not break.
option(KREVO_WERROR "Treat warnings in Krevo's own code as errors" OFF)
add_library(krevo_warnings INTERFACE)
target_compile_options(krevo_warnings INTERFACE
    -Wall -Wextra -Wimplicit-fallthrough $<$<BOOL:${KREVO_WERROR}>:-Werror>)

# The audio code is built at -O3 outside Debug builds, whatever the build type asks for: the render loops gain
# about 5 % from it. No fast-math: the output stays bit for bit what the plain IEEE operations give.
add_library(krevo_dsp_optimisation INTERFACE)
target_compile_options(krevo_dsp_optimisation INTERFACE $<$<NOT:$<CONFIG:Debug>>:-O3>)

# krevo_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [SERIAL] [THREAD_TESTS <pattern>:...]): a GoogleTest
# binary registered with CTest. Tests that need a display carry the label "gui"; test.sh runs every test under a
# virtual display. SERIAL tests run alone: synthetic mouse input lands on whatever window is under the pointer,
# another test's too. THREAD_TESTS names, as gtest patterns, the tests that hand data between threads: they carry
# the label "tsan" as well, and test.sh runs them again in a ThreadSanitizer build, where a data race fails them.
function(krevo_add_test name)
    cmake_parse_arguments(ARG "SERIAL" "THREAD_TESTS" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} krevo_test_support krevo_warnings)
    target_precompile_headers(${name} REUSE_FROM krevo_test_support)
    set(labels ${ARG_LABELS})
    if(NOT labels)
        set(labels unit)
    endif()
    set(serial FALSE)
    if(ARG_SERIAL)
        set(serial TRUE)
    endif()
    if(ARG_THREAD_TESTS)
        # test.sh builds just these binaries for the ThreadSanitizer run
        if(NOT TARGET krevo_thread_tests)
            add_custom_target(krevo_thread_tests)
        endif()
        add_dependencies(krevo_thread_tests ${name})
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${ARG_THREAD_TESTS}"
            PROPERTIES LABELS "${labels}" RUN_SERIAL ${serial})
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${ARG_THREAD_TESTS}"
            TEST_LIST ${name}_THREAD_TESTS PROPERTIES RUN_SERIAL ${serial})
        # A label list cannot pass through gtest_discover_tests, so a file CTest reads after it sets it.
        set(label_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_thread_labels.cmake)
        file(WRITE ${label_file} "foreach(test IN LISTS ${name}_THREAD_TESTS)\n"
            "    set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${labels};tsan\")\n"
            "endforeach()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})
    else()
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${labels}" RUN_SERIAL ${serial})
    endif()
endfunction()
