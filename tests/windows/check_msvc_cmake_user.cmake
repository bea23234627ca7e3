# Installs the build into a fresh prefix, then configures and builds
# msvc_cmake_user/ against what is installed as a CMake user with an MSVC
# toolchain would: clang for the MSVC target, linking through lld-link (with
# safe exception handlers on, its default on x86), here with the mingw-w64
# headers and no MSVC runtime (see msvc_start.c).  Runs the program under
# wine beside the installed DLL.
#
# cmake -DBUILD_DIR=... -DWORK_DIR=... -DHOST_DIR=<this directory> -DBINDIR=...
#       -DTARGET=<clang target> -DINCLUDE=<headers> -DCRT=<C runtime import library>
#       -DCLANG=... -DWINE=... -P check_msvc_cmake_user.cmake
function(run what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${what} failed:\n${output}")
    endif()
    set(output "${output}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
# The tree of this architecture: x86/ or x64/ above bin/.
get_filename_component(tree ${prefix}/${BINDIR} DIRECTORY)

run("configuring the user" ${CMAKE_COMMAND} -S ${HOST_DIR}/msvc_cmake_user -B ${WORK_DIR}/build
    -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_BUILD_TYPE=Release -DHOST_DIR=${HOST_DIR}
    -DCMAKE_C_COMPILER=${CLANG} -DCMAKE_C_COMPILER_TARGET=${TARGET}
    "-DCMAKE_C_FLAGS=-isystem ${INCLUDE} -D__USE_MINGW_ANSI_STDIO=0"
    # The C runtime's import library instead of the MSVC runtime's.
    "-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -nostdlib -Xlinker /nodefaultlib" -DCMAKE_C_STANDARD_LIBRARIES=${CRT}
    # Checking the compiler would link a program with the MSVC runtime.
    -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY
    -DCMAKE_PREFIX_PATH=${tree})
run("building the user" ${CMAKE_COMMAND} --build ${WORK_DIR}/build)
file(COPY ${prefix}/${BINDIR}/Talvine.dll DESTINATION ${WORK_DIR}/build)
run("the user" ${WINE} ${WORK_DIR}/build/user.exe)
if(NOT output MATCHES "all checks passed")
    message(FATAL_ERROR "the user printed:\n${output}")
endif()
