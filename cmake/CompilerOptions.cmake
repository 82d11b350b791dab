# The options that every target of the project is compiled with.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_COMPILE_WARNING_AS_ERROR ${TESSEL_WARNINGS_AS_ERRORS})

# Pixels and coordinates are exact to the bit, which a fused multiply-add would spoil.
add_compile_options(
    "$<$<COMPILE_LANGUAGE:CXX>:-Wall;-Wextra;-Wpedantic;-Wshadow;-ffp-contract=off>"
    "$<$<COMPILE_LANG_AND_ID:CXX,GNU>:-fno-semantic-interposition>"
    "$<$<COMPILE_LANG_AND_ID:CXX,Clang>:-Wshorten-64-to-32>")

if(TESSEL_SANITIZERS)
    add_compile_options(
        -fsanitize=${TESSEL_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${TESSEL_SANITIZERS})
    add_compile_definitions(TESSEL_SANITIZED _GLIBCXX_ASSERTIONS)
endif()

if(TESSEL_BUILD_FUZZERS)
    add_compile_options(
        "$<$<COMPILE_LANGUAGE:CXX>:-fsanitize=fuzzer-no-link;-fsanitize-coverage-ignorelist=${PROJECT_SOURCE_DIR}/fuzz/unguided.txt>")
endif()
