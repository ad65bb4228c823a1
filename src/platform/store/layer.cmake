# Shipped read-only files are found in the source tree when the program runs
# from its build folder (platform/store/Assets).
set_source_files_properties(platform/store/Assets.cpp TARGET_DIRECTORY muralo_platform_store
  PROPERTIES COMPILE_DEFINITIONS MURALO_SOURCE_ASSETS="${PROJECT_SOURCE_DIR}/assets")
