# Installs the build into a fresh prefix, then builds and runs, against what
# is installed there and nothing else, a CMake user and a plain-Makefile user
# through pkg-config, each linked once with the shared and once with the
# static library.
#
# cmake -DBUILD_DIR=... -DWORK_DIR=... -DSOURCE_DIR=<this directory>
#       -DLIBDIR=... -DINCLUDEDIR=... -DBINDIR=... -DDOCDIR=... -DMANDIR=... -DTOOL=ON|OFF
#       -DMAKE=<make> -DPKG_CONFIG=<pkg-config> -P install_and_use.cmake
cmake_minimum_required(VERSION 3.25)

function(run what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${what} failed:\n${output}")
    endif()
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

set(installed
    ${INCLUDEDIR}/talvine.h ${INCLUDEDIR}/talvine_version.h
    ${LIBDIR}/libtalvine.so ${LIBDIR}/libtalvine.a
    ${LIBDIR}/cmake/Talvine/TalvineConfig.cmake ${LIBDIR}/pkgconfig/talvine.pc
    ${DOCDIR}/LICENSE)
if(TOOL)
    list(APPEND installed ${BINDIR}/talvine ${MANDIR}/man1/talvine.1)
endif()
foreach(file IN LISTS installed)
    if(NOT EXISTS ${prefix}/${file})
        message(SEND_ERROR "not installed: ${file}")
    endif()
endforeach()
# The installed tool runs (with the installed library, as it stops doing
# below once that is gone), and its man page is the one made from its help.
if(TOOL)
    run("the installed talvine" ${prefix}/${BINDIR}/talvine --version)
    file(READ ${prefix}/${MANDIR}/man1/talvine.1 page)
    if(NOT page MATCHES "help2man" OR NOT page MATCHES "Subcommand qp-encode")
        message(SEND_ERROR "${MANDIR}/man1/talvine.1 is not the page made from talvine --help-all")
    endif()
endif()

run("configuring the CMake user" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/cmake
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
run("building the CMake user" ${CMAKE_COMMAND} --build ${WORK_DIR}/cmake)

# Only the installed talvine.pc is visible to pkg-config.
file(MAKE_DIRECTORY ${WORK_DIR}/make)
run("building the Makefile user"
    ${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${prefix}/${LIBDIR}/pkgconfig --unset=PKG_CONFIG_PATH
    ${MAKE} -C ${WORK_DIR}/make -f ${SOURCE_DIR}/Makefile SOURCE_DIR=${SOURCE_DIR} PKG_CONFIG=${PKG_CONFIG})

set(users cmake make)
foreach(user IN LISTS users)
    foreach(kind shared static)
        run("${user}/consumer_${kind}" ${WORK_DIR}/${user}/consumer_${kind})
    endforeach()
endforeach()

# Each program links what its name says: without libtalvine.so the static
# ones still run and the shared ones no longer start.
file(GLOB shared_library ${prefix}/${LIBDIR}/libtalvine.so*)
file(REMOVE ${shared_library})
foreach(user IN LISTS users)
    run("${user}/consumer_static without libtalvine.so" ${WORK_DIR}/${user}/consumer_static)
    execute_process(COMMAND ${WORK_DIR}/${user}/consumer_shared RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(status EQUAL 0)
        message(SEND_ERROR "${user}/consumer_shared runs without libtalvine.so: it is not linked with it")
    endif()
endforeach()
if(TOOL)
    execute_process(COMMAND ${prefix}/${BINDIR}/talvine --version RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(status EQUAL 0)
        message(SEND_ERROR "the installed talvine runs without the installed libtalvine.so")
    endif()
endif()
