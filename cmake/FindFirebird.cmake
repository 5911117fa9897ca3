# Finds the Firebird object API headers (firebird/Interface.h) and, when present, the client library.
# The program opens the client at run time (src/db/FbClient.cpp) and needs only the headers;
# Firebird::fbclient is for the benchmark that calls the client directly.
find_path(Firebird_INCLUDE_DIR firebird/Interface.h)
find_library(Firebird_LIBRARY NAMES fbclient)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Firebird REQUIRED_VARS Firebird_INCLUDE_DIR)
if(Firebird_FOUND AND NOT TARGET Firebird::headers)
  add_library(Firebird::headers INTERFACE IMPORTED)
  set_target_properties(Firebird::headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${Firebird_INCLUDE_DIR}")
endif()
if(Firebird_LIBRARY AND NOT TARGET Firebird::fbclient)
  add_library(Firebird::fbclient UNKNOWN IMPORTED)
  set_target_properties(Firebird::fbclient PROPERTIES
    IMPORTED_LOCATION "${Firebird_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${Firebird_INCLUDE_DIR}")
endif()
