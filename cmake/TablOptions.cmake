# Compiler settings shared by every Tabulon target.
option(TABL_WERROR "Treat warnings as errors" OFF)
option(TABL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

function(tabl_set_options target)
    target_compile_features(${target} PUBLIC cxx_std_20)
    set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
    # g++ 12 warns falsely about std::string's own copies when it inlines
    # them at -O3 (its -Wrestrict in char_traits.h).
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
    if(TABL_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

if(TABL_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
