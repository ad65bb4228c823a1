# The version the program reports is the project's.
set_source_files_properties(app/CommandLine.cpp TARGET_DIRECTORY muralo_app
  PROPERTIES COMPILE_DEFINITIONS MURALO_VERSION="${PROJECT_VERSION}")
