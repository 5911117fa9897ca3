# Fails when a statement on the payment request rows is written outside their module, which alone
# holds the rules that keep an invoice from reaching URSSAF twice.
#   cmake -DSRC_DIR=<src> -P CheckRequestRowsOwner.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SRC_DIR)
  message(FATAL_ERROR "usage: cmake -DSRC_DIR=<src folder> -P CheckRequestRowsOwner.cmake")
endif()
set(owner "data/LignesDdePaiement.cpp")
# The tables, and the host's procedures that read or write them, named in a string literal.
set(statement "\"[^\"]*(SAP_DDE_PAIEMENT|MAJ_CLI_SAP_DEMANDE_PAIEMENT|ID_SAP_DP_RETOUR)")

set(faults)
file(GLOB_RECURSE sources RELATIVE ${SRC_DIR} ${SRC_DIR}/*.h ${SRC_DIR}/*.cpp)
foreach(file IN LISTS sources)
  if(file STREQUAL owner)
    continue()
  endif()
  file(STRINGS ${SRC_DIR}/${file} lines REGEX "${statement}")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    list(APPEND faults "${file}: names the request rows outside ${owner}: ${line}")
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "${text}")
endif()
