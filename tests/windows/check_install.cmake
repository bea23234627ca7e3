# Installs the build into a fresh folder and checks that a Windows
# developer finds everything there: the DLL as built and tested, the
# headers, the .def file, both import libraries and the declarations for C#
# and Python.
#
# cmake -DBUILD_DIR=... -DPREFIX=... -DDLL=... -DBINDIR=... -DLIBDIR=... -DINCLUDEDIR=... -DDATADIR=...
#       -P check_install.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
    RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
    message(FATAL_ERROR "cmake --install failed")
endif()

foreach(file ${BINDIR}/Talvine.dll ${INCLUDEDIR}/talvine.h ${INCLUDEDIR}/talvine_version.h
        ${LIBDIR}/talvine.def ${LIBDIR}/libTalvine.dll.a ${LIBDIR}/Talvine.lib
        ${DATADIR}/talvine/bindings/csharp/Talvine.cs ${DATADIR}/talvine/bindings/python/talvine.py)
    if(NOT EXISTS ${PREFIX}/${file})
        message(SEND_ERROR "not installed: ${file}")
    endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${DLL} ${PREFIX}/${BINDIR}/Talvine.dll RESULT_VARIABLE differs)
if(differs)
    message(SEND_ERROR "the installed Talvine.dll is not the one built")
endif()
