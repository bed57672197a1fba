# Warnings for our own code only; JUCE comes in as system headers. They are errors in the tests and CI (test.sh
# turns KREVO_WERROR on), but not in a user's build, which a newer compiler's new warning must not break.
option(KREVO_WERROR "Treat warnings in Krevo's own code as errors" OFF)
add_library(krevo_warnings INTERFACE)
target_compile_options(krevo_warnings INTERFACE
    -Wall -Wextra -Wimplicit-fallthrough $<$<BOOL:${KREVO_WERROR}>:-Werror>)

# The audio code is built at -O3 outside Debug and sanitized builds, whatever the build type asks for: the render
# loops gain about 5 % from it. No fast-math: the output stays bit for bit what the plain IEEE operations give. A
# sanitized build stays at its -O1 throughout (GCC 12 fails on -O3 code over precompiled headers made at -O1).
add_library(krevo_dsp_optimisation INTERFACE)
if(NOT KREVO_SANITIZE)
    target_compile_options(krevo_dsp_optimisation INTERFACE $<$<NOT:$<CONFIG:Debug>>:-O3>)
endif()

# krevo_gtest_filter_regex(<out> <patterns>): a regular expression that matches the test names a gtest filter of
# positive patterns (":"-separated, with * and ?) selects.
function(krevo_gtest_filter_regex out patterns)
    string(REPLACE ":" ";" patterns "${patterns}")
    set(alternatives)
    foreach(pattern IN LISTS patterns)
        string(REPLACE "." "[.]" pattern "${pattern}")
        string(REPLACE "*" ".*" pattern "${pattern}")
        string(REPLACE "?" "." pattern "${pattern}")
        list(APPEND alternatives "${pattern}")
    endforeach()
    list(JOIN alternatives "|" regex)
    set(${out} "^(${regex})$" PARENT_SCOPE)
endfunction()

# krevo_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [SERIAL] [THREAD_TESTS <pattern>:...]
#                [ASAN_TESTS <pattern>:...]): a GoogleTest binary registered with CTest. Tests that need a display carry
# the label "gui"; test.sh runs every test under a virtual display. SERIAL tests run alone: synthetic mouse input
# lands on whatever window is under the pointer, another test's too. The other two name tests as gtest patterns:
# - THREAD_TESTS, those that hand data between threads: they carry the label "tsan" as well, and test.sh runs them
#   again in a ThreadSanitizer build (target krevo_thread_tests), where a data race fails them.
# - ASAN_TESTS, those that feed Krevo input from outside (host calls, states, files, replies) or claim only that
#   something does not crash: they carry the label "asan", and test.sh runs them again in an AddressSanitizer and
#   UndefinedBehaviorSanitizer build (target krevo_asan_tests), where a bad access or undefined behaviour fails
#   them. Every such binary's WorstShapes* tests, the largest inputs of each shape, are among them too.
# - CLIPBOARD_TESTS, those that put something on the display's clipboard or expect what they put there: the tests of
#   one run share a display, and so its one clipboard, so these run one at a time (CTest resource "clipboard").
function(krevo_add_test name)
    cmake_parse_arguments(ARG "SERIAL" "THREAD_TESTS;ASAN_TESTS;CLIPBOARD_TESTS" "SOURCES;LIBS;LABELS" ${ARGN})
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
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_LIST ${name}_TESTS
        PROPERTIES LABELS "${labels}" RUN_SERIAL ${serial})

    # A label list cannot pass through gtest_discover_tests, so a file CTest reads after the discovered tests adds
    # the sanitizer labels by name.
    set(label_rules)
    if(ARG_THREAD_TESTS)
        krevo_gtest_filter_regex(regex "${ARG_THREAD_TESTS}")
        string(APPEND label_rules "    if(test MATCHES \"${regex}\")\n        list(APPEND labels tsan)\n    endif()\n")
        if(NOT TARGET krevo_thread_tests)
            add_custom_target(krevo_thread_tests)
        endif()
        add_dependencies(krevo_thread_tests ${name})
    endif()
    if(ARG_ASAN_TESTS)
        krevo_gtest_filter_regex(regex "${ARG_ASAN_TESTS}:WorstShapes*:*/WorstShapes*")
        string(APPEND label_rules "    if(test MATCHES \"${regex}\")\n        list(APPEND labels asan)\n    endif()\n")
        if(NOT TARGET krevo_asan_tests)
            add_custom_target(krevo_asan_tests)
        endif()
        add_dependencies(krevo_asan_tests ${name})
    endif()
    set(lock_rules)
    if(ARG_CLIPBOARD_TESTS)
        krevo_gtest_filter_regex(regex "${ARG_CLIPBOARD_TESTS}")
        string(APPEND lock_rules "    if(test MATCHES \"${regex}\")\n"
            "        set_tests_properties(\"\${test}\" PROPERTIES RESOURCE_LOCK clipboard)\n    endif()\n")
    endif()
    if(label_rules OR lock_rules)
        set(label_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_test_properties.cmake)
        file(WRITE ${label_file} "foreach(test IN LISTS ${name}_TESTS)\n"
            "    set(labels \"${labels}\")\n${label_rules}"
            "    set_tests_properties(\"\${test}\" PROPERTIES LABELS \"\${labels}\")\n${lock_rules}"
            "endforeach()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})
    endif()
endfunction()
