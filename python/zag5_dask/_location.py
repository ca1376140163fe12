"""Where the z5 tool lies as seen from this package; the install writes its own copy."""
TOOL_FROM_PACKAGE = ""
