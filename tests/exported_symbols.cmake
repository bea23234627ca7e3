# Checks that the shared library's dynamic symbol table defines exactly the
# five exports, and that it imports no allocator.  Run as:
# cmake -DNM=<nm> -DLIBRARY=<libtalvine.so> -P <this>

# symbols(WHICH OUT): the names that `nm -D WHICH` lists for the library.
# Each line reads "[<address>] <kind> <name>".
function(symbols which out)
    execute_process(COMMAND ${NM} -D ${which} ${LIBRARY} OUTPUT_VARIABLE table RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${NM} could not read ${LIBRARY}")
    endif()
    string(REGEX MATCHALL "[^\n]+" lines "${table}")
    set(names)
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] +" "" name "${line}")
        list(APPEND names "${name}")
    endforeach()
    set(${out} "${names}" PARENT_SCOPE)
endfunction()

symbols(--defined-only names)
list(SORT names)
set(expected fnDecoderB64 fnDecoderQP fnEncoderB64 fnGetDLLVer fnTalvineXLT)
if(NOT names STREQUAL expected)
    message(FATAL_ERROR "${LIBRARY} defines: ${names}\nexpected exactly: ${expected}")
endif()

# The exports allocate nothing: the library takes no allocator from the C
# or C++ runtime.
symbols(--undefined-only imports)
foreach(name IN LISTS imports)
    if(name MATCHES "^(malloc|calloc|realloc|free|aligned_alloc|posix_memalign|memalign|valloc|mmap|mmap64|_Zn[wa]|_Zd[la])")
        message(SEND_ERROR "${LIBRARY} imports the allocator ${name}")
    endif()
endforeach()
