# Empty dependencies file for nelvarin_core.
# This may be replaced when dependencies are built.
