# Copies SRC to DST unless DST exists already.
if(NOT EXISTS "${DST}")
  file(COPY_FILE "${SRC}" "${DST}")
  message(STATUS "Installed the stock database as ${DST}")
endif()
