# Fails when the latest entry of the package's changelog does not name the version being packaged.
#   cmake -DCHANGELOG=FILE -DVERSION=X.Y -P check-changelog.cmake
file(STRINGS ${CHANGELOG} _first LIMIT_COUNT 1)
if(NOT _first MATCHES "^zentor \\(${VERSION}\\) ")
  message(FATAL_ERROR "${CHANGELOG}: the latest entry is \"${_first}\", not version ${VERSION}: add an entry")
endif()
