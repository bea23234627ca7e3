# Checks that libtalvine.a stays out of its user's way: the five exports are
# the only symbols it defines with default visibility, every other symbol it
# defines is hidden, and each strong one of those lies in namespace talvine
# (the weak ones are inline code that the compiler emits in every user).
# Run as: cmake -DREADELF=<readelf> -DARCHIVE=<libtalvine.a> -P <this>
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${READELF} -sW ${ARCHIVE}
                OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${READELF} could not read ${ARCHIVE}")
endif()

set(exports fnDecoderB64 fnDecoderQP fnEncoderB64 fnGetDLLVer fnTalvineXLT)
set(exports_seen)
string(REGEX MATCHALL "[^\n]+" lines "${table}")
foreach(line IN LISTS lines)
    # "Num: Value Size Type Bind Vis Ndx Name"; undefined ones have Ndx UND.
    if(NOT line MATCHES "^ *[0-9]+: [0-9a-f]+ +[0-9]+ [A-Z_]+ +(GLOBAL|WEAK) +([A-Z]+) +([0-9]+) (.+)$")
        continue()
    endif()
    set(bind ${CMAKE_MATCH_1})
    set(visibility ${CMAKE_MATCH_2})
    set(name ${CMAKE_MATCH_4})
    if(name IN_LIST exports)
        list(APPEND exports_seen ${name})
        if(NOT visibility STREQUAL "DEFAULT" OR NOT bind STREQUAL "GLOBAL")
            message(SEND_ERROR "${name} is ${bind} ${visibility}, not a global symbol of default visibility")
        endif()
    elseif(NOT visibility STREQUAL "HIDDEN")
        message(SEND_ERROR "${name} is not hidden")
    # The address sanitizer gives each global variable an indicator named
    # after it, __odr_asan.<its name>.
    elseif(bind STREQUAL "GLOBAL" AND NOT name MATCHES "^(__odr_asan\\.)?_Z[A-Z]*N7talvine")
        message(SEND_ERROR "${name} lies outside namespace talvine")
    endif()
endforeach()

list(SORT exports_seen)
if(NOT exports_seen STREQUAL exports)
    message(SEND_ERROR "${ARCHIVE} defines the exports ${exports_seen}, expected each of ${exports} once")
endif()
