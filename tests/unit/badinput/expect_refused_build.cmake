# Configures a scratch build of SOURCE_DIR in BINARY_DIR embedding PICTURE and builds only its
# embedding step, which must fail saying MESSAGE.
#   cmake -DSOURCE_DIR=.. -DBINARY_DIR=.. -DPICTURE=.. -DMESSAGE=.. -DTOOL=embed_form
#         [-DTOOLCHAIN=file] -P expect_refused_build.cmake
file(REMOVE_RECURSE ${BINARY_DIR})
set(args -S ${SOURCE_DIR} -B ${BINARY_DIR} -G Ninja -DCMAKE_BUILD_TYPE=Release -DSPLASH_TESTS=OFF
         -DSPLASH_PICTURE=${PICTURE} -DSPLASH_EMBED_TOOL=${TOOL})
if(TOOLCHAIN)
  list(APPEND args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  string(FIND "${out}" "${MESSAGE}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "configuring failed, but without the message \"${MESSAGE}\":\n${out}")
  endif()
  message(STATUS "refused while configuring: ${MESSAGE}")
  file(REMOVE_RECURSE ${BINARY_DIR})
  return()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --target splash_form
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc EQUAL 0)
  message(FATAL_ERROR "the picture was embedded:\n${out}")
endif()
string(FIND "${out}" "${MESSAGE}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the embedding step failed, but without the message \"${MESSAGE}\":\n${out}")
endif()
if(EXISTS ${BINARY_DIR}/app/splash_gen/TFORM1.dfm)
  message(FATAL_ERROR "a refused picture left a description behind")
endif()
message(STATUS "refused: ${MESSAGE}")
file(REMOVE_RECURSE ${BINARY_DIR})
