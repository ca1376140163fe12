"""Where the shared library lies as seen from this package; the install writes its own copy."""
LIBRARY_FROM_PACKAGE = "libzag5.so.0"
