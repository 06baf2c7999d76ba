# Build time as local wall-clock text; CMake honours SOURCE_DATE_EPOCH here, so
# reproducible builds get a fixed value.
string(TIMESTAMP TIDELARK_BUILD_TIME "%Y-%m-%d %H:%M:%S")
set(TIDELARK_PRODUCT_NAME "Tidelark")
set(TIDELARK_VERSION "${PROJECT_VERSION}")
set(TIDELARK_IDENTIFIER "com.wendmoor.tidelark")
