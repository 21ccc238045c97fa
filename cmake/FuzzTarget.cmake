# cestovo_fuzz_target(<name> <library>...) builds fuzz/<Part>/<name>.cpp against the libraries.
#
# In a fuzz build (CESTOVO_BUILD_FUZZ, clang) it is a libFuzzer target, run by `make fuzz`. In an
# ordinary test build the same source becomes <name>_replay, which passes every input kept in
# fuzz/<Part>/corpus/<name> through the target once, under the build's sanitizers, as the ctest
# test Corpus.<name> (label "corpus"). An input that once crashed stays a test that way.
function(cestovo_fuzz_target name)
    if(CESTOVO_BUILD_FUZZ)
        add_executable(${name} ${name}.cpp)
        target_link_libraries(${name} PRIVATE ${ARGN})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        return()
    endif()
    set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
    if(NOT IS_DIRECTORY ${corpus})
        message(FATAL_ERROR "${name} has no corpus: add seeds to ${corpus}")
    endif()
    # FuzzedDataProvider is a header of clang's, usable from any compiler. Only it is copied: clang's
    # include folder also holds its own builtin headers, which must not shadow the compiler's.
    set(providerCopy ${CMAKE_BINARY_DIR}/fuzz-include/fuzzer/FuzzedDataProvider.h)
    if(NOT EXISTS ${providerCopy})
        file(GLOB providers /usr/lib/llvm-*/lib/clang/*/include/fuzzer/FuzzedDataProvider.h)
        list(SORT providers)
        list(LENGTH providers count)
        if(count EQUAL 0)
            message(FATAL_ERROR "fuzzer/FuzzedDataProvider.h not found: scripts/install-deps.sh "
                                "installs clang, which has it")
        endif()
        list(GET providers -1 provider)
        configure_file(${provider} ${providerCopy} COPYONLY)
    endif()
    add_executable(${name}_replay ${name}.cpp)
    target_link_libraries(${name}_replay PRIVATE ${ARGN} FuzzReplay)
    target_include_directories(${name}_replay SYSTEM PRIVATE ${CMAKE_BINARY_DIR}/fuzz-include)
    add_test(NAME Corpus.${name} COMMAND ${name}_replay ${corpus})
    set_tests_properties(Corpus.${name} PROPERTIES LABELS corpus TIMEOUT 300)
endfunction()
