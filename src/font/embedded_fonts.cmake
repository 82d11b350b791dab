# The fonts inside the library. Each is a cache variable, and may be any file that FreeType reads.

set(embedded_fonts)

function(tessel_embed_standard_font name file)
    set(TESSEL_FONT_${name} /usr/share/fonts/opentype/urw-base35/${file}.otf
        CACHE FILEPATH "The font file to embed as the standard font ${name}")
    if(NOT EXISTS ${TESSEL_FONT_${name}})
        message(FATAL_ERROR "${TESSEL_FONT_${name}} is missing: "
                            "install fonts-urw-base35 or set TESSEL_FONT_${name}")
    endif()
    set(embedded_fonts ${embedded_fonts} ${TESSEL_FONT_${name}} PARENT_SCOPE)
endfunction()

# In the order of EmbeddedFont in embedded_fonts.h.
tessel_embed_standard_font(COURIER NimbusMonoPS-Regular)
tessel_embed_standard_font(COURIER_BOLD NimbusMonoPS-Bold)
tessel_embed_standard_font(COURIER_BOLD_OBLIQUE NimbusMonoPS-BoldItalic)
tessel_embed_standard_font(COURIER_OBLIQUE NimbusMonoPS-Italic)
tessel_embed_standard_font(HELVETICA NimbusSans-Regular)
tessel_embed_standard_font(HELVETICA_BOLD NimbusSans-Bold)
tessel_embed_standard_font(HELVETICA_BOLD_OBLIQUE NimbusSans-BoldItalic)
tessel_embed_standard_font(HELVETICA_OBLIQUE NimbusSans-Italic)
tessel_embed_standard_font(TIMES_ROMAN NimbusRoman-Regular)
tessel_embed_standard_font(TIMES_BOLD NimbusRoman-Bold)
tessel_embed_standard_font(TIMES_BOLD_ITALIC NimbusRoman-BoldItalic)
tessel_embed_standard_font(TIMES_ITALIC NimbusRoman-Italic)
tessel_embed_standard_font(SYMBOL StandardSymbolsPS)
tessel_embed_standard_font(ZAPF_DINGBATS D050000L)

set(TESSEL_FONT_BUILTIN /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
    CACHE FILEPATH "The TrueType or OpenType file to compress and embed as the built-in font")
find_program(TESSEL_WOFF2_COMPRESS woff2_compress REQUIRED)

# The compressor writes beside its input.
add_custom_command(OUTPUT builtin.woff2
    COMMAND ${CMAKE_COMMAND} -E copy ${TESSEL_FONT_BUILTIN} builtin.ttf
    COMMAND ${TESSEL_WOFF2_COMPRESS} builtin.ttf
    BYPRODUCTS builtin.ttf
    DEPENDS ${TESSEL_FONT_BUILTIN}
    COMMENT "Compressing the built-in font"
    VERBATIM)
add_custom_target(tessel_builtin_font DEPENDS builtin.woff2)
add_dependencies(tessel_objects tessel_builtin_font)
list(APPEND embedded_fonts ${CMAKE_CURRENT_BINARY_DIR}/builtin.woff2)

list(TRANSFORM embedded_fonts REPLACE ".+" "    embed \"\\0\"" OUTPUT_VARIABLE embed_lines)
list(JOIN embed_lines "\n" embed_lines)
configure_file(embedded_fonts.S.in embedded_fonts.S @ONLY)
target_sources(tessel_objects PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/embedded_fonts.S)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/embedded_fonts.S
    TARGET_DIRECTORY tessel_objects PROPERTIES OBJECT_DEPENDS "${embedded_fonts}")
