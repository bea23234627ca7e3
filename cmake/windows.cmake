# Talvine.dll: the library's objects as a 32-bit Windows DLL whose export
# table, load entry and version resource are its own.
enable_language(RC)

set(talvine_def ${PROJECT_SOURCE_DIR}/src/exports/talvine.def)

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

# The linker's own import library names each function after its export
# ("__fnGetDLLVer@0"), which C callers never reference.  dlltool, told that
# the export names already carry their underscore, gives the symbols that a
# stdcall declaration of talvine.h does reference ("_fnGetDLLVer@0").
find_program(TALVINE_DLLTOOL NAMES ${CMAKE_DLLTOOL} i686-w64-mingw32-dlltool REQUIRED)
add_custom_command(TARGET talvine POST_BUILD
    COMMAND ${TALVINE_DLLTOOL} --no-leading-underscore -d ${talvine_def}
            -D $<TARGET_FILE_NAME:talvine> -l $<TARGET_LINKER_FILE:talvine>
    VERBATIM)

install(FILES ${talvine_def} DESTINATION ${CMAKE_INSTALL_LIBDIR})
