# The reference URL parser's single-file build, for the URL benchmark and the differential fuzz
# target only; never linked into the program. Without it those targets are left out.
set(ALBUMEER_ADA_DIR "${PROJECT_SOURCE_DIR}/../shared/reference/ada" CACHE PATH
    "Folder holding ada.h and ada.cpp")
if(EXISTS ${ALBUMEER_ADA_DIR}/ada.cpp AND NOT TARGET albumeer_reference_ada)
  add_library(albumeer_reference_ada STATIC EXCLUDE_FROM_ALL ${ALBUMEER_ADA_DIR}/ada.cpp)
  target_include_directories(albumeer_reference_ada SYSTEM PUBLIC ${ALBUMEER_ADA_DIR})
  set_target_properties(albumeer_reference_ada PROPERTIES CXX_STANDARD 20)
  target_compile_options(albumeer_reference_ada PRIVATE -w)
endif()
