# Talvine.dll: the library's objects as a Windows DLL whose export table,
# load entry and version resource are its own; 32-bit (stdcall, decorated
# names) or 64-bit (plain names), by the toolchain.  Beside it go an import
# library for mingw-w64 (libTalvine.dll.a) and one for MSVC (Talvine.lib).
enable_language(RC)

# src/exports/talvine.def is the one export table.  The x64 convention has no
# decoration, so the 64-bit DLL exports the same functions under their plain
# names, with the same ordinals (the plain names sort as the decorated ones do).
set(talvine_source_def ${PROJECT_SOURCE_DIR}/src/exports/talvine.def)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(talvine_def ${talvine_source_def})
    set(talvine_machine x86)
else()
    set(talvine_machine x64)
    set(talvine_def ${PROJECT_BINARY_DIR}/generated/talvine.def)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${talvine_source_def})
    file(STRINGS ${talvine_source_def} def_lines)
    set(plain_exports "")
    foreach(line IN LISTS def_lines)
        # "_fnGetDLLVer@0 = fnGetDLLVer@0 @4" becomes "fnGetDLLVer @4".
        if(line MATCHES "^[ \t]*_([A-Za-z0-9]+)@[0-9]+ = [A-Za-z0-9]+@[0-9]+ (@[0-9]+)$")
            string(APPEND plain_exports "    ${CMAKE_MATCH_1} ${CMAKE_MATCH_2}\n")
        elseif(line MATCHES "^[ \t]*[^; \t]" AND NOT line MATCHES "^(LIBRARY|EXPORTS)")
            message(FATAL_ERROR "${talvine_source_def}: cannot carry over to x64: ${line}")
        endif()
    endforeach()
    file(CONFIGURE OUTPUT ${talvine_def} @ONLY CONTENT
"; Export table of the 64-bit Talvine.dll, made from src/exports/talvine.def:
; the same functions and ordinals under their plain names.
LIBRARY Talvine.dll
EXPORTS
${plain_exports}")
endif()

# The load entry on its own, so the Windows host can call it directly too.
add_library(talvine_dll_main OBJECT src/exports/dll_main.cpp)
target_link_libraries(talvine_dll_main PRIVATE talvine_warnings)

set_source_files_properties(src/exports/version.rc PROPERTIES
    INCLUDE_DIRECTORIES ${PROJECT_BINARY_DIR}/generated)
target_sources(talvine PRIVATE
    $<TARGET_OBJECTS:talvine_dll_main>
    src/exports/version.rc
    ${talvine_def})

set_target_properties(talvine PROPERTIES OUTPUT_NAME Talvine PREFIX "")
target_link_options(talvine PRIVATE
    # The language runtime inside the DLL: it imports from system DLLs only.
    -static -static-libgcc -static-libstdc++
    # The .def file alone makes the export table: no automatic exports, and
    # no loose matching of undecorated names to stdcall ones.
    -Wl,--exclude-all-symbols -Wl,--disable-stdcall-fixup
    -Wl,--no-insert-timestamp)
set_property(TARGET talvine APPEND PROPERTY LINK_DEPENDS ${talvine_def})

# The linker's own import library names each 32-bit function after its
# export ("__fnGetDLLVer@0"), which C callers never reference.  dlltool,
# told that the export names already carry their underscore, gives the
# symbols that a stdcall declaration of talvine.h does reference
# ("_fnGetDLLVer@0"); on x64 it gives the plain names, as the linker does.
find_program(TALVINE_DLLTOOL NAMES ${CMAKE_DLLTOOL} REQUIRED)
add_custom_command(TARGET talvine POST_BUILD
    COMMAND ${TALVINE_DLLTOOL} --no-leading-underscore -d ${talvine_def}
            -D $<TARGET_FILE_NAME:talvine> -l $<TARGET_LINKER_FILE:talvine>
    VERBATIM)

# The MSVC import library, in the short import format that link.exe and
# lld-link take under /safeseh.  lld-link reads the .def as link.exe does:
# "_fnGetDLLVer@0 = fnGetDLLVer@0" gives the symbols _fnGetDLLVer@0 and
# __imp__fnGetDLLVer@0, which an MSVC caller of the stdcall declaration
# references, importing by the name _fnGetDLLVer@0 exactly as it stands in
# the export table.  With no object to link it writes the library alone.
set(talvine_msvc_lib ${PROJECT_BINARY_DIR}/Talvine.lib)
add_custom_command(OUTPUT ${talvine_msvc_lib}
    COMMAND ${TALVINE_LLD_LINK} /nologo /machine:${talvine_machine} /def:${talvine_def}
            /out:Talvine.dll /implib:${talvine_msvc_lib}
    DEPENDS ${talvine_def}
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/generated
    VERBATIM)
add_custom_target(talvine_msvc_import_library ALL DEPENDS ${talvine_msvc_lib})
set_target_properties(talvine_msvc_import_library PROPERTIES TALVINE_FILE ${talvine_msvc_lib})

install(FILES ${talvine_def} ${talvine_msvc_lib} DESTINATION ${CMAKE_INSTALL_LIBDIR})
