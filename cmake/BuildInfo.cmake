# Build time as local wall-clock text; CMake honours SOURCE_DATE_EPOCH here, so
# reproducible builds get a fixed value.
string(TIMESTAMP TIDELARK_BUILD_TIME "%Y-%m-%d %H:%M:%S")
set(TIDELARK_PRODUCT_NAME "Tidelark")
set(TIDELARK_VERSION "${PROJECT_VERSION}")
set(TIDELARK_IDENTIFIER "com.wendmoor.tidelark")

# Update endpoints (base addresses; the path /tidelark/version.json is fixed)
# and the Ed25519 public key (PEM file) installers must be signed with.
set(TIDELARK_PUBLIC_UPDATE_BASE "https://updates.tidelark.invalid" CACHE STRING "Public update endpoint base (https)")
set(TIDELARK_LOCAL_UPDATE_BASE "http://tidelark-updates.lan:8000" CACHE STRING "Local-network update endpoint base (http, port 8000)")
set(TIDELARK_UPDATE_PUBLIC_KEY_FILE "${PROJECT_SOURCE_DIR}/data/update-signing-key.pub.pem" CACHE FILEPATH
    "Ed25519 public key (PEM) that verifies downloaded installers")

# Self-update (check, download and start a signed installer). A package turns
# it off: its updates come from the system's software manager.
option(TIDELARK_SELF_UPDATE "Let the program check for, download and start its own updates" ON)

# Product facts shown in the about section and written into the package.
set(TIDELARK_LICENSE "MIT" CACHE STRING "Licence of the program (SPDX expression)")
set(TIDELARK_SOURCE_URL "https://wendmoor.com/tidelark" CACHE STRING "Address of the program's source")
set(TIDELARK_MAINTAINER "Wendmoor <tidelark@wendmoor.com>" CACHE STRING "Maintainer named in the package")
string(TIMESTAMP TIDELARK_RELEASE_DATE "%Y-%m-%d")
